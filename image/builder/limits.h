// The loader trusts its image, so whatever could make a boot run wild is refused here.
#pragma once

#include "image/builder/link.h"
#include "image/payload_header.h"

namespace builder {

struct Payload {
    std::filesystem::path file;
    Bytes bytes;
    PayloadHeader header;
};

/// Reads `file`, and refuses it if its length or its header alone rule out an image.
Payload read_payload(const std::filesystem::path& file);

/// Just past the highest byte that the loader writes.
std::uint32_t workspace_end(const Payload& payload, const RawImage& image);

/// Refuses an image that is too long to move itself, or whose workspace ends beyond the RAM.
void check_fit(const Payload& payload, const RawImage& image, std::uint64_t ram_size);

} // namespace builder

#include "image/builder/limits.h"

#include <fmt/core.h>

#include <cstring>

namespace builder {

namespace {

constexpr const char* how_to_compress = "compress with: lzma_alone e vmlinux.bin vmlinux.lzma -lc1 -lp2 -pb2";

/// These formats open with a valid properties byte, and what stands in the place of the size often fits too.
void check_signature(const std::filesystem::path& file, ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\177ELF")) {
        throw Refusal(file, fmt::format("this seems to be an ELF file, not a .lzma file; make a raw kernel with: "
                                        "mips-linux-gnu-objcopy -O binary vmlinux vmlinux.bin; then {}",
                                        how_to_compress));
    }
    if (text.starts_with("\x1f\x8b\x08")) {
        throw Refusal(
            file, fmt::format("this seems to be a gzip file, not a .lzma file; unpack it, then {}", how_to_compress));
    }
}

void check_header(const std::filesystem::path& file, const PayloadHeader& header) {
    if (header.properties >= properties_limit) {
        throw Refusal(file, fmt::format("this is no .lzma file: its properties byte is {}, but must be below {}; {}",
                                        header.properties, properties_limit, how_to_compress));
    }
    const std::uint32_t unpacked_size = value_of(header.unpacked_size_low);
    if (unpacked_size == UINT32_MAX && value_of(header.unpacked_size_high) == UINT32_MAX) {
        throw Refusal(file, fmt::format("the unpacked size is not given (all ones, as xz and lzma write it), but the "
                                        "loader needs one of at most {} bytes; {}",
                                        MAX_KERNEL_SIZE, how_to_compress));
    }
    if (unpacked_size > MAX_KERNEL_SIZE) {
        throw Refusal(file, fmt::format("the kernel unpacks to {} bytes, but only {} fit below the loader; "
                                        "or this is no .lzma file at all, in which case {}",
                                        unpacked_size, MAX_KERNEL_SIZE, how_to_compress));
    }
}

} // namespace

Payload read_payload(const std::filesystem::path& file) {
    Payload payload{.file = file, .bytes = read_file(file, MAX_IMAGE_SIZE), .header = {}};
    if (payload.bytes.size() < sizeof payload.header) {
        throw Refusal(file, fmt::format("the payload has {} bytes, but the header of a .lzma file alone takes {}",
                                        payload.bytes.size(), sizeof payload.header));
    }
    std::memcpy(&payload.header, payload.bytes.data(), sizeof payload.header);
    check_signature(file, payload.bytes);
    check_header(file, payload.header);

    if (payload.bytes.size() == MAX_IMAGE_SIZE) { // no room for the loader, whether or not more follows
        const std::string size =
            is_regular_file(file) ? fmt::format("{}", file_size(file)) : fmt::format("at least {}", MAX_IMAGE_SIZE);
        throw Refusal(file, fmt::format("the payload has {} bytes, but loader and payload together may take only {}",
                                        size, MAX_IMAGE_SIZE));
    }
    // The loader would enter itself. This comes last, as compressing is no remedy for a raw kernel that is too long.
    if (value_of(payload.header.unpacked_size_low) == 0) {
        throw Refusal(file, fmt::format("it unpacks to 0 bytes, so this seems to be a raw kernel, not a .lzma file "
                                        "that holds one; {}",
                                        how_to_compress));
    }
    return payload;
}

std::uint32_t workspace_end(const Payload& payload, const RawImage& image) {
    return image.symbols.at("probability_workspace") + workspace_size(payload.header.properties);
}

void check_fit(const Payload& payload, const RawImage& image, std::uint64_t ram_size) {
    if (image.bytes.size() > MAX_IMAGE_SIZE) {
        throw Refusal(payload.file, fmt::format("loader and payload together take {} bytes, but may take only {}",
                                                image.bytes.size(), MAX_IMAGE_SIZE));
    }
    const std::uint32_t needed = workspace_end(payload, image) - RAM_START;
    if (needed > ram_size) {
        throw Refusal(payload.file, fmt::format("the decoder's workspace needs {} bytes of RAM, but there are only {}; "
                                                "if the board has more, say so with --ram-size",
                                                needed, ram_size));
    }
}

} // namespace builder

#pragma once

#include "image/builder/files.h"

#include <map>
#include <string>

namespace builder {

/// The loader, linked with one payload.
struct RawImage {
    Bytes bytes;                                  ///< code, message texts and payload
    std::map<std::string, std::uint32_t> symbols; ///< link-time addresses, the linker script's among them
};

/// Runs the cross linker over the loader that this program carries and `payload`.
RawImage link_loader(ByteView payload);

} // namespace builder

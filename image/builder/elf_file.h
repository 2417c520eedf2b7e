#pragma once

#include "image/builder/files.h"

namespace builder {

/// The file that the previous stage loads: `raw_image` as the one segment of an ELF executable, at the load address.
Bytes wrap_in_elf(ByteView raw_image);

} // namespace builder

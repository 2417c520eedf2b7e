#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace emulator {

/// The one segment of an image file. Throws std::runtime_error, with the reason, for any other file.
std::vector<std::uint8_t> read_segment(const std::filesystem::path& path);

} // namespace emulator

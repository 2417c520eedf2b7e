// The board's addresses, stated apart from the loader's on purpose: a wrong one there cannot agree with itself here.
#pragma once

#include <cstdint>

namespace emulator {

constexpr std::uint32_t ram_start = 0x80000000;
constexpr std::uint32_t ram_size = 64 << 20; ///< enough for the longest image with the largest workspace
constexpr std::uint32_t load_address = 0x80060000;
constexpr std::uint32_t kernel_address = 0x80060000;
constexpr std::uint32_t link_address = 0x81800000;
constexpr std::uint32_t uart_address = 0xb8020000;
constexpr std::uint32_t line_size = 32;

constexpr std::uint32_t physical(std::uint32_t address) {
    return address & 0x1fffffff;
}

} // namespace emulator

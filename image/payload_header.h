#pragma once

#include "image/memory_map.h"

#include <array>
#include <cstdint>

/// The head of a `.lzma` file. Numbers are stored least significant byte first.
struct PayloadHeader {
    using Word = std::array<std::uint8_t, 4>;

    std::uint8_t properties; ///< pb * 45 + lp * 9 + lc
    Word dictionary_size;    ///< not used: the whole of the output serves as the dictionary
    Word unpacked_size_low;
    Word unpacked_size_high; ///< not used
};
static_assert(sizeof(PayloadHeader) == PAYLOAD_HEADER_SIZE);

/// lc is below 9, lp and pb are below 5.
constexpr unsigned properties_limit = 9 * 5 * 5;

constexpr std::uint32_t value_of(const PayloadHeader::Word& bytes) {
    return bytes[0] + bytes[1] * 0x100U + bytes[2] * 0x10000U + bytes[3] * 0x1000000U;
}

/// The bytes that the decoder's 32-bit counters take for a stream with these properties.
constexpr std::uint32_t workspace_size(std::uint8_t properties) {
    const unsigned lc = properties % 9U;
    const unsigned lp = properties % 45U / 9U;
    return 4 * (1846 + (768U << (lc + lp)));
}

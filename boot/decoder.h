#pragma once

#include <cstdint>
#include <span>

struct DecoderState {
    std::uint32_t lc;         ///< literal-context bits
    std::uint32_t lp;         ///< literal-position bits
    std::uint32_t pb;         ///< position bits
    std::uint32_t* workspace; ///< room for `workspace_size` bytes of counters; need not be cleared
};

enum class DecodeResult { success, data_error };

/// Sets lc, lp and pb from a header's properties byte. False if the byte is not a valid one.
[[nodiscard]] bool decode_properties(DecoderState& state, std::uint8_t properties);

/// Decodes the LZMA stream `input` until `output` is full or an end marker is met; the rest of either is left alone.
/// Input that runs out and a match that begins before the output are data errors.
[[nodiscard]] DecodeResult decode_stream(const DecoderState& state, std::span<const std::uint8_t> input,
                                         std::span<std::uint8_t> output);

#include "boot/decoder.h"

#include <LzmaDec.h>

namespace {

static_assert(sizeof(CLzmaProb) == sizeof(std::uint32_t), "the SDK must be compiled with _LZMA_PROB32");

/// The whole output stays in RAM, so a match may reach back to any byte of it, whatever the header says.
constexpr UInt32 unlimited_dictionary = UINT32_MAX;

/// What the SDK leaves in `remainLen` once it has read an end marker: one more than the longest match.
constexpr unsigned end_marker_read = 274;

/// True if the SDK neither objected to `input` nor ran out of it, which it does not count as an error.
bool feed(CLzmaDec& sdk, std::span<const std::uint8_t> input) {
    SizeT size = input.size();
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDec_DecodeToDic(&sdk, sdk.dicBufSize, input.data(), &size, LZMA_FINISH_ANY, &status);
    return result == SZ_OK && status != LZMA_STATUS_NEEDS_MORE_INPUT;
}

} // namespace

bool decode_properties(DecoderState& state, std::uint8_t properties) {
    const Byte block[LZMA_PROPS_SIZE] = {properties};
    CLzmaProps decoded;
    if (LzmaProps_Decode(&decoded, block, sizeof block) != SZ_OK) {
        return false;
    }
    state.lc = decoded.lc;
    state.lp = decoded.lp;
    state.pb = decoded.pb;
    return true;
}

DecodeResult decode_stream(const DecoderState& state, std::span<const std::uint8_t> input,
                           std::span<std::uint8_t> output) {
    if (input.empty()) {
        return DecodeResult::data_error;
    }

    CLzmaDec sdk;
    sdk.prop = {.lc = state.lc, .lp = state.lp, .pb = state.pb, .dicSize = unlimited_dictionary};
    sdk.probs = state.workspace;
    sdk.dic = output.data();
    sdk.dicBufSize = output.size();
    LzmaDec_Init(&sdk);

    // The stream's first byte carries no information, yet the SDK insists on a zero. It gets one, and asks for more.
    const std::uint8_t zero = 0;
    feed(sdk, {&zero, 1});

    // The SDK objects to an end marker that leaves the range coder's code above zero. For us a marker is enough.
    const bool decoded = feed(sdk, input.subspan(1)) || sdk.remainLen == end_marker_read;
    return decoded ? DecodeResult::success : DecodeResult::data_error;
}

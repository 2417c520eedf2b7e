/*
 * Runs the decoder alone on the host, without the board or the linker. Nearly every test builds a
 * payload, alters it if need be and passes it to `decoded`, which splits the properties byte,
 * attaches a workspace of the size they call for and only then decodes the stream. The output size
 * comes from the test and not from the header, so a test can ask for less or more than the stream
 * holds.
 */
#include "boot/decoder.h"
#include "image/payload_header.h"
#include "tests/support.h"

#include <optional>

namespace {

constexpr std::uint8_t untouched = 0xee;

/// The output block, or nothing after a data error. Each block is a heap allocation of just its size, so the
/// sanitizer sees any access outside it.
std::optional<Bytes> decoded(const Bytes& payload, std::size_t size) {
    const Bytes input(payload.begin() + header_size, payload.end());
    Bytes output(size, untouched);
    // Filled with rubbish, as RAM may be at start-up, so the decoder must set its counters itself.
    std::vector<std::uint32_t> workspace(workspace_size(payload[0]) / 4, 0xdeadbeef);
    DecoderState state{};
    EXPECT_TRUE(decode_properties(state, payload[0]));
    state.workspace = workspace.data();
    return decode_stream(state, input, output) == DecodeResult::success ? std::optional(output) : std::nullopt;
}

// Cuts or pads. The filler is the one that `decoded` starts from, so a padded block is what an
// output looks like when decoding stops early.
Bytes resized(Bytes bytes, std::size_t size) {
    bytes.resize(size, untouched);
    return bytes;
}

} // namespace

TEST(Decoder, SplitsEveryPropertiesByteBelow225) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        DecoderState state{};
        ASSERT_EQ(decode_properties(state, static_cast<std::uint8_t>(byte)), byte < 225) << byte;
        if (byte < 225) {
            // Byte 93, for example, gives lc 93 % 9 = 3, lp 93 % 45 / 9 = 0 and pb 93 / 45 = 2.
            EXPECT_EQ(std::tuple(state.lc, state.lp, state.pb), std::tuple(byte % 9, byte % 45 / 9, byte / 45));
        }
    }
}

TEST(Decoder, DecodesWithAnyProperties) {
    const Bytes data = sample_data(50'000);
    for (const char* options : {"-lc0 -lp0 -pb0", "-lc1 -lp2 -pb2", "-lc3 -lp0 -pb2 -eos", "-lc8 -lp4 -pb4"}) {
        EXPECT_EQ(decoded(compress(data, options), data.size()), data) << options;
    }
}

TEST(Decoder, TheFirstByteOfTheStreamMayHoldAnyValue) {
    const Bytes data = sample_data(500);
    EXPECT_EQ(decoded(patched(compress(data), header_size, {0xff}), data.size()), data);
}

TEST(Decoder, AMatchMayReachBackToTheFirstByteOfTheLargestKernel) {
    const Bytes ends = sample_data(4000);
    // The same 4000 bytes stand at both ends with zeros between, 24'768'608 bytes apart. That is
    // beyond a dictionary of 2^24 bytes and within one of 2^25, so the size comparison below
    // proves that the far match is in the stream.
    const Bytes data = patched(patched(Bytes(room_below_loader), 0, ends), room_below_loader - ends.size(), ends);
    const Bytes payload = compress(data, "-d25 -a0");
    ASSERT_LT(payload.size(), compress(data, "-d24 -a0").size() - 1000) << "the far match was not used";
    EXPECT_TRUE(decoded(patched(payload, 1, {0, 0, 0, 0}), data.size()) == data);
}

TEST(Decoder, NothingMayBeCopiedFromBeforeTheOutput) {
    // While every counter stands at one half, the stream's leading bits are the first item's own.
    const std::pair<const char*, std::uint8_t> first_items[] = {
        {"a match", 0b1000'0000}, {"a one-byte repeat", 0b1100'0000}, {"a longer repeat", 0b1101'0000}};
    // The first split falls at (0xffffffff >> 11) * 1024 = 0x7ffffc00. A code that begins with
    // 0x80 lies above it, so the first bit is 1 and announces a match before there is any output.
    for (const auto& [item, bits] : first_items) {
        EXPECT_EQ(decoded(patched(blank_payload(60), header_size + 1, {bits}), 1), std::nullopt) << item;
    }
    EXPECT_EQ(decoded(blank_payload(60), 1), Bytes{0}) << "a literal";
}

TEST(Decoder, AnEarlyEndMarkerIsSuccessWhateverCodeItLeaves) {
    const Bytes data = sample_data(500);
    Bytes payload = compress(data, "-eos");
    EXPECT_EQ(decoded(payload, 600), resized(data, 600));
    // Keeps the increment from wrapping to zero; the last byte is then changed by exactly one.
    ASSERT_LT(payload.back(), 0xff);
    ++payload.back();
    EXPECT_EQ(decoded(payload, 600), resized(data, 600));
}

TEST(Decoder, StopsWhereTheOutputEndsAndIgnoresTheRestOfTheInput) {
    const Bytes data = sample_data(300);
    const Bytes payload = compress(data);
    // Up to 29 filler bytes follow the payload, so the decoder must stop by the output's size
    // alone.
    for (std::size_t size = 0; size <= data.size(); ++size) {
        EXPECT_EQ(decoded(resized(payload, payload.size() + size % 30), size), resized(data, size)) << size;
    }
}

TEST(Decoder, AnEmptyKernelStillNeedsTheFiveStartBytes) {
    EXPECT_EQ(decoded(blank_payload(header_size + 4), 0), std::nullopt);
    EXPECT_EQ(decoded(blank_payload(header_size + 5), 0), Bytes{});
}

TEST(Decoder, AStreamCutAtAnyLengthIsADataError) {
    // Among these are streams whose last byte is needed only once the output is complete.
    for (std::size_t size = 400; size < 416; ++size) {
        const bool marked = size % 2 == 0;
        const Bytes payload = compress(sample_data(size), marked ? "-d12 -eos" : "-d12");
        for (std::size_t length = header_size; length <= payload.size(); ++length) {
            // For a marked stream one byte more than it holds is asked for, so the output never
            // fills up and the marker must be read to its end.
            EXPECT_EQ(decoded(resized(payload, length), marked ? size + 1 : size).has_value(), length == payload.size())
                << length << " bytes of the payload for " << size;
        }
    }
}

TEST(Decoder, ADamagedStreamStaysInsideItsBlocks) {
    const Bytes data = sample_data(2000);
    const Bytes payload = compress(data);
    int errors = 0;
    // Flips one bit at a time from the end of the header on. Some damaged streams still decode,
    // such as those with a change in the ignored first byte, so no exact count of errors is
    // expected.
    for (std::size_t bit = header_size * 8; bit < payload.size() * 8; ++bit) {
        Bytes damaged = payload;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1U << bit % 8);
        errors += decoded(damaged, data.size()) ? 0 : 1;
    }
    EXPECT_GT(errors, 0);
}

/*
 * Boots the real loader on the emulated board and judges it from outside, by its console text, the
 * cache operations it performs, what it leaves in RAM and how the run ends. Each payload is linked
 * into a raw image and booted from there, in most tests through `boot`; the last test alters the
 * linked image before it boots. Good payloads must reach the kernel, bad ones must halt with their
 * message, and neither may perform an operation that the expected list lacks.
 */
#include "tests/board_support.h"

using namespace std::string_literals;

namespace {

constexpr const char* banner = "\n\r\n\rVelmora kernel loader for AR7XXX/AR9XXX\n\r"
                               "Copyright (C) 2026 The Velmora authors\n\r";
constexpr const char* success = "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";

emulator::Run boot(const Bytes& payload, const emulator::Setup& setup = {}) {
    return emulator::boot(link_loader(payload).bytes, setup);
}

} // namespace

TEST(Boot, EntersTheKernelWithThePreviousStagesWords) {
    // 100'001 is 3125 lines of 32 bytes and one byte more, so the last line of the kernel is
    // flushed for a single byte.
    const Bytes kernel = sample_data(100'001);
    const Bytes payload = compress(kernel);
    // Neither the entry address nor the UART's pace may show in the result: the console text must
    // be the same to the byte, and the four words must arrive unchanged even at their extremes.
    const emulator::Setup setups[] = {
        {},
        {.arguments = {0, 0, 0, 0}, .uart_busy_reads = 0},
        {.entry = 0x81800000, .arguments = {1, 0xffffffff, 0x80000000, 4}, .uart_busy_reads = 500},
    };
    for (const emulator::Setup& setup : setups) {
        const emulator::Run run = boot(payload, setup);
        expect_kernel(run, kernel);
        EXPECT_EQ(run.arguments, setup.arguments);
        EXPECT_EQ(run.console, ""s + banner + success);
    }
}

TEST(Boot, IgnoresTheDictionarySizeTheHighHalfOfTheSizeAndTheStreamsFirstByte) {
    const Bytes kernel = sample_data(20'000);
    // Offset 1 is the dictionary size, set to a single byte here. The five bytes from offset 9 are
    // the four of the high half and the first of the stream.
    expect_kernel(boot(patched(patched(compress(kernel), 1, {1, 0, 0, 0}), 9, Bytes(5, 0xff))), kernel);
}

TEST(Boot, TheWorkspaceFollowsTheProperties) {
    const Bytes kernel = sample_data(5000);
    // The sizes follow 4 * (1846 + (768 << (lc + lp))): for lc 1 and lp 2 that is 4 * (1846 +
    // 6144) = 31'960. pb has no part in it.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"-lc0 -lp0 -pb0", 10'456}, {"-lc1 -lp2 -pb2", 31'960}, {"-lc8 -lp4 -pb4", 12'590'296}};
    for (const auto& [options, size] : cases) {
        const emulator::Run run = boot(compress(kernel, options));
        expect_kernel(run, kernel);
        EXPECT_EQ(run.workspace_extent, size);
    }
}

TEST(Boot, FlushesEachLineOfTheDeclaredSizeOnceWithNoBarrier) {
    // The stream ends with a marker after 65 bytes, short of the last size here.
    const Bytes kernel = sample_data(65);
    const Bytes payload = compress(kernel, "-eos");
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0},  {1, 1},  {32, 1},   {33, 2},
                                                             {64, 2}, {65, 3}, {1000, 32}};
    for (const auto& [size, lines] : cases) {
        const emulator::Run run = boot(with_unpacked_size(payload, size));
        if (size == 0) { // the loader jumps all the same; it is the board that objects
            EXPECT_THAT(run.summary, testing::HasSubstr("no byte of a kernel written"));
        } else {
            expect_kernel(run, ByteView(kernel).first(std::min(size, 65U)));
        }
        // The whole list must match, so a line flushed twice, a swapped pair or a `sync` in
        // between fails. A declared size of 1000 gives 32 lines, although only 65 bytes were
        // decoded.
        EXPECT_EQ(operations_after_startup(run), flushes(0x80060000, lines)) << size;
        EXPECT_EQ(run.console, ""s + banner + success);
    }
}

TEST(Boot, ABadPayloadHaltsWithItsMessage) {
    // 225 is the first properties byte out of range. The payload of 0xff bytes breaks two rules
    // and must report the properties, which fixes the order of the checks.
    const Bytes good = compress(sample_data(5000));
    const std::string bad_properties = "Incorrect LZMA stream properties!\n\r";
    const std::string too_large = "Kernel too large!\n\r";
    const std::string data_error = "Decompressing kernel... failed, data error!\n\r";
    const std::pair<Bytes, std::string> cases[] = {
        {patched(good, 0, {225}), bad_properties},
        {Bytes(100, 0xff), bad_properties}, // erased flash, which is too large as well
        {with_unpacked_size(good, room_below_loader + 1), too_large},
        {with_unpacked_size(good, 0xffffffff), too_large},
        {{good.begin(), good.end() - 1}, data_error},
        {{good.begin(), good.begin() + header_size}, data_error},
        {patched(good, header_size + 1, {0x80}), data_error}, // opens with a match
    };
    for (const auto& [payload, message] : cases) {
        const emulator::Run run = boot(payload);
        EXPECT_EQ(run.ending, Ending::halted) << run.summary;
        EXPECT_EQ(run.console, banner + message + "\n\rSystem halted!\n\r");
        EXPECT_THAT(operations_after_startup(run), testing::IsEmpty());
        // A refusal on the header must come before the first write to the kernel's place or the
        // workspace. A data error shows up only during decoding, when both may have been written.
        EXPECT_TRUE(message == data_error || run.kernel_extent + run.workspace_extent == 0);
    }
}

TEST(Boot, ThePrintEnginesFatalStopNeverEnds) {
    const Bytes image = link_loader(blank_payload(40)).bytes;
    // `%257x` is as long as the `%08x.` that it replaces, so nothing behind it in the image moves.
    // The search runs over a string with a length, so zero bytes in the image do not end it.
    const std::size_t conversion = std::string(image.begin(), image.end()).find("%08x...");
    const emulator::Run run = emulator::boot(patched(image, conversion, bytes_of("%257x")));
    EXPECT_EQ(run.ending, Ending::halted) << run.summary;
    EXPECT_THAT(run.console, testing::EndsWith("Starting kernel at fatal error in lp_Print!"));
    EXPECT_EQ(operations_after_startup(run), flushes(0x80060000, 1)) << "the flush comes before the announcement";
}

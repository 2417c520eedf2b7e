#include "tests/board_support.h"

namespace {

/// Runs as far as the first instruction of boot_kernel, and checks what holds there on either path.
emulator::Run start(const RawImage& image, emulator::Setup setup) {
    setup.breakpoint = image.symbols.at("boot_kernel");
    emulator::Run run = emulator::boot(image.bytes, setup);
    EXPECT_EQ(run.ending, Ending::breakpoint) << run.summary;
    EXPECT_EQ(run.arguments, setup.arguments);
    EXPECT_EQ(run.stack_pointer, image.symbols.at("stack_top") - 16);
    EXPECT_TRUE(same_bytes(memory(run, 0x81800000, image.bytes.size()), image.bytes));
    EXPECT_TRUE(same_bytes(memory(run, image.symbols.at("globals_start"), 32), Bytes(32)));
    return run;
}

std::vector<Operation> coprocessor_setup(std::uint32_t status) {
    const std::uint32_t config = 0x80008483; // the 24Kc's own bits, and write-back
    return {
        {Operation::write_cp0, 18, 0},
        {Operation::write_cp0, 19, 0},
        {Operation::write_cp0, 13, 0},
        {Operation::read_cp0, 12},
        {Operation::write_cp0, 12, status},
        {Operation::ehb},
        {Operation::read_cp0, 16},
        {Operation::write_cp0, 16, config},
        {Operation::write_cp0, 9, 0},
        {Operation::write_cp0, 11, 0},
        {Operation::ehb},
    };
}

} // namespace

TEST(Startup, FromTheLoadAddressItMovesTheImageAndFlushesJustThoseLines) {
    const std::size_t loader_size = link_loader(blank_payload(13)).bytes.size() - 13;
    for (const std::uint32_t size : {0x8000U, 0x8001U, 0x801fU}) {
        const RawImage image = link_loader(sample_data(size - loader_size));
        std::vector<Operation> expected = coprocessor_setup(0x10400000);
        std::ranges::copy(flushes(0x81800000, (size + 31) / 32), std::back_inserter(expected));
        expected.push_back({Operation::sync});
        EXPECT_EQ(start(image, {}).operations, expected) << size;
    }
}

TEST(Startup, AtTheLinkAddressItNeitherMovesNorFlushes) {
    const RawImage image = link_loader(blank_payload(20));
    EXPECT_EQ(start(image, {.entry = 0x81800000}).operations, coprocessor_setup(0x10400000));
}

TEST(Startup, KeepsTheOtherBitsOfStatusAndConfig) {
    const RawImage image = link_loader(blank_payload(20));
    const std::array<std::uint32_t, 3> cases[] = {
        // Status, Config, Status afterwards
        {0x0040ff17, 7, 0x1040ff00},
        {0x0000000a, 4, 0x10000000},
        {0x1000a500, 0, 0x1000a500},
    };
    for (const auto& [status, config, expected] : cases) {
        EXPECT_EQ(start(image, {.entry = 0x81800000, .status = status, .config = config}).operations,
                  coprocessor_setup(expected));
    }
}

// From a kernel of the largest sizes, through velmora-image, to the hand-off.

#include "emulator/image_file.h"
#include "tests/board_support.h"

namespace {

/// The cross compiler's own program is the one file of machine code at hand that is large enough.
Bytes machine_code(std::size_t size) {
    const Scratch scratch;
    scratch.must_run(fmt::format("head -c {} \"$(mips-linux-gnu-g++ -print-prog-name=cc1plus)\" >code", size));
    return scratch.read("code");
}

void expect_boot(const Bytes& payload, const Bytes& kernel) {
    const Scratch scratch;
    scratch.write("payload", payload);
    scratch.must_run("velmora-image payload -o image --ram-size 64M");
    const emulator::Run run = emulator::boot(emulator::read_segment(scratch / "image"));
    expect_kernel(run, kernel);
    EXPECT_EQ(run.arguments, emulator::Setup{}.arguments);
    EXPECT_EQ(operations_after_startup(run), flushes(0x80060000, static_cast<std::uint32_t>(kernel.size() + 31) / 32));
}

class FullSizeKernel : public testing::TestWithParam<std::uint32_t> {};

} // namespace

TEST_P(FullSizeKernel, ReachesTheHandOffByteForByte) {
    const Bytes kernel = machine_code(GetParam());
    ASSERT_EQ(kernel.size(), GetParam());
    expect_boot(compress(kernel), kernel);
}
INSTANTIATE_TEST_SUITE_P(Bytes, FullSizeKernel, testing::Values(22'399'761, room_below_loader));

TEST(FullSizeImage, BootsWithTheLargestWorkspace) {
    const Bytes kernel = sample_data(5000);
    Bytes payload = compress(kernel, "-lc8 -lp4 -pb4");
    payload.resize(payload.size() + room_below_loader - link_loader(payload).bytes.size());
    expect_boot(payload, kernel);
}

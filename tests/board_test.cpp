// The emulated board must catch what it claims to catch, or the loader's tests prove nothing.

#include "image/builder/elf_file.h"
#include "tests/board_support.h"

using testing::HasSubstr;

namespace {

/// Runs `code` with $s0 on the UART, $s1 on the kernel address and $s2 on the link address.
emulator::Run run_assembly(const std::string& code, std::uint32_t entry = 0x81800000) {
    const Scratch scratch;
    // The prologue is three `lui` of four bytes each, so the first instruction of `code` lies 12
    // bytes behind the entry; the `break` and `wait` cases count on that with 0x8180000c.
    // `noreorder` leaves each delay slot as the case wrote it. The closing `b .; nop` holds code
    // that runs off its end in place.
    scratch.write("code.s", bytes_of(".set noreorder; lui $s0, 0xb802; lui $s1, 0x8006; lui $s2, 0x8180\n" + code +
                                     "\nb .; nop\n"));
    // The assembler names its output `a.out` by default. Only the bytes of `.text` go into `code`,
    // so the image's first byte is its first instruction.
    scratch.must_run("mips-linux-gnu-as -mips32r2 code.s && mips-linux-gnu-objcopy -O binary -j .text a.out code");
    return emulator::boot(scratch.read("code"), {.entry = entry});
}

} // namespace

TEST(Board, FaultsOnMisuse) {
    // Here 0($s0) is the transmit register and 0x14($s0) the status register. 0x98020014 is that
    // same status register through the cached window, and 0xa0060000 is the kernel's first byte
    // through the uncached one. 0x82000000 is the first byte behind 32 MiB of RAM. The flush cases
    // leave out both cache operations, then one of them, then have them in the wrong order.
    const std::pair<const char*, const char*> cases[] = {
        {"sw $0, 0($s0)", "while the UART is busy"},
        {"sb $0, 0($s0)", "1-byte write to 0xb8020000"},
        {"sw $0, 4($s0)", "write to 0xb8020004"},
        {"lw $t0, 0($s0)", "read of 0xb8020000"},
        {"lb $t0, 0x14($s0)", "1-byte read of 0xb8020014"},
        {"lw $t0, 0x98020014", "read of 0x98020014"},
        {"lw $t0, 0xb8040000", "0xb8040000"},
        {"sw $0, 0xb8040000", "0xb8040000"},
        {"sw $0, -4($s1)", "write to 0x8005fffc"},
        {"sw $0, 0($s2)", "write to 0x81800000"},
        {"sw $0, 0xa0060000", "write to 0xa0060000"},
        {"sw $0, 0x82000000", "write to 0x82000000"},
        {"sw $0, 0x203c($s2)", "write to 0x8180203c"}, // the word below the stack's top
        {"addiu $sp, $s2, 0x40; addiu $sp, -8", "leaves the stack"},
        {"cache 0x01, 0($s1)", "cache operation 0x1"},
        {"sw $0, 64($s1); jr $s1; nop", "line 0x80060040 written and not flushed"},
        {"sw $0, 0($s1); cache 0x15, 0($s1); jr $s1; nop", "not flushed"},
        {"sw $0, 0($s1); cache 0x10, 0($s1); cache 0x15, 0($s1); jr $s1; nop", "not flushed"},
        {"addiu $t0, $s2, 0x100; sw $0, 0($t0); jr $t0; nop", "run from a line that was written"},
        {"addiu $s1, 4; jr $s1; nop", "not to the kernel's first byte"},
        {"break", "fault at 0x8180000c"},
        {"wait", "fault at 0x8180000c"},
    };
    for (const auto& [code, complaint] : cases) {
        const emulator::Run run = run_assembly(code);
        EXPECT_EQ(run.ending, Ending::fault) << code;
        EXPECT_THAT(run.summary, HasSubstr(complaint)) << code;
    }
    // The code takes 24 bytes, which round up to one 32-byte line; 32 bytes of globals follow and
    // end at 0x40. The store is thus aimed at the first byte that start-up must leave alone.
    EXPECT_THAT(run_assembly("sw $0, 0x40($s2)", 0x80060000).summary, HasSubstr("write to 0x81800040"))
        << "start-up may write no further than the globals";
}

TEST(Board, EndsALoopThatGetsNowhere) {
    EXPECT_EQ(run_assembly("1: sw $0, 0($s1); b 1b; nop").ending, Ending::run_away);
    // Each pass of this loop performs two `sync`, the second in the branch's delay slot, and
    // `sync` is among the operations that a run records.
    EXPECT_LT(run_assembly("1: sync; b 1b; sync").operations.size(), 5'000'000) << "the record must not eat the host";
}

TEST(Board, CountsInstructionsAndStackExactly) {
    // The code is 60 bytes long, rounded up to 0x40; with 0x20 of globals and 0x2000 of stack, the
    // stack's top is at 0x2060. A change in the code's length can move it.
    const emulator::Run run = run_assembly("addiu $sp, $s2, 0x2060; addiu $sp, -40; li $t0, 100\n"
                                           "1: addiu $t0, -1; bnez $t0, 1b; sw $0, 0($s1)\n"
                                           "cache 0x15, 0($s1); cache 0x10, 0($s1); jr $s1; addiu $sp, 40");
    EXPECT_EQ(run.ending, Ending::kernel_entered) << run.summary;
    // Three `lui`, three instructions before the loop, 100 passes of three with the store in the
    // delay slot, then four: the `addiu` behind `jr` still runs.
    EXPECT_EQ(run.instructions, 3 + 3 + 100 * 3 + 4);
    EXPECT_EQ(run.deepest_stack, 40);
}

TEST(BootProgram, PrintsTheConsoleAndHowTheRunEnded) {
    const Scratch scratch;
    // Thirteen bytes are a header with no stream behind it, so decoding fails and the loader
    // halts.
    scratch.write("cut", blank_payload(13));
    scratch.write("marker", with_unpacked_size(compress({}, "-eos"), 100)); // ends before its first byte
    scratch.must_run("velmora-image cut -o bad && velmora-image marker -o empty && velmora-image -o good " +
                     shell_word(SAMPLE_PAYLOAD));
    const std::string no_kernel = ".*80060000...\n\r\n\r\nvelmora-boot: fault [^\n]*no byte of a kernel written\n";
    const std::string entered = "\nvelmora-boot: kernel entered at 0x80060000 with a0-a3 a0a0a0a0 a1a1a1a1 a2a2a2a2 "
                                "a3a3a3a3 after [0-9]+ instructions and [0-9]+ bytes of stack\n";
    const std::tuple<std::string, int, std::string> cases[] = {
        // No further V: the banner must show only once.
        {"good", 0, "\n\r\n\rVelmora[^V]*Velmora authors[^V]*80060000...\n\r\n\r" + entered},
        {"good --run-kernel", 0, ".*Sample kernel: a0 to a3 are a0a0a0a0 a1a1a1a1 a2a2a2a2 a3a3a3a3\r" + entered},
        {"bad", 1, ".*System halted!\n\r\nvelmora-boot: halted at [^\n]*\n"},
        {"empty", 1, no_kernel},
        {"empty --run-kernel", 1, no_kernel},
    };
    for (const auto& [arguments, status, output] : cases) {
        const Outcome outcome = scratch.run("velmora-boot " + arguments);
        EXPECT_EQ(outcome.status, status);
        EXPECT_THAT(outcome.out, testing::MatchesRegex(output));
    }
}

TEST(BootProgram, ShowsTheConsoleWhileTheKernelIsStillBeingDecoded) {
    const Scratch scratch;
    scratch.write("slow", blank_payload(1'000'000, room_below_loader));
    // The banner takes 85 bytes, so byte 100 is the `k` of `Decompressing kernel`. Were the
    // console held back until the line's end, `head` would get its bytes only after `done!`, which
    // the pattern below does not admit.
    scratch.must_run("velmora-image slow -o image && mkfifo pipe");
    // The 100th byte lies in the line that stays open for the many seconds of decoding.
    const Outcome outcome = scratch.run("velmora-boot image >pipe & { head -c 100; kill -KILL $!; cat; } <pipe");
    EXPECT_THAT(outcome.out, testing::MatchesRegex(".*\rDecompressing [kernel. ]*"));
}

TEST(BootProgram, RefusesWhatIsNoImage) {
    const Scratch scratch;
    // In a 32-bit ELF file, byte 5 tells the byte order. With the program header right behind the
    // 52-byte file header, byte 60 is the top of the segment's address and byte 68 the top of its
    // size in the file.
    const Bytes image = builder::wrap_in_elf(Bytes(100));
    scratch.write("text", bytes_of("hello"));
    scratch.write("little", patched(image, 5, {1}));
    scratch.write("elsewhere", patched(image, 60, {0x90}));
    scratch.write("huge", patched(image, 68, {0xff}));
    scratch.write("cut", ByteView(image).first(0x1010));
    // Nobody writes to this pipe, so a plain blocking open would hang the test instead of failing
    // it.
    scratch.must_run("mkfifo pipe");
    const std::pair<std::string, const char*> cases[] = {
        {"missing", "No such file"}, {"pipe", "not a regular file"}, {"text", "not an ELF file"},
        {"little", "big-endian"},    {"elsewhere", "0x80060000"},    {"huge", "reaches past"},
        {"cut", "cut short"},
    };
    for (const auto& [file, reason] : cases) {
        const Outcome outcome = scratch.run("velmora-boot " + file);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_THAT(outcome.err, testing::AllOf(testing::StartsWith("velmora-boot: " + file), HasSubstr(reason)));
    }
}

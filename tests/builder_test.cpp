// velmora-image, as a user runs it.

#include "image/builder/elf_file.h"
#include "tests/board_support.h"

#include <set>

using testing::HasSubstr;

namespace {

// The newline belongs to the expected text: a refusal is a single line, so this command must be
// its very end.
constexpr const char* how_to_compress = "lzma_alone e vmlinux.bin vmlinux.lzma -lc1 -lp2 -pb2\n";

// Gives each test a folder with a good payload and an older `image`, so that a refused command can
// be seen to leave both alone.
class Builder : public testing::Test {
protected:
    Builder() {
        scratch.write("good", good);
        scratch.write("image", earlier);
    }

    /// One line that holds all of `words`, and the folder just as it was.
    void expect_refusal(const std::string& command, const std::vector<std::string>& words, int status = 1) const {
        SCOPED_TRACE(command);
        // The listing holds names only, hence the separate look at the contents of `image` and
        // `good` below.
        const auto before = listing();
        const Outcome outcome = scratch.run(command);
        EXPECT_EQ(outcome.status, status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_THAT(outcome.err, testing::MatchesRegex("velmora-image: [^\n]+\n"));
        for (const std::string& word : words) {
            EXPECT_THAT(outcome.err, HasSubstr(word));
        }
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(scratch.read("image"), earlier);
        EXPECT_EQ(scratch.read("good"), good);
    }

    /// A prefix for a command, which makes `script` the linker that it finds.
    [[nodiscard]] std::string with_linker(const std::string& script) const {
        // The script is written while the command is put together, so it is already in the folder
        // when `expect_refusal` takes its first listing. The leading `.` in PATH makes it win over
        // the real linker.
        scratch.write("mips-linux-gnu-ld", bytes_of("#!/bin/sh\n" + script + "\n"));
        scratch.must_run("chmod +x mips-linux-gnu-ld");
        return "PATH=.:$PATH ";
    }

    // A set, because a directory is read in no particular order.
    [[nodiscard]] std::set<std::filesystem::path> listing() const {
        return {std::filesystem::directory_iterator(scratch / ""), {}};
    }

    // The order of these members matters: `linked` is made from `good`, and `loader_size` from
    // both. All are ready before the constructor's body writes the files.
    const Scratch scratch;
    const Bytes good = compress(sample_data(100'000));
    const Bytes earlier = bytes_of("an earlier image");
    const RawImage linked = link_loader(good);
    // Measured, not written down, so that the limits below still hold when the loader's code
    // grows.
    const std::size_t loader_size = linked.bytes.size() - good.size();
};

} // namespace

TEST_F(Builder, GivesTheSameBytesWhateverTheNamesAndThePlace) {
    const Bytes expected = builder::wrap_in_elf(linked.bytes);
    scratch.must_run("mkdir 'a b' && cp \"$(command -v velmora-image)\" 'a b/copy'");
    // Most of these names mean something to a shell or to the linker: `-T` asks for a script,
    // `@good` for a file of options, and `[a,b]` and `*` are patterns. None of them may change the
    // image.
    for (const std::string name : {"plain", "a b", "'\"", "$(touch x)", "line\nfeed", "-T", "@good", "[a,b]", "*"}) {
        scratch.write("a b/" + name, good);
        scratch.must_run(fmt::format("cd 'a b' && TMPDIR=. ./copy -o {0}.elf -- {0}", shell_word(name)));
        EXPECT_TRUE(same_bytes(scratch.read("a b/" + name + ".elf"), expected)) << name;
    }
    // The payload comes through a pipe, which has no size to ask for beforehand. With SIGCHLD
    // ignored, the system discards a child's exit status unless the program sets the signal right
    // again. The mode 640 is 666 less the umask 027.
    scratch.must_run("cat good | (umask 027 && env --ignore-signal=CHLD velmora-image /dev/stdin -o image)");
    EXPECT_TRUE(same_bytes(scratch.read("image"), expected));
    EXPECT_EQ(scratch.run("stat -c %a image").out, "640\n");
    // The temporary files now lie on another file system than `far`, and a rename cannot cross
    // from one to the other.
    scratch.must_run("TMPDIR=/dev/shm velmora-image good -o far"); // a file system of its own
    EXPECT_TRUE(same_bytes(scratch.read("far"), expected));
}

TEST_F(Builder, PrintsTheMemoryMap) {
    // The payload is sized so that the image is 7'046'946 bytes whatever the loader's length. It
    // ends at 0x81eb8722, and the globals start at the next multiple of 32, 0x81eb8740.
    scratch.write("payload", blank_payload(7'046'946 - loader_size, 22'399'761));
    const Outcome outcome = scratch.run("velmora-image payload -o image");
    EXPECT_EQ(outcome.err, "");
    for (const char* row :
         {"image +0x80060000 0x80718722 +7046946 +17725662 below the loader",
          "kernel +0x80060000 0x815bcb11 +22399761 +2372847 below the loader", "code +0x81800000",
          "payload +0x8180.... 0x81eb8722", "globals +0x81eb8740 0x81eb8760 +32", "stack +0x81eb8760 0x81eba760 +8192",
          "workspace +0x81eba760 0x81ec2438 +31960 +1301448 in RAM"}) {
        EXPECT_THAT(outcome.out, testing::ContainsRegex(row));
    }
}

TEST_F(Builder, AMapThatCannotBePrintedIsNoRefusal) {
    scratch.must_run("mkfifo pipe");
    // `/dev/full` fails when the output is flushed, and line buffering brings that forward to the
    // first line. In the last command, descriptor 3 opens the pipe both ways so that `>pipe` does
    // not block, and is then closed. Writing raises SIGPIPE, which must not end the program.
    for (const std::string command :
         {"velmora-image good -o image >/dev/full", "stdbuf -oL velmora-image good -o image >/dev/full",
          "velmora-image good -o image 3<>pipe >pipe 3<&-"}) { // a pipe with no reader
        SCOPED_TRACE(command);
        // Put back for each command, or the image from the round before would pass for this one's.
        scratch.write("image", earlier);
        const Outcome outcome = scratch.run(command);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_THAT(outcome.err, HasSubstr("image: warning: the image is written"));
        EXPECT_TRUE(same_bytes(scratch.read("image"), builder::wrap_in_elf(linked.bytes)));
    }
}

TEST_F(Builder, AcceptsWhatIsAtEachLimitAndRefusesWhatIsBeyond) {
    // `at` must be accepted and `beyond` refused under the same options, with all of `words` in
    // the refusal.
    struct Limit {
        Bytes at;
        Bytes beyond;
        std::string options;
        std::vector<std::string> words;
    };
    // Counts the 8 MiB from the link address to the end of 32 MiB, less globals, stack, a
    // workspace of 31'960 bytes and the 8 left over. Loader and payload then fill whole 32-byte
    // lines and memory ends at 33554424. One byte more moves everything behind by 32, to 33554456,
    // which is past 33554432.
    const std::size_t fills_32m = 0x800000 - 32 - 8192 - 31'968 - loader_size; // leaves 8 bytes
    // 127 and 31 are valid properties bytes, so only the bytes after them tell an ELF or gzip file
    // from a payload. The accepted twins differ from the real signatures in one byte.
    const auto opening = [](const Bytes& bytes) { return patched(blank_payload(20), 0, bytes); };
    // lc 8 with lp 4 needs a workspace of 12'590'296 bytes, more than the 8 MiB above the link
    // address; that is why properties 224 gets 64M. The pair with pb 4 and lp 4 shows that lp
    // counts towards the workspace and pb does not. The 1G row takes RAM out of play, so that the
    // room below the loader decides.
    const Limit limits[] = {
        {blank_payload(13), blank_payload(12), "", {"12 bytes", "13"}},
        {blank_payload(20, 1, 224), blank_payload(20, 1, 225), "--ram-size 64M", {"no .lzma file", "225"}},
        {opening({127, 'E', 'L', 'G'}), opening({127, 'E', 'L', 'F'}), "", {"an ELF file"}},
        {opening({31, 0x8b, 9}), opening({31, 0x8b, 8}), "", {"a gzip file"}},
        {blank_payload(20, 1), blank_payload(20, 0), "", {"unpacks to 0 bytes"}},
        {patched(blank_payload(20, room_below_loader), 9, Bytes(4, 0xff)),
         blank_payload(20, room_below_loader + 1),
         "",
         {"24772609", "24772608", "no .lzma file", how_to_compress}},
        {blank_payload(room_below_loader - loader_size),
         blank_payload(room_below_loader - loader_size + 1),
         "--ram-size 1G",
         {"24772609", "24772608"}},
        {blank_payload(fills_32m), blank_payload(fills_32m + 1), "", {"33554456", "33554432", "--ram-size"}},
        {blank_payload(20, 1, 4 * 45 + 8), blank_payload(20, 1, 4 * 9 + 8), "", {"--ram-size"}}, // pb 4, then lp 4
        {blank_payload(fills_32m), blank_payload(fills_32m + 1), "--ram-size 32768K", {"33554456", "33554432"}},
        {blank_payload(fills_32m), blank_payload(fills_32m + 1), "--ram-size 33554424", {"33554456", "33554424"}},
    };
    for (Limit limit : limits) {
        scratch.write("at", limit.at);
        scratch.write("beyond", limit.beyond);
        scratch.must_run("velmora-image at -o accepted " + limit.options);
        // The refusal must name the file at fault. `limit` is a copy, so the table itself stays as
        // it is.
        limit.words.emplace_back(": beyond: ");
        expect_refusal("velmora-image beyond -o image " + limit.options, limit.words);
    }
    // `at` still holds the payload of the last row, which needs exactly 33554424 bytes.
    expect_refusal("velmora-image at -o image --ram-size 33554423", {"33554424", "33554423"});
}

TEST_F(Builder, RefusesWhatIsNoPayload) {
    // xz reads from a stream here and cannot know the length, so the `.lzma` header says that the
    // size is not given. An `.xz` file starts with 253, beyond the properties limit of 225.
    scratch.must_run("mkdir folder && xz <good >k.xz && xz --format=lzma <good >k.lzma && truncate -s 30000000 long");
    scratch.write("raw", patched(sample_data(5000), 0, Bytes(1024)));
    scratch.must_run("gzip <raw >k.gz && velmora-image good -o k.elf && truncate -s 30000000 k.elf");
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"missing", {"missing: ", "No such file"}},
        {"'line\nfeed'", {"line\\nfeed: "}},
        {"folder", {"folder: ", "Is a directory"}},
        {"/dev/null", {"/dev/null: ", "0 bytes"}},
        {"k.xz", {"k.xz: ", "no .lzma file", "253"}},
        {"k.lzma", {"k.lzma: ", "not given", how_to_compress}},
        {"raw", {"raw: ", "raw kernel", how_to_compress}},
        {"k.gz", {"k.gz: ", "a gzip file", how_to_compress}},
        {"k.elf",
         {"k.elf: ", "an ELF file", "objcopy -O binary", how_to_compress}}, // too long too, as a vmlinux may be
        {"long", {"long: ", "30000000", "24772608"}},
        {"/dev/zero", {"/dev/zero: ", "at least 24772608"}},
    };
    for (const auto& [payload, words] : cases) {
        expect_refusal(fmt::format("velmora-image {} -o image", payload), words);
    }
}

TEST_F(Builder, RefusesAnOutputThatItCannotWriteOrWouldDestroy) {
    // `twin` is the payload under a second name, so comparing paths would not reveal it. `link`
    // leads to a regular file and is refused all the same. `pipe` has no reader, so a blocking
    // open for writing would hang.
    scratch.must_run("mkdir folder && mkfifo pipe && ln good twin && ln -s image link");
    const std::pair<std::string, const char*> cases[] = {
        {"./good", "the payload itself"},    {"twin", "the payload itself"}, {"folder", "no regular file"},
        {"pipe", "no regular file"},         {"link", "no regular file"},    {"missing/image", "No such file"},
        {std::string(300, 'n'), "too long"},
    };
    for (const auto& [output, reason] : cases) {
        expect_refusal("velmora-image good -o " + output, {output + ": ", reason});
    }

    // The limit on file sizes lets the linker's inputs through, is lifted for the linker, and cuts the image short.
    const std::string linker = with_linker("ulimit -f unlimited; PATH=${PATH#.:} exec mips-linux-gnu-ld \"$@\"");
    // Only the soft limit is set, so the script can lift it; it also drops `.` from PATH, or it
    // would run itself for ever. The image is longer than `good` and hits the limit. SIGXFSZ,
    // which comes with that, must not kill the program, as status 1 is expected.
    expect_refusal(fmt::format("{} prlimit --fsize={}:unlimited velmora-image good -o image", linker, good.size()),
                   {": image: ", "File too large"});
}

TEST_F(Builder, ReportsALinkerThatIsMissingOrFails) {
    // Cuts PATH down to its first folder, which must hold velmora-image but no linker.
    expect_refusal("PATH=${PATH%%:*} velmora-image good -o image", {"mips-linux-gnu-ld", "binutils-mips-linux-gnu"});
    // Exit status 0 is not enough: the linker's result is looked at too. What a failing linker
    // prints, on either stream, must fit into the one line of the refusal.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"echo first; echo second >&2; exit 3", {"exit status 3", "first", "second"}},
        {"kill -TERM $$", {"Terminated"}},
        {"exit 0", {"not a linked loader"}},
        {"echo rubbish >\"$4\"", {"not a linked loader"}},
    };
    for (const auto& [script, words] : cases) {
        expect_refusal(with_linker(script) + "velmora-image good -o image", words);
    }
}

TEST_F(Builder, CleansUpWhenItIsStoppedDuringTheLink) {
    // The script's parent is velmora-image, so the signal arrives while it waits for the linker.
    // `exit $?` keeps the shell alive to report the death as 128 plus the signal's number, 143 for
    // SIGTERM.
    for (const int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        // Tests that run in the background inherit some of these as ignored.
        const Outcome outcome = scratch.run("ulimit -c 0; " + with_linker(fmt::format("kill -{} $PPID", number)) +
                                            "env --default-signal velmora-image good -o image; exit $?");
        EXPECT_EQ(outcome.status, 128 + number);
        EXPECT_EQ(scratch.read("image"), earlier);
    }
}

TEST_F(Builder, ExplainsItsCommandLine) {
    for (const std::string arguments : {"", "good", "-o image", "good good -o image", "good -o image --fast"}) {
        expect_refusal("velmora-image " + arguments, {"--help"}, 2);
    }
    // `-1` would wrap to a huge number in an unsigned conversion, and the last size exceeds 64
    // bits even before its suffix.
    for (const std::string size : {"lots", "64X", "-1", "''", "99999999999999999999G"}) {
        expect_refusal("velmora-image good -o image --ram-size " + size, {"--ram-size"}, 2);
    }
    EXPECT_THAT(scratch.run("velmora-image --version && velmora-image --help").out,
                testing::MatchesRegex("velmora-image [0-9.]+\n.*Example:.*"));
}

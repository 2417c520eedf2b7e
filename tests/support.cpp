#include "tests/support.h"

#include <fmt/core.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>

namespace {

std::string read_text(const std::filesystem::path& file) {
    const Bytes bytes = builder::read_file(file);
    return {bytes.begin(), bytes.end()};
}

} // namespace

Scratch::Scratch() {
    create_directory(folder / "work");
    create_directory(folder / "tmp");
}

Outcome Scratch::run(const std::string& command) const {
    const int status =
        std::system(fmt::format("cd {} && export PATH={}:\"$PATH\" TMPDIR={} && ({}\n) </dev/null >../out 2>../err",
                                shell_word(folder / "work"), shell_word(BIN_DIR), shell_word(folder / "tmp"), command)
                        .c_str());
    EXPECT_TRUE(is_empty(folder / "tmp")) << "temporary files were left by: " << command;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(folder / "out"), read_text(folder / "err")};
}

void Scratch::must_run(const std::string& command) const {
    const Outcome outcome = run(command);
    if (outcome.status != 0) {
        throw std::runtime_error(command + " failed: " + outcome.err);
    }
}

std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (const char character : text) {
        word += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return word + "'";
}

Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes sample_data(std::size_t size) {
    std::mt19937 random(1);
    Bytes data;
    while (data.size() < size) {
        data.push_back(static_cast<std::uint8_t>(random()));
        const std::size_t distance = 1 + random() % (random() % 2 == 0 ? data.size() : std::min(data.size(), 4UL));
        for (std::size_t length = random() % 12; length > 0; --length) {
            data.push_back(data[data.size() - distance]);
        }
    }
    data.resize(size);
    return data;
}

Bytes compress(ByteView data, const std::string& options) {
    const Scratch scratch;
    scratch.write("in", data);
    scratch.must_run("lzma_alone e in out " + options);
    return scratch.read("out");
}

Bytes blank_payload(std::size_t length, std::uint32_t unpacked_size, std::uint8_t properties) {
    return with_unpacked_size(patched(Bytes(length), 0, {properties}), unpacked_size);
}

Bytes patched(Bytes payload, std::size_t offset, const Bytes& bytes) {
    for (const std::uint8_t byte : bytes) {
        payload.at(offset++) = byte;
    }
    return payload;
}

Bytes with_unpacked_size(Bytes payload, std::uint32_t size) {
    for (std::size_t i = 0; i < 4; ++i) {
        payload.at(5 + i) = static_cast<std::uint8_t>(size >> 8 * i);
    }
    return payload;
}

testing::AssertionResult same_bytes(ByteView actual, ByteView expected) {
    if (std::ranges::equal(actual, expected)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << actual.size() << " bytes for " << expected.size() << ", differing at "
                                       << std::ranges::mismatch(actual, expected).in1 - actual.begin();
}

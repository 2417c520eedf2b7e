// Payloads and shell commands for the tests. Figures are spelt out here, not taken from the code under test.
#pragma once

#include "image/builder/files.h"

#include <gmock/gmock.h>

#include <string>

using builder::Bytes;
using builder::ByteView;

constexpr std::uint32_t room_below_loader = 24'772'608;
constexpr std::size_t header_size = 13;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

/// A folder to run commands in, with the project's programs on PATH and a TMPDIR of its own.
class Scratch {
public:
    Scratch();

    std::filesystem::path operator/(const std::string& name) const { return folder / "work" / name; }
    void write(const std::string& name, ByteView bytes) const { builder::write_file(*this / name, bytes); }
    [[nodiscard]] Bytes read(const std::string& name) const { return builder::read_file(*this / name); }
    [[nodiscard]] Outcome run(const std::string& command) const;
    /// Throws unless the command succeeds.
    void must_run(const std::string& command) const;

private:
    builder::TemporaryFolder folder;
};

/// `text` as one word for the shell.
std::string shell_word(const std::string& text);

Bytes bytes_of(std::string_view text);

/// Always the same bytes, which compress to a mix of literals, matches and repeats.
Bytes sample_data(std::size_t size);

/// A `.lzma` file, made by the SDK's own encoder.
Bytes compress(ByteView data, const std::string& options = "-lc1 -lp2 -pb2");

/// A payload of `length` bytes whose stream is all zeros, which decodes to zeros.
Bytes blank_payload(std::size_t length, std::uint32_t unpacked_size = 1, std::uint8_t properties = 0x6d);

/// `payload` with `bytes` written at `offset`.
Bytes patched(Bytes payload, std::size_t offset, const Bytes& bytes);

Bytes with_unpacked_size(Bytes payload, std::uint32_t size);

/// Says where they first differ, instead of printing megabytes.
testing::AssertionResult same_bytes(ByteView actual, ByteView expected);

// Reading and writing files so that no failure goes unreported and nothing half-made stays behind.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace builder {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

/// Why no image was made, and which file that is about.
struct Refusal : std::runtime_error {
    Refusal(const std::filesystem::path& file, const std::string& reason)
        : std::runtime_error(file.string() + ": " + reason) {}
};

/// Reads no more than `limit` bytes, so an input that never ends does no harm.
Bytes read_file(const std::filesystem::path& file, std::size_t limit = SIZE_MAX);

/// `file` appears whole or not at all; an earlier one survives any failure.
void write_file(const std::filesystem::path& file, ByteView bytes);

/// While one of these lives, Ctrl-C and its like wait, so that destructors get to clean up first.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous{};
};

/// A folder that only this user can enter, removed with all that it holds. Its path is absolute.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

private:
    std::filesystem::path path;
};

} // namespace builder

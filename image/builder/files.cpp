#include "image/builder/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace builder {

namespace fs = std::filesystem;

namespace {

Refusal system_refusal(const fs::path& file, const std::string& action, int error) {
    return {file, "cannot " + action + ": " + std::strerror(error)};
}

/// What a new file gets when it is not made by mkstemp, which keeps it private.
mode_t ordinary_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

/// Returns the first error, or 0.
int write_and_close(int descriptor, ByteView bytes) {
    int error = 0;
    while (error == 0 && !bytes.empty()) {
        const ssize_t count = write(descriptor, bytes.data(), bytes.size());
        if (count < 0) {
            error = errno;
        } else {
            bytes = bytes.subspan(static_cast<std::size_t>(count));
        }
    }
    if (error == 0 && fsync(descriptor) != 0) {
        error = errno;
    }
    if (close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

} // namespace

Bytes read_file(const fs::path& file, std::size_t limit) {
    const int descriptor = open(file.c_str(), O_RDONLY);
    if (descriptor < 0) {
        throw system_refusal(file, "read", errno);
    }
    Bytes bytes;
    std::array<std::uint8_t, 65536> block{};
    ssize_t count = 0;
    while ((count = read(descriptor, block.data(), std::min(block.size(), limit - bytes.size()))) > 0) {
        bytes.insert(bytes.end(), block.begin(), block.begin() + count);
    }
    const int error = errno;
    close(descriptor);
    if (count < 0) {
        throw system_refusal(file, "read", error);
    }
    return bytes;
}

void write_file(const fs::path& file, ByteView bytes) {
    const SignalsHeld held;
    std::string temporary = file.parent_path() / ".velmora-XXXXXX"; // a rename cannot cross file systems
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        throw system_refusal(file, "write", errno);
    }
    fchmod(descriptor, ordinary_mode()); // may fail on a file system without modes, such as a memory card's
    int error = write_and_close(descriptor, bytes);
    if (error == 0 && rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        throw system_refusal(file, "write " + std::to_string(bytes.size()) + " bytes", error);
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        sigaddset(&signals, number);
    }
    sigprocmask(SIG_BLOCK, &signals, &previous);
}

SignalsHeld::~SignalsHeld() {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

TemporaryFolder::TemporaryFolder() {
    const char* const chosen = std::getenv("TMPDIR");
    const fs::path parent = fs::absolute(chosen != nullptr && *chosen != '\0' ? chosen : "/tmp");
    std::string name = parent / "velmora-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        throw system_refusal(parent, "make a temporary folder here (TMPDIR names another place)", errno);
    }
    path = name;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

} // namespace builder

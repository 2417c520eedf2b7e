#include "image/builder/link.h"

#include "image/memory_map.h"

#include <elf.h>
#include <endian.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace builder {

namespace {

constexpr const char* linker = "mips-linux-gnu-ld";

constexpr std::uint8_t loader_object[] = {
#include "loader.o.inc"
};
constexpr std::uint8_t loader_script[] = {
#include "loader.ld.inc"
};

/// Starts the linker, with no shell in between and all that it prints going to `log`.
pid_t start_linker(std::vector<std::string> arguments, const std::filesystem::path& log) {
    arguments.insert(arguments.begin(), linker);
    std::vector<char*> argv(arguments.size() + 1, nullptr);
    std::ranges::transform(arguments, argv.begin(), [](std::string& argument) { return argument.data(); });

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // The signals that we hold back must still stop the linker.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t child = 0;
    const int error = posix_spawnp(&child, linker, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw Refusal(linker,
                      fmt::format("cannot run the cross linker: {}; install the package binutils-mips-linux-gnu",
                                  std::strerror(error)));
    }
    return child;
}

void await_linker(pid_t child, const std::filesystem::path& log) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        throw Refusal(linker, fmt::format("cannot wait for the cross linker: {}", std::strerror(errno)));
    }
    if (status != 0) {
        const Bytes printed = read_file(log);
        std::string words(printed.begin(), printed.end());
        words.erase(words.find_last_not_of('\n') + 1);
        const std::string how = WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status))
                                                  : std::string(strsignal(WTERMSIG(status)));
        throw Refusal(linker, fmt::format("the link failed ({}): {}", how, words));
    }
}

void require(bool sound) {
    if (!sound) {
        throw Refusal(linker, "its output is not a linked loader");
    }
}

ByteView slice(ByteView file, std::size_t offset, std::size_t size) {
    require(offset <= file.size() && size <= file.size() - offset);
    return file.subspan(offset, size);
}

template <typename Entry>
Entry entry_of(ByteView file, std::size_t table_offset, std::size_t index = 0) {
    Entry entry;
    std::memcpy(&entry, slice(file, table_offset + index * sizeof entry, sizeof entry).data(), sizeof entry);
    return entry;
}

RawImage read_linked(ByteView file) {
    const auto header = entry_of<Elf32_Ehdr>(file, 0);
    const auto segment = entry_of<Elf32_Phdr>(file, be32toh(header.e_phoff));
    require(be16toh(header.e_phnum) == 1 && be32toh(segment.p_vaddr) == LINK_ADDRESS);
    const ByteView bytes = slice(file, be32toh(segment.p_offset), be32toh(segment.p_filesz));
    RawImage image{.bytes = {bytes.begin(), bytes.end()}, .symbols = {}};

    const auto section = [&](std::size_t index) { return entry_of<Elf32_Shdr>(file, be32toh(header.e_shoff), index); };
    Elf32_Shdr symbols{};
    for (std::size_t i = 0; be32toh(symbols.sh_type) != SHT_SYMTAB; ++i) {
        symbols = section(i);
    }
    const Elf32_Shdr strings = section(be32toh(symbols.sh_link));
    const ByteView name_bytes = slice(file, be32toh(strings.sh_offset), be32toh(strings.sh_size));
    const std::string names(name_bytes.begin(), name_bytes.end());
    for (std::size_t i = 0; i < be32toh(symbols.sh_size) / sizeof(Elf32_Sym); ++i) {
        const auto symbol = entry_of<Elf32_Sym>(file, be32toh(symbols.sh_offset), i);
        image.symbols[&names.at(be32toh(symbol.st_name))] = be32toh(symbol.st_value);
    }
    require(image.symbols["payload_end"] == LINK_ADDRESS + image.bytes.size());
    return image;
}

} // namespace

RawImage link_loader(ByteView payload) {
    const SignalsHeld held;
    const TemporaryFolder folder;
    write_file(folder / "loader.ld", loader_script);
    write_file(folder / "loader.o", loader_object);
    write_file(folder / "payload.lzma", payload); // the name by which the script knows it

    const pid_t child = start_linker({"-T", folder / "loader.ld", "-o", folder / "linked.elf", folder / "loader.o",
                                      "--format=binary", folder / "payload.lzma"},
                                     folder / "log");
    await_linker(child, folder / "log");
    require(exists(folder / "linked.elf"));
    return read_linked(read_file(folder / "linked.elf"));
}

} // namespace builder

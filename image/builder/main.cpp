#include "image/builder/elf_file.h"
#include "image/builder/limits.h"

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>

namespace {

using namespace builder;
namespace fs = std::filesystem;

constexpr int exit_refused = 1;
constexpr int exit_usage = 2;

/// File names and the linker's words may hold line feeds, or codes that a terminal would obey.
std::string on_one_line(std::string_view text) {
    std::string line;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\n') {
            line += "\\n";
        } else if (std::iscntrl(byte) != 0) {
            line += fmt::format("\\x{:02x}", byte);
        } else {
            line += character;
        }
    }
    return line;
}

void complain(const std::string& text) {
    std::cerr << "velmora-image: " << on_one_line(text) << '\n';
}

std::uint64_t parse_ram_size(std::string_view text) {
    const std::map<std::string_view, int> shifts = {{"", 0}, {"K", 10}, {"M", 20}, {"G", 30}};
    std::uint32_t number = 0;
    const auto [unit, error] = std::from_chars(text.begin(), text.end(), number);
    const auto shift = shifts.find({unit, text.end()});
    if (error != std::errc{} || shift == shifts.end()) {
        throw CLI::ValidationError("--ram-size", fmt::format("'{}' is not a size such as 64M", text));
    }
    return std::uint64_t{number} << shift->second;
}

/// The rename at the end would replace whatever bears the name: the payload, a device, a link.
void check_output(const fs::path& output, const fs::path& payload) {
    std::error_code absent;
    if (fs::equivalent(output, payload, absent)) {
        throw Refusal(output, "the output is the payload itself; choose another name");
    }
    const fs::file_status status = fs::symlink_status(output, absent);
    if (exists(status) && !is_regular_file(status)) {
        throw Refusal(output, "the output exists and is no regular file; choose another name");
    }
}

std::string format_map(const Payload& payload, const RawImage& image, std::uint64_t ram_size) {
    std::string map = fmt::format("{:<10} {:<10} {:<10} {:>9} {:>9}\n", "region", "from", "to", "bytes", "room left");
    const auto at = [&](const char* symbol) { return image.symbols.at(symbol); };
    const auto row = [&](const char* name, std::uint32_t start, std::uint32_t end, const std::string& room = "") {
        map += fmt::format("{:<10} {:#010x} {:#010x} {:>9}{}\n", name, start, end, end - start, room);
    };
    const auto left = [](std::uint64_t bytes, const char* where) { return fmt::format(" {:>9} {}", bytes, where); };
    const std::uint32_t kernel_size = value_of(payload.header.unpacked_size_low);
    const std::uint32_t end = workspace_end(payload, image);

    row("image", LOAD_ADDRESS, LOAD_ADDRESS + at("payload_end") - LINK_ADDRESS,
        left(MAX_IMAGE_SIZE - image.bytes.size(), "below the loader"));
    row("kernel", KERNEL_ADDRESS, KERNEL_ADDRESS + kernel_size,
        left(MAX_KERNEL_SIZE - kernel_size, "below the loader"));
    row("code", LINK_ADDRESS, at("texts_start"));
    row("texts", at("texts_start"), at("payload_start"));
    row("payload", at("payload_start"), at("payload_end"));
    row("globals", at("globals_start"), at("globals_end"));
    row("stack", at("globals_end"), at("stack_top"));
    row("workspace", at("probability_workspace"), end, left(ram_size - (end - RAM_START), "in RAM"));
    return map;
}

void make_image(const fs::path& input, const fs::path& output, std::uint64_t ram_size) {
    check_output(output, input);
    const Payload payload = read_payload(input);
    const RawImage image = link_loader(payload.bytes);
    check_fit(payload, image, ram_size);
    const std::string map = format_map(payload, image, ram_size);
    write_file(output, wrap_in_elf(image.bytes));

    // The earlier image is gone now, so nothing from here on may pass for a refusal.
    std::signal(SIGPIPE, SIG_IGN);
    if (!(std::cout << map << std::flush)) {
        complain(fmt::format("{}: warning: the image is written, but its map cannot be printed: {}", output.string(),
                             std::strerror(errno)));
    }
}

} // namespace

int main(int argc, char** argv) try {
    std::signal(SIGXFSZ, SIG_IGN); // a limit on file sizes is to fail a write, not to kill us in the middle of one
    std::signal(SIGCHLD, SIG_DFL); // if our caller ignores it, the linker's exit status would be lost

    std::string input;
    std::string output;
    std::string ram_size = "32M"; // the smallest RAM that reaches past the link address

    CLI::App app("Makes a bootable image of an LZMA-compressed kernel.", "velmora-image");
    app.add_option("PAYLOAD", input, "The kernel, as a .lzma file that states its unpacked size")->required();
    app.add_option("-o", output, "The ELF file to write")->required()->type_name("IMAGE");
    app.add_option("--ram-size", ram_size, "The board's RAM, in bytes or with K, M or G")
        ->type_name("SIZE")
        ->capture_default_str();
    app.set_version_flag("--version", "velmora-image " VELMORA_VERSION);
    app.footer("A PAYLOAD whose name begins with '-' goes last, behind '--'.\n\n"
               "Example:\n"
               "  lzma_alone e vmlinux.bin vmlinux.lzma -lc1 -lp2 -pb2\n"
               "  velmora-image vmlinux.lzma -o velmora.elf --ram-size 64M");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help_or_version) {
        return app.exit(help_or_version);
    }
    make_image(input, output, parse_ram_size(ram_size));
    return 0;
} catch (const CLI::ParseError& error) {
    complain(std::string(error.what()) + "; see --help");
    return exit_usage;
} catch (const std::exception& error) {
    complain(error.what());
    return exit_refused;
}

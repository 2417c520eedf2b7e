#include "emulator/board.h"
#include "emulator/image_file.h"

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <iostream>

namespace {

int boot_file(const std::string& image, const emulator::Setup& setup) try {
    const emulator::Run run = emulator::boot(emulator::read_segment(image), setup);
    const bool at_line_start = run.console.empty() || run.console.ends_with('\n');
    fmt::print("{}velmora-boot: {}\n", at_line_start ? "" : "\n", run.summary);
    return run.ending == emulator::Ending::kernel_entered ? 0 : 1;
} catch (const std::runtime_error& error) {
    throw std::runtime_error(image + ": " + error.what());
}

} // namespace

int main(int argc, char** argv) try {
    std::string image;
    emulator::Setup setup{.terminal = [](char byte) { std::cout << byte << std::flush; }};

    CLI::App app("Boots an image on an emulated board, as far as the jump into the kernel.", "velmora-boot");
    app.add_option("IMAGE", image, "An ELF file made by velmora-image")->required();
    app.add_flag("--run-kernel", setup.run_kernel, "Run on until the kernel halts: for the sample kernel, not Linux");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    return boot_file(image, setup);
} catch (const std::exception& error) {
    std::cerr << "velmora-boot: " << error.what() << '\n';
    return 1;
}

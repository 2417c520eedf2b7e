#include "image/builder/elf_file.h"
#include "tests/support.h"

using namespace std::string_view_literals;

namespace {

/// The file, written out word by word. `s` is where the symbol table begins.
Bytes expected_file(const Bytes& raw_image, std::uint32_t s) {
    const auto n = static_cast<std::uint32_t>(raw_image.size());
    const std::uint32_t load = 0x80060000;
    Bytes file;
    const auto bytes = [&](const Bytes& more) { file.insert(file.end(), more.begin(), more.end()); };
    const auto words = [&](std::initializer_list<std::uint32_t> more) {
        for (const std::uint32_t word : more) {
            for (const int shift : {24, 16, 8, 0}) {
                file.push_back(static_cast<std::uint8_t>(word >> shift));
            }
        }
    };

    words({0x7f454c46, 0x01020100, 0, 0, 0x0002'0008, 1, load, 52, s + 212, 0, 0x0034'0020, 0x0001'0028, 0x0005'0004});
    words({1, 0x1000, load, load, n, n, 5, 0x1000});
    file.resize(0x1000);
    bytes(raw_image);
    file.resize(s);

    words({0, 0, 0, 0});
    words({0, load, 0, 0x0300'0001});
    words({1, load, 0, 0x1000'0001});
    words({9, n, 0, 0x1000'fff1});
    words({33, load, 0, 0x1000'0001});
    words({58, load + n, 0, 0x1000'0001});
    bytes(bytes_of("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"sv));
    bytes(bytes_of("\0.symtab\0.strtab\0.shstrtab\0.text\0"sv));
    bytes({0, 0});

    words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    words({27, 1, 6, load, 0x1000, n, 0, 0, 1, 0});
    words({1, 2, 0, 0, s, 96, 3, 2, 4, 16});
    words({9, 3, 0, 0, s + 96, 81, 0, 0, 1, 0});
    words({17, 3, 0, 0, s + 177, 33, 0, 0, 1, 0});
    return file;
}

} // namespace

TEST(ElfFile, IsLaidOutByteForByteAndPleasesReadelf) {
    const std::array<std::uint32_t, 3> cases[] = {
        // the raw image's size, the symbol table's offset, the file's size
        {7'046'946, 0x6b9724, 7'051'456},
        {100, 0x1064, 4608},
        {101, 0x1068, 4612},
        {102, 0x1068, 4612},
        {103, 0x1068, 4612},
    };
    const Scratch scratch;
    for (const auto& [size, symbols_offset, file_size] : cases) {
        const Bytes raw_image = sample_data(size);
        const Bytes file = builder::wrap_in_elf(raw_image);
        EXPECT_EQ(file.size(), file_size);
        EXPECT_TRUE(same_bytes(file, expected_file(raw_image, symbols_offset)));

        scratch.write("image", file);
        const Outcome readelf = scratch.run("mips-linux-gnu-readelf --all --wide --lint image");
        EXPECT_EQ(readelf.status, 0);
        EXPECT_EQ(readelf.err, "");
        EXPECT_THAT(readelf.out, testing::HasSubstr("_binary_loader_bin_end"));
    }
}

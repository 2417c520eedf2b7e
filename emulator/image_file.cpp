#include "emulator/image_file.h"

#include "emulator/addresses.h"

#include <elf.h>
#include <endian.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace emulator {

namespace {

void require(bool sound, const std::string& reason) {
    if (!sound) {
        throw std::runtime_error(reason);
    }
}

bool read_at(std::ifstream& file, std::uint32_t offset, void* destination, std::streamsize size) {
    return file.seekg(offset).read(static_cast<char*>(destination), size).good();
}

} // namespace

std::vector<std::uint8_t> read_segment(const std::filesystem::path& path) {
    std::error_code error;
    const bool regular = is_regular_file(path, error); // opening a pipe could wait for ever
    require(regular, error ? error.message() : "not a regular file");
    std::ifstream file(path, std::ios::binary);
    require(file.is_open(), "cannot be read");

    Elf32_Ehdr header{};
    require(read_at(file, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0,
            "not an ELF file; velmora-image makes one of a payload");
    require(header.e_ident[EI_CLASS] == ELFCLASS32 && header.e_ident[EI_DATA] == ELFDATA2MSB &&
                be16toh(header.e_machine) == EM_MIPS && be16toh(header.e_type) == ET_EXEC,
            "not an executable for big-endian MIPS32");

    Elf32_Phdr segment{};
    require(read_at(file, be32toh(header.e_phoff), &segment, sizeof segment), "the file is cut short");
    require(be16toh(header.e_phnum) == 1 && be32toh(segment.p_type) == PT_LOAD &&
                be32toh(segment.p_vaddr) == load_address && segment.p_paddr == segment.p_vaddr &&
                be32toh(header.e_entry) == load_address,
            "not one segment that is loaded and entered at 0x80060000");

    const std::uint32_t size = be32toh(segment.p_filesz);
    require(size > 0 && size <= link_address - load_address, "the segment is empty or reaches past 0x81800000");
    require(segment.p_memsz == segment.p_filesz, "the segment's sizes in the file and in memory differ");
    std::vector<std::uint8_t> bytes(size);
    require(read_at(file, be32toh(segment.p_offset), bytes.data(), size), "the file is cut short");
    return bytes;
}

} // namespace emulator

#include "image/builder/elf_file.h"

#include "image/memory_map.h"

#include <elf.h>
#include <endian.h>

#include <array>
#include <cstring>
#include <string_view>

namespace builder {

namespace {

using namespace std::string_view_literals;

constexpr std::uint32_t text_offset = 0x1000;

enum SectionIndex : Elf32_Half { null_section, text, symtab, strtab, shstrtab, section_count };

constexpr auto section_names = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;
constexpr auto symbol_names =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"sv;

constexpr std::uint32_t first_global_symbol = 2;

constexpr std::uint32_t align_to_word(std::uint32_t offset) {
    return (offset + 3) & ~3U;
}

Elf32_Word offset_of(std::string_view name, std::string_view table) {
    return static_cast<Elf32_Word>(table.find(name));
}

Elf32_Ehdr file_header(std::uint32_t sections_offset) {
    return {.e_ident = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT, ELFOSABI_SYSV},
            .e_type = htobe16(ET_EXEC),
            .e_machine = htobe16(EM_MIPS),
            .e_version = htobe32(EV_CURRENT),
            .e_entry = htobe32(LOAD_ADDRESS),
            .e_phoff = htobe32(sizeof(Elf32_Ehdr)),
            .e_shoff = htobe32(sections_offset),
            .e_flags = 0,
            .e_ehsize = htobe16(sizeof(Elf32_Ehdr)),
            .e_phentsize = htobe16(sizeof(Elf32_Phdr)),
            .e_phnum = htobe16(1),
            .e_shentsize = htobe16(sizeof(Elf32_Shdr)),
            .e_shnum = htobe16(section_count),
            .e_shstrndx = htobe16(shstrtab)};
}

Elf32_Phdr segment(std::uint32_t size) {
    return {.p_type = htobe32(PT_LOAD),
            .p_offset = htobe32(text_offset),
            .p_vaddr = htobe32(LOAD_ADDRESS),
            .p_paddr = htobe32(LOAD_ADDRESS), // the cached address here too, not the physical one behind it
            .p_filesz = htobe32(size),
            .p_memsz = htobe32(size),
            .p_flags = htobe32(PF_R | PF_X),
            .p_align = htobe32(text_offset)};
}

Elf32_Sym symbol(std::string_view name, std::uint32_t value, Elf32_Half section,
                 std::uint8_t info = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE)) {
    return {.st_name = htobe32(offset_of(name, symbol_names)),
            .st_value = htobe32(value),
            .st_size = 0,
            .st_info = info,
            .st_other = STV_DEFAULT,
            .st_shndx = htobe16(section)};
}

Elf32_Shdr section(std::string_view name, Elf32_Word type, std::uint32_t offset, std::uint32_t size) {
    Elf32_Shdr header{};
    header.sh_name = htobe32(offset_of(name, section_names));
    header.sh_type = htobe32(type);
    header.sh_offset = htobe32(offset);
    header.sh_size = htobe32(size);
    header.sh_addralign = htobe32(1);
    return header;
}

/// Appends `items` at `offset`, with zeros in between.
template <typename Items>
void put(Bytes& file, std::uint32_t offset, const Items& items) {
    const auto bytes = std::as_bytes(std::span(items));
    file.resize(offset + bytes.size());
    std::memcpy(&file[offset], bytes.data(), bytes.size());
}

} // namespace

Bytes wrap_in_elf(ByteView raw_image) {
    const auto size = static_cast<std::uint32_t>(raw_image.size());
    const std::array symbols = {
        Elf32_Sym{},
        symbol("", LOAD_ADDRESS, text, ELF32_ST_INFO(STB_LOCAL, STT_SECTION)),
        symbol("startup", LOAD_ADDRESS, text),
        symbol("_binary_loader_bin_size", size, SHN_ABS),
        symbol("_binary_loader_bin_start", LOAD_ADDRESS, text),
        symbol("_binary_loader_bin_end", LOAD_ADDRESS + size, text),
    };

    const std::uint32_t symtab_offset = align_to_word(text_offset + size);
    const std::uint32_t strtab_offset = symtab_offset + std::uint32_t{sizeof symbols};
    const std::uint32_t shstrtab_offset = strtab_offset + std::uint32_t{symbol_names.size()};
    const std::uint32_t sections_offset = align_to_word(shstrtab_offset + std::uint32_t{section_names.size()});

    std::array<Elf32_Shdr, section_count> sections{};
    sections[text] = section(".text", SHT_PROGBITS, text_offset, size);
    sections[text].sh_flags = htobe32(SHF_ALLOC | SHF_EXECINSTR);
    sections[text].sh_addr = htobe32(LOAD_ADDRESS);
    sections[symtab] = section(".symtab", SHT_SYMTAB, symtab_offset, sizeof symbols);
    sections[symtab].sh_link = htobe32(strtab);
    sections[symtab].sh_info = htobe32(first_global_symbol);
    sections[symtab].sh_addralign = htobe32(4);
    sections[symtab].sh_entsize = htobe32(sizeof(Elf32_Sym));
    sections[strtab] = section(".strtab", SHT_STRTAB, strtab_offset, symbol_names.size());
    sections[shstrtab] = section(".shstrtab", SHT_STRTAB, shstrtab_offset, section_names.size());

    Bytes file;
    put(file, 0, std::array{file_header(sections_offset)});
    put(file, sizeof(Elf32_Ehdr), std::array{segment(size)});
    put(file, text_offset, raw_image);
    put(file, symtab_offset, symbols);
    put(file, strtab_offset, symbol_names);
    put(file, shstrtab_offset, section_names);
    put(file, sections_offset, sections);
    return file;
}

} // namespace builder

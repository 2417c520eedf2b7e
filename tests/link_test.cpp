#include "tests/board_support.h"

#include <sstream>

TEST(Link, EachAddressFollowsItsRule) {
    const std::uint32_t payload_start = link_loader(blank_payload(13)).symbols.at("payload_start");
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        // payload_end, globals_start
        {0x81808000, 0x81808000},
        {0x81808001, 0x81808020},
        {0x8180801f, 0x81808020},
        {0x81eb8722, 0x81eb8740},
    };
    for (const auto& [payload_end, globals_start] : cases) {
        const Bytes payload = sample_data(payload_end - payload_start);
        const RawImage image = link_loader(payload);
        EXPECT_TRUE(same_bytes(ByteView(image.bytes).subspan(payload_start - 0x81800000), payload));
        EXPECT_THAT(image.symbols, testing::IsSupersetOf(decltype(image.symbols){
                                       {"startup", 0x81800000},
                                       {"payload_start", payload_start},
                                       {"payload_end", payload_end},
                                       {"globals_start", globals_start},
                                       {"globals_end", globals_start + 32},
                                       {"stack_top", globals_start + 32 + 8192},
                                       {"probability_workspace", globals_start + 32 + 8192},
                                   }));
    }
}

TEST(Link, OnlyTheMessageTextsLieBetweenCodeAndPayloadEachOnce) {
    const RawImage image = link_loader(blank_payload(13));
    std::istringstream region({&image.bytes[image.symbols.at("texts_start") - 0x81800000],
                               &image.bytes[image.symbols.at("payload_start") - 0x81800000]});
    std::vector<std::string> texts;
    for (std::string text; std::getline(region, text, '\0');) {
        if (!text.empty()) {
            texts.push_back(text);
        }
    }
    EXPECT_THAT(texts, testing::UnorderedElementsAre(
                           "fatal error in lp_Print!", "\n\nVelmora kernel loader for AR7XXX/AR9XXX\n",
                           "Copyright (C) 2026 The Velmora authors\n", "Incorrect LZMA stream properties!\n",
                           "Kernel too large!\n", "\nSystem halted!\n", "Decompressing kernel... ", "done!\n",
                           "failed, ", "data error!\n", "Starting kernel at %08x...\n\n"));
}

TEST(Link, TheScriptRefusesWhatItCannotPlace) {
    const std::tuple<const char*, std::size_t, const char*> cases[] = {
        // what is linked in front of the loader, the payload's length, the complaint
        {"", 13, nullptr},
        {"", 12, "at least its header"},
        {".data; .word 1", 13, "stray section"},
        {".section .rodata; .word 1", 13, "stray section"},
        {".section .init_array; .word 0", 13, "stray section"},
        {".section .unheard_of; .byte 1", 13, "stray section"},
        {".bss; .space 4", 13, "the globals must fill"},
        {".section .startup, \"ax\"; nop", 13, "startup must be"},
        {"jal LzmaDecode", 13, "discarded section"},
    };
    const Scratch scratch;
    for (const auto& [assembly, length, complaint] : cases) {
        scratch.write("payload.lzma", Bytes(length));
        const Outcome link =
            scratch.run(fmt::format("echo {} | mips-linux-gnu-as -mips32r2 -msoft-float -o extra.o && "
                                    "mips-linux-gnu-ld -T {} extra.o {} --format=binary payload.lzma",
                                    shell_word(assembly), shell_word(LOADER_SCRIPT), shell_word(LOADER_OBJECT)));
        EXPECT_EQ(link.status == 0, complaint == nullptr) << assembly << link.err;
        EXPECT_THAT(link.err, testing::HasSubstr(complaint != nullptr ? complaint : "")) << assembly;
    }
}

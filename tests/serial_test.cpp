#include "console/serial.h"
#include "platform/platform.h"

using namespace std::string_literals;

TEST(Serial, AddsACarriageReturnBehindEachLineFeedAndNothingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"done!\n", "done!\n\r"}, {"\n", "\n\r"},   {"\n\n", "\n\r\n\r"}, {"\r\n", "\r\n\r"},
        {"\0ab"s, "\0ab"s},       {" \0"s, " \0"s}, {"\0\0"s, "\0\0"s},   {"\x8a", "\x8a"},
    };
    for (const auto& [text, wire] : cases) {
        uart = {};
        console_write(text.data(), static_cast<int>(text.size()));
        EXPECT_EQ(uart.wire, wire);
    }
}

TEST(Serial, LeavesTheUartAloneForALoneZeroByteOrNoText) {
    uart = {};
    console_write("", 1);
    console_write(nullptr, 0);
    console_write(nullptr, -1);
    EXPECT_EQ(uart.accesses, "");
}

TEST(Serial, WritesBytesSignExtended) {
    uart = {};
    console_write("A\x8a", 2);
    EXPECT_EQ(uart.words, (std::vector<std::uint32_t>{0x41, 0xffffff8a}));
}

TEST(Serial, WaitsForAnEmptyThrBeforeAndAfterEachWrite) {
    uart = {.busy_reads = 3, .busy_reads_a_byte = 2};
    console_write("\n", 1);
    EXPECT_EQ(uart.accesses, "bbbeWbbe"
                             "eWbbe");
}

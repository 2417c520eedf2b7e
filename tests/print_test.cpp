#include "console/print.h"
#include "platform/platform.h"

#include <tuple>

using namespace std::string_literals;

namespace {

constexpr const char* fatal = "fatal error in lp_Print!<halt>";

/// The format is copied to a block of just its size, so that the sanitizer sees a read past its end.
template <typename... Arguments>
std::string printed(const std::string& format, Arguments... arguments) {
    const std::vector<char> exact(format.c_str(), format.c_str() + format.size() + 1);
    uart = {};
    try {
        console_printf(exact.data(), arguments...);
    } catch (const Halted&) {
        return uart.wire + "<halt>";
    }
    return uart.wire;
}

} // namespace

TEST(Print, NumbersAndCharacters) {
    const std::tuple<const char*, std::uint32_t, std::string> cases[] = {
        {"at %08x...\n", 0x80060000, "at 80060000...\n\r"},
        {"%x", 0, "0"},
        {"%x", 0xabf, "abf"},
        {"%06X", 0xbe, "0000BE"},
        {"%o", 8, "10"},
        {"%O", -1, "37777777777"},
        {"%b", -1, std::string(32, '1')},
        {"%u", -1, "4294967295"},
        {"%U", -2, "4294967294"},
        {"%d", 0, "0"},
        {"%D", -1, "-1"},
        {"%d", 0x7fffffff, "2147483647"},
        {"%d", 0x80000000, "-2147483648"},
        {"%05d", -42, "-0042"},
        {"%03d", -42, "-42"},
        {"%6d", -42, "   -42"},
        {"%-6d", -42, "-42   "},
        {"%-05d", -42, "-42  "},
        {"%005d", 42, "00042"},
        {"%-010u", 123, "123       "},
        {"%2d", 123, "123"},
        {"%5.3d", 12, "   12"},
        {"%l-3.99999999999d|", 5, "5  |"},
        {"%c", 0x141, "A"},
        {"%03c", 'A', "  A"},
        {"%-3c", 'B', "B  "},
        {"%c", 0, ""},
        {"%2c", 0, " \0"s},
        {"%-2c", 0, "\0 "s},
    };
    for (const auto& [format, word, expected] : cases) {
        EXPECT_EQ(printed(format, word), expected) << format;
    }
}

TEST(Print, Texts) {
    EXPECT_EQ(printed("%5s|%05s|%-5s|%1s|%.1s", "ab", "cd", "ef", "g%d", "hij"), "   ab|   cd|ef   |g%d|hij");
    EXPECT_EQ(printed("[%s][%1s]", "", ""), "[][ ]");
}

TEST(Print, AnyOtherLetterPrintsItselfAndTakesNoArgument) {
    const std::pair<std::string, std::string> cases[] = {
        {"%%", "%"},      {"%5%", "%"},     {"%q", "q"},      {"%300q", "q"}, {"%lld", "ld"},  {"%Ld", "Ld"},
        {"%-l5d", "l5d"}, {"%0-5d", "-5d"}, {"%--5d", "-5d"}, {"% d", " d"},  {"%.5.d", ".d"}, {"%\xe4", "\xe4"},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(printed(format + "%d", 3), expected + "3") << format;
    }
}

TEST(Print, AFormatMayEndInsideAConversion) {
    for (const char* format : {"a%", "a%l", "a%-", "a%0", "a%300", "a%.", "a%5.2"}) {
        EXPECT_EQ(printed(format), "a") << format;
    }
}

TEST(Print, RunsAndFieldsOf256BytesAreSent) {
    const std::string full(256, 'a');
    EXPECT_EQ(printed(full + "%s" + full, full.c_str()), full + full + full);
    EXPECT_EQ(printed("%256d", 1), std::string(255, ' ') + "1");
    EXPECT_EQ(printed("%0256d", -1), "-" + std::string(254, '0') + "1");
    EXPECT_EQ(printed("%-256c", 'c'), "c" + std::string(255, ' '));
}

TEST(Print, LongerOnesHaltWithNothingOfThemSent) {
    const std::string too_long(257, 'a');
    EXPECT_EQ(printed("%d" + too_long, 5), "5"s + fatal);
    EXPECT_EQ(printed("%s", too_long.c_str()), fatal);
    EXPECT_EQ(printed("%257s", "a"), fatal);
    for (const char* format : {"%257d", "%-257c", "%2560x", "%4294967297d"}) {
        EXPECT_EQ(printed(format, 1), fatal) << format;
    }
}

// Stands in for Linux: prints the four words that it was given, and halts. It shares no code with the loader.

#include <cstdint>
#include <initializer_list>

asm(R"(
        .pushsection .entry, "ax", @progbits
        .globl  kernel_entry
kernel_entry:
        la      $sp, kernel_stack_top - 16
        j       kernel_main
        .popsection
)");

namespace {

void put(char character) {
    auto* const uart = reinterpret_cast<volatile std::uint32_t*>(0xb8020000);
    while ((uart[5] & 0x20) == 0) { // line status: room for a byte?
    }
    uart[0] = static_cast<std::uint8_t>(character);
}

void put(const char* text) {
    while (*text != '\0') {
        put(*text++);
    }
}

} // namespace

extern "C" [[noreturn]] void kernel_main(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) {
    put("Sample kernel: a0 to a3 are");
    for (const std::uint32_t word : {a0, a1, a2, a3}) {
        put(' ');
        for (int shift = 28; shift >= 0; shift -= 4) {
            put("0123456789abcdef"[word >> shift & 0xf]);
        }
    }
    put("\r\n");
    for (;;) {
        asm volatile("");
    }
}

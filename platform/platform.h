// The hardware, as C++ reaches it. The host's tests put a fake of this header first on their include path.
#pragma once

#include "platform/mips32.h"

#include <cstdint>

using Address = std::uintptr_t;

/// The UART's registers, through the uncached window. The previous stage has set the rate and the framing.
constexpr Address uart_base = 0xb8020000;
constexpr Address uart_thr = uart_base + 0x00;
constexpr Address uart_lsr = uart_base + 0x14;
constexpr std::uint32_t lsr_thr_empty = 0x20;

[[nodiscard, gnu::always_inline]] inline std::uint32_t uart_read_lsr() {
    return *reinterpret_cast<const volatile std::uint32_t*>(uart_lsr);
}

[[gnu::always_inline]] inline void uart_write_thr(std::uint32_t word) {
    *reinterpret_cast<volatile std::uint32_t*>(uart_thr) = word;
}

/// The data goes out first, so that the instruction cache cannot refill from stale RAM.
[[gnu::always_inline]] inline void flush_cache_line(Address line) {
    asm volatile("cache %1, 0(%0)\n\t"
                 "cache %2, 0(%0)"
                 :
                 : "r"(line), "i"(HIT_WRITEBACK_INV_D), "i"(HIT_INVALIDATE_I)
                 : "memory");
}

/// A jump, not a call: the kernel finds the four words in a0 to a3 and has nowhere to return to.
[[noreturn, gnu::always_inline]] inline void enter_kernel(Address entry, std::uint32_t a0, std::uint32_t a1,
                                                          std::uint32_t a2, std::uint32_t a3) {
    register std::uint32_t in_a0 asm("$4") = a0;
    register std::uint32_t in_a1 asm("$5") = a1;
    register std::uint32_t in_a2 asm("$6") = a2;
    register std::uint32_t in_a3 asm("$7") = a3;
    asm volatile("jr %0" : : "r"(entry), "r"(in_a0), "r"(in_a1), "r"(in_a2), "r"(in_a3) : "memory");
    __builtin_unreachable();
}

[[noreturn, gnu::always_inline]] inline void halt() {
    for (;;) {
        asm volatile(""); // C++ lets the optimiser remove an endless loop that has no effect
    }
}

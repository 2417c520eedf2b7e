// Takes the place of the real platform when the console is compiled for the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint32_t lsr_thr_empty = 0x20;

struct FakeUart {
    int busy_reads = 0;        ///< reads of LSR that will still show THR full
    int busy_reads_a_byte = 0; ///< what each write sets that to
    std::string accesses = {}; ///< 'b' for a read that showed busy, 'e' for one that showed empty, 'W' for a write
    std::string wire = {};     ///< the bytes sent
    std::vector<std::uint32_t> words = {}; ///< as written to THR
};
inline FakeUart uart;

/// Thrown in place of the endless loop.
struct Halted {};

inline std::uint32_t uart_read_lsr() {
    const bool busy = uart.busy_reads > 0;
    uart.busy_reads -= busy ? 1 : 0;
    uart.accesses += busy ? 'b' : 'e';
    return busy ? ~lsr_thr_empty : lsr_thr_empty;
}

inline void uart_write_thr(std::uint32_t word) {
    EXPECT_EQ(uart.busy_reads, 0) << "THR is written while the UART is busy";
    uart.busy_reads = uart.busy_reads_a_byte;
    uart.accesses += 'W';
    uart.wire += static_cast<char>(word);
    uart.words.push_back(word);
}

[[noreturn]] inline void halt() {
    throw Halted{};
}

// A board and its firmware, on the Unicorn engine. It is stricter than hardware: what would merely be luck on a real
// board is a fault here.
#pragma once

#include "emulator/addresses.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace emulator {

using Arguments = std::array<std::uint32_t, 4>; ///< a0 to a3

/// How the previous stage leaves the board, and how far to run.
struct Setup {
    std::uint32_t entry = load_address; ///< where the segment is put and entered; or `link_address`
    Arguments arguments = {0xa0a0a0a0, 0xa1a1a1a1, 0xa2a2a2a2, 0xa3a3a3a3};
    std::uint32_t status = 0x00400004; ///< as after a reset
    std::uint32_t config = 2;          ///< uncached; only this field, K0, can be written
    std::uint32_t uart_busy_reads = 3; ///< reads of LSR that show THR full, at the start and after each byte
    std::uint32_t breakpoint = 0;
    bool run_kernel = false; ///< go on past the hand-off, until the kernel halts

    /// Gets each byte as the UART sends it. Called from within the engine, so it must not throw.
    std::function<void(char)> terminal = [](char) {};
};

enum class Ending { kernel_entered, halted, fault, run_away, breakpoint };

/// An instruction that touches coprocessor 0 or a cache, or is a barrier.
struct Operation {
    enum Kind { read_cp0, write_cp0, ehb, jump_with_barrier, sync, writeback_inv_d, invalidate_i };

    Kind kind;
    std::uint32_t target = 0; ///< a register's number or a line's address
    std::uint32_t value = 0;  ///< what write_cp0 wrote

    bool operator==(const Operation&) const = default;
};

struct Run {
    Ending ending = Ending::fault;
    std::string summary; ///< the ending in one line
    std::string console;
    std::vector<Operation> operations;
    std::vector<std::uint8_t> ram; ///< from `ram_start`

    // These stand still at the hand-off, even if the kernel runs on.
    Arguments arguments{};
    std::uint32_t stack_pointer = 0;
    std::uint64_t instructions = 0;
    std::uint32_t deepest_stack = 0;    ///< bytes below the stack's top
    std::uint32_t kernel_extent = 0;    ///< bytes from the kernel address to the highest one written there
    std::uint32_t workspace_extent = 0; ///< likewise from the stack's top
};

/// Loads `segment` and runs it. Returns even if the code never ends, but Unicorn aborts the process on a few words
/// that only damaged code holds, such as a branch in a delay slot.
Run boot(std::span<const std::uint8_t> segment, const Setup& setup = {});

} // namespace emulator

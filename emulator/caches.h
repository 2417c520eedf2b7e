#pragma once

#include "emulator/addresses.h"

#include <utility>
#include <vector>

namespace emulator {

/// Unicorn has no caches, so this keeps track of the lines that real ones could get wrong. Addresses lie in RAM.
class Caches {
public:
    /// True the first time that this line is written.
    bool write(std::uint32_t address) { return std::exchange(lines[index(address)], Line::dirty) == Line::untouched; }

    void write_back_data(std::uint32_t address) { advance(address, Line::dirty, Line::written_back); }

    /// Of no use before the write-back: the instruction cache could refill from stale RAM.
    void invalidate_instructions(std::uint32_t address) { advance(address, Line::written_back, Line::flushed); }

    [[nodiscard]] bool executable(std::uint32_t address) const { return lines[index(address)] < Line::dirty; }

private:
    enum class Line : std::uint8_t { untouched, flushed, dirty, written_back };

    static std::uint32_t index(std::uint32_t address) { return (address - ram_start) / line_size; }

    void advance(std::uint32_t address, Line from, Line to) {
        if (lines[index(address)] == from) {
            lines[index(address)] = to;
        }
    }

    std::vector<Line> lines = std::vector<Line>(ram_size / line_size, Line::untouched);
};

} // namespace emulator

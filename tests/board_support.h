// What the tests that boot a real image share.
#pragma once

#include "emulator/board.h"
#include "image/builder/link.h"
#include "tests/support.h"

#include <fmt/core.h>

#include <algorithm>

namespace emulator {

inline std::ostream& operator<<(std::ostream& out, const Operation& operation) {
    return out << fmt::format("{{kind {}, {:#x}, {:#x}}}", +operation.kind, operation.target, operation.value);
}

} // namespace emulator

using builder::link_loader;
using builder::RawImage;
using emulator::Ending;
using emulator::Operation;

inline ByteView memory(const emulator::Run& run, std::uint32_t address, std::size_t size) {
    return ByteView(run.ram).subspan(address - emulator::ram_start, size);
}

/// The operations that flush `count` lines upwards from `first`.
inline std::vector<Operation> flushes(std::uint32_t first, std::uint32_t count) {
    std::vector<Operation> operations;
    for (std::uint32_t i = 0; i < count; ++i) {
        operations.push_back({Operation::writeback_inv_d, first + 32 * i});
        operations.push_back({Operation::invalidate_i, first + 32 * i});
    }
    return operations;
}

/// All that follows start-up's one `sync`.
inline std::vector<Operation> operations_after_startup(const emulator::Run& run) {
    const auto sync = std::ranges::find(run.operations, Operation{Operation::sync});
    return {sync == run.operations.end() ? run.operations.begin() : sync + 1, run.operations.end()};
}

/// The kernel is entered, it lies in RAM byte for byte, and nothing was written behind it.
inline void expect_kernel(const emulator::Run& run, ByteView kernel) {
    ASSERT_EQ(run.ending, Ending::kernel_entered) << run.summary;
    EXPECT_TRUE(same_bytes(memory(run, 0x80060000, kernel.size()), kernel));
    EXPECT_EQ(run.kernel_extent, kernel.size());
}

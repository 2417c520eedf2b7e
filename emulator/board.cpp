#include "emulator/board.h"

#include "emulator/caches.h"

#include <endian.h>
#include <fmt/format.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace emulator {

namespace {

constexpr std::uint32_t uart_thr = uart_address + 0x00;
constexpr std::uint32_t uart_lsr = uart_address + 0x14;
constexpr std::uint32_t lsr_thr_empty = 0x20;

constexpr std::uint32_t hit_invalidate_i = 0x10;
constexpr std::uint32_t hit_writeback_inv_d = 0x15;

// The memory behind the image.
constexpr std::uint32_t globals_size = 32;
constexpr std::uint32_t stack_size = 8192;
constexpr std::uint32_t argument_save_area = 16;
constexpr std::uint32_t largest_workspace = 12'590'296;

// What counts as a run-away. A boot keeps writing to lines that it has not written before, and its longest pause is a
// cache loop of 4 million instructions. The largest kernel, if it does not compress at all, takes about 5 billion.
constexpr std::uint64_t most_idle_instructions = 20'000'000;
constexpr std::uint64_t most_instructions = 10'000'000'000;
constexpr std::size_t most_operations = 2 * ram_size / line_size; // enough to flush all of RAM

constexpr bool in_ram(std::uint32_t address) {
    return address - ram_start < ram_size;
}

void check(uc_err error) {
    if (error != UC_ERR_OK) {
        throw std::runtime_error(fmt::format("the emulation engine failed: {}", uc_strerror(error)));
    }
}

class Board {
public:
    Board(std::span<const std::uint8_t> segment, Setup wanted)
        : setup(std::move(wanted)), uart_busy_reads(setup.uart_busy_reads),
          globals_start((link_address + static_cast<std::uint32_t>(segment.size()) + line_size - 1) & -line_size),
          stack_top(globals_start + globals_size + stack_size) {
        power_on();
        play_previous_stage(segment);
        watch();
    }

    Run run() && {
        const uc_err error = uc_emu_start(engine.get(), setup.entry, 0, 0, 0);
        fault(error != UC_ERR_OK ? uc_strerror(error) : "the processor stopped"); // unless a hook has ended the run
        return std::move(result);
    }

private:
    enum class Phase { at_load_place, at_link_address, in_kernel, ended };

    void power_on() {
        uc_engine* opened = nullptr;
        check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &opened));
        engine.reset(opened);
        check(uc_ctl_set_cpu_model(opened, UC_CPU_MIPS32_24KC));

        // The same garbage on every run, with no zero byte that a missing store could hide behind.
        result.ram.resize(ram_size);
        for (std::uint32_t i = 0; std::uint8_t & byte : result.ram) {
            byte = static_cast<std::uint8_t>(i++ * 2654435761U >> 24 | 1);
        }
        check(uc_mem_map_ptr(opened, physical(ram_start), ram_size, UC_PROT_ALL, result.ram.data()));

        // The hooks see every access first, with its full address, and do the UART's work.
        const auto read = [](uc_engine*, std::uint64_t, unsigned, void* board) -> std::uint64_t {
            return static_cast<Board*>(board)->lsr;
        };
        const auto write = [](uc_engine*, std::uint64_t, unsigned, std::uint64_t, void*) {};
        check(uc_mmio_map(opened, physical(uart_address), 0x1000, read, this, write, nullptr));
    }

    void play_previous_stage(std::span<const std::uint8_t> segment) {
        std::ranges::copy(segment, &result.ram[setup.entry - ram_start]);

        // Unicorn's interface does not reach Config, so the processor sets both registers itself.
        const std::array code = {htobe32(0x40888000), htobe32(0x40896000)}; // mtc0 t0, Config; mtc0 t1, Status
        std::memcpy(result.ram.data(), code.data(), sizeof code);
        set_register(8, setup.config);
        set_register(9, setup.status);
        check(uc_emu_start(engine.get(), ram_start, ram_start + sizeof code, 0, 0));

        // Garbage in every register but a0 to a3.
        for (std::uint32_t number = 1; number < 32; ++number) {
            set_register(number, number >= 4 && number < 8 ? setup.arguments[number - 4] : 0xdead0001 + number * 2);
        }
    }

    void watch() {
        const uc_cb_hookcode_t code = [](uc_engine*, std::uint64_t address, std::uint32_t, void* board) {
            static_cast<Board*>(board)->before_instruction(static_cast<std::uint32_t>(address));
        };
        const uc_cb_hookmem_t write = [](uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value,
                                         void* board) {
            static_cast<Board*>(board)->before_write(static_cast<std::uint32_t>(address), size, value);
        };
        const uc_cb_eventmem_t read = [](uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t,
                                         void* board) {
            static_cast<Board*>(board)->before_device_read(static_cast<std::uint32_t>(address), size);
            return false; // an unmapped address stays so
        };
        const auto hook = [&](int type, auto callback, std::uint64_t first, std::uint64_t last) {
            uc_hook handle = 0;
            check(uc_hook_add(engine.get(), &handle, type, reinterpret_cast<void*>(callback), this, first, last));
        };
        hook(UC_HOOK_CODE, code, 0, UINT64_MAX);
        hook(UC_HOOK_MEM_WRITE, write, 0, UINT64_MAX);
        hook(UC_HOOK_MEM_READ | UC_HOOK_MEM_READ_UNMAPPED, read, 0, ram_start - 1);
        hook(UC_HOOK_MEM_READ | UC_HOOK_MEM_READ_UNMAPPED, read, ram_start + ram_size, UINT64_MAX);
    }

    void before_instruction(std::uint32_t address) {
        if (phase == Phase::ended) { // the engine may run a little past a stop
            return;
        }
        pc = address;
        if (!in_ram(pc)) {
            return fault("code is run outside cached RAM");
        }
        if (pc >= link_address && phase == Phase::at_load_place) {
            phase = Phase::at_link_address;
        } else if (pc < link_address && phase == Phase::at_link_address) {
            hand_off();
        }
        if (!caches.executable(pc)) {
            return fault("code is run from a line that was written and not flushed");
        }
        if (pc == setup.breakpoint) {
            take_stock();
            return end(Ending::breakpoint, "breakpoint");
        }
        if (++instructions > deadline || result.operations.size() > most_operations) {
            return end(Ending::run_away, fmt::format("run-away at {:#010x} after {} instructions", pc, instructions));
        }
        if (phase != Phase::ended) {
            std::uint32_t word = 0;
            std::memcpy(&word, &result.ram[(pc - ram_start) & ~3U], sizeof word);
            observe(be32toh(word));
        }
    }

    /// Picks out the few instructions whose effects Unicorn does not show.
    void observe(std::uint32_t word) {
        const auto rs = word >> 21 & 31;
        const auto rt = word >> 16 & 31;
        const auto cp0_register = word >> 11 & 31;
        const auto immediate = static_cast<std::uint32_t>(static_cast<std::int16_t>(word));

        if ((word & 0xffe007ff) == 0x40000000) { // mfc0, select 0
            result.operations.push_back({Operation::read_cp0, cp0_register});
        } else if ((word & 0xffe007ff) == 0x40800000) { // mtc0, select 0
            result.operations.push_back({Operation::write_cp0, cp0_register, get_register(rt)});
        } else if (word >> 26 == 0x10) {
            fault("coprocessor 0 is used for more than a plain read or write with select 0");
        } else if (word >> 26 == 0x2f) { // cache
            cache_operation(rt, get_register(rs) + immediate);
        } else if (word == 0x000000c0) {
            result.operations.push_back({Operation::ehb});
        } else if (word == 0x0000000f) {
            result.operations.push_back({Operation::sync});
        } else if ((word & 0xfc00043e) == 0x00000408) { // jr.hb, jalr.hb
            result.operations.push_back({Operation::jump_with_barrier});
        } else if (word >> 16 == 0x27bd && phase == Phase::at_link_address) { // addiu sp, sp, immediate
            grow_stack(get_register(29) + immediate);
        } else if (word == 0x1000ffff) { // a branch to itself
            halt();
        }
    }

    void cache_operation(std::uint32_t code, std::uint32_t address) {
        if (code == hit_writeback_inv_d && in_ram(address)) {
            caches.write_back_data(address);
            result.operations.push_back({Operation::writeback_inv_d, address});
        } else if (code == hit_invalidate_i && in_ram(address)) {
            caches.invalidate_instructions(address);
            result.operations.push_back({Operation::invalidate_i, address});
        } else {
            fault(fmt::format("unexpected cache operation {:#x} on {:#010x}", code, address));
        }
    }

    void grow_stack(std::uint32_t stack_pointer) {
        result.deepest_stack = std::max(result.deepest_stack, stack_top - stack_pointer);
        if (result.deepest_stack > stack_size) {
            fault(fmt::format("the stack pointer leaves the stack, for {:#010x}", stack_pointer));
        }
    }

    void before_device_read(std::uint32_t address, int size) {
        if (address != uart_lsr || size != 4) {
            return fault(fmt::format("a {}-byte read of {:#010x}, which is neither RAM nor all of LSR", size, address));
        }
        // The other bits say the opposite, so a loader that tests the wrong one is caught.
        lsr = uart_busy_reads > 0 ? 0xff & ~lsr_thr_empty : lsr_thr_empty;
        uart_busy_reads -= uart_busy_reads > 0 ? 1 : 0;
    }

    void before_write(std::uint32_t address, int size, std::int64_t value) {
        if (phase == Phase::ended) {
            return;
        }
        if (address == uart_thr && size == 4) {
            if (uart_busy_reads > 0) {
                return fault("THR is written while the UART is busy");
            }
            result.console += static_cast<char>(value);
            setup.terminal(result.console.back());
            uart_busy_reads = setup.uart_busy_reads;
        } else if (!claim(address, address + static_cast<std::uint32_t>(size))) {
            fault(fmt::format("a {}-byte write to {:#010x}, outside the loader's regions", size, address));
        } else if (caches.write(address)) {
            deadline = std::min(instructions + most_idle_instructions, most_instructions);
        }
    }

    /// True if the running code may write from `start` up to `end`.
    bool claim(std::uint32_t start, std::uint32_t end) {
        const auto within = [&](std::uint32_t low, std::uint32_t high) { return start >= low && start < high; };
        if (phase == Phase::in_kernel) {
            return in_ram(start);
        }
        if (phase == Phase::at_load_place) {
            return within(link_address, globals_start + globals_size);
        }
        if (within(kernel_address, link_address)) {
            result.kernel_extent = std::max(result.kernel_extent, end - kernel_address);
            return true;
        }
        // Only the payload tells the workspace's size. But the decoder first sets all of it, upwards and without a gap.
        if (within(stack_top, stack_top + std::min(result.workspace_extent + 1, largest_workspace))) {
            result.workspace_extent = std::max(result.workspace_extent, end - stack_top);
            return true;
        }
        return within(globals_start, stack_top - argument_save_area);
    }

    void hand_off() {
        if (pc != kernel_address) {
            return fault("the loader jumps below itself, but not to the kernel's first byte");
        }
        if (result.kernel_extent == 0) {
            return fault("the loader jumps to the kernel's address with no byte of a kernel written");
        }
        for (std::uint32_t line = kernel_address; line < link_address; line += line_size) {
            if (!caches.executable(line)) {
                return fault(fmt::format("the kernel is entered with line {:#010x} written and not flushed", line));
            }
        }
        take_stock();
        phase = Phase::in_kernel;
        if (!setup.run_kernel) {
            halt();
        }
    }

    void halt() {
        if (phase != Phase::in_kernel) {
            return end(Ending::halted, fmt::format("halted at {:#010x} after {} instructions", pc, instructions));
        }
        end(Ending::kernel_entered,
            fmt::format("kernel entered at {:#010x} with a0-a3 {:08x} after {} instructions and {} bytes of stack",
                        kernel_address, fmt::join(result.arguments, " "), result.instructions, result.deepest_stack));
    }

    void take_stock() {
        result.arguments = {get_register(4), get_register(5), get_register(6), get_register(7)};
        result.stack_pointer = get_register(29);
        result.instructions = instructions;
    }

    void fault(const std::string& reason) { end(Ending::fault, fmt::format("fault at {:#010x}: {}", pc, reason)); }

    /// The first ending stands.
    void end(Ending ending, const std::string& summary) {
        if (phase != Phase::ended) {
            phase = Phase::ended;
            result.ending = ending;
            result.summary = summary;
        }
        uc_emu_stop(engine.get());
    }

    [[nodiscard]] std::uint32_t get_register(std::uint32_t number) const {
        std::uint32_t value = 0;
        uc_reg_read(engine.get(), UC_MIPS_REG_0 + static_cast<int>(number), &value);
        return value;
    }

    void set_register(std::uint32_t number, std::uint32_t value) {
        check(uc_reg_write(engine.get(), UC_MIPS_REG_0 + static_cast<int>(number), &value));
    }

    const Setup setup;
    std::uint32_t uart_busy_reads;
    const std::uint32_t globals_start;
    const std::uint32_t stack_top;
    Run result;
    std::unique_ptr<uc_engine, decltype(&uc_close)> engine{nullptr, uc_close};
    Caches caches;
    Phase phase = Phase::at_load_place;
    std::uint32_t pc = 0;
    std::uint32_t lsr = 0;
    std::uint64_t instructions = 0;
    std::uint64_t deadline = most_idle_instructions;
};

} // namespace

Run boot(std::span<const std::uint8_t> segment, const Setup& setup) {
    return Board(segment, setup).run();
}

} // namespace emulator

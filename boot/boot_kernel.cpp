#include "boot/decoder.h"
#include "console/print.h"
#include "image/memory_map.h"
#include "image/payload_header.h"
#include "platform/platform.h"

#include <array>
#include <bit>
#include <cstdint>

// Placed by the linker script.
extern "C" const std::uint8_t payload_start[];
extern "C" const std::uint8_t payload_end[];
extern "C" std::uint32_t probability_workspace[];

// The eight words that startup zeroes. The link fails if there are more or fewer.
Address kernel_load_addr;
const std::uint8_t* payload_cursor;
std::uint32_t payload_remaining;
std::uint32_t unpacked_size;
DecoderState decoder_state;

namespace {

/// Needs no bound: the link fails for a payload that is shorter than its header.
[[gnu::noinline]] std::uint8_t payload_next_byte() {
    --payload_remaining;
    return *payload_cursor++;
}

PayloadHeader read_payload_header() {
    std::array<std::uint8_t, sizeof(PayloadHeader)> bytes;
    for (std::uint8_t& byte : bytes) {
        byte = payload_next_byte();
    }
    return std::bit_cast<PayloadHeader>(bytes);
}

/// Instruction fetch does not look into the data cache, so freshly written code must be pushed out to RAM.
void make_executable(Address first_line, std::uint32_t size) {
    for (Address line = first_line; line < first_line + size; line += CACHE_LINE_SIZE) {
        flush_cache_line(line);
    }
}

[[noreturn]] void fail(const char* message) {
    console_printf(message);
    console_printf("\nSystem halted!\n");
    halt();
}

} // namespace

/// Entered from startup, at the link address, with the previous stage's words for the kernel.
extern "C" [[noreturn]] void boot_kernel(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) {
    console_printf("\n\nVelmora kernel loader for AR7XXX/AR9XXX\n");
    console_printf("Copyright (C) 2026 The Velmora authors\n");

    kernel_load_addr = KERNEL_ADDRESS;
    payload_cursor = payload_start;
    payload_remaining = reinterpret_cast<Address>(payload_end) - reinterpret_cast<Address>(payload_start);

    const PayloadHeader header = read_payload_header();
    unpacked_size = value_of(header.unpacked_size_low);
    if (!decode_properties(decoder_state, header.properties)) {
        fail("Incorrect LZMA stream properties!\n");
    }
    if (unpacked_size > MAX_KERNEL_SIZE) { // velmora-image refuses this, but flash can be damaged afterwards
        fail("Kernel too large!\n");
    }

    console_printf("Decompressing kernel... ");
    decoder_state.workspace = probability_workspace;
    const std::span kernel(reinterpret_cast<std::uint8_t*>(kernel_load_addr), unpacked_size);
    if (decode_stream(decoder_state, {payload_cursor, payload_remaining}, kernel) != DecodeResult::success) {
        console_printf("failed, ");
        fail("data error!\n");
    }
    console_printf("done!\n");

    make_executable(kernel_load_addr, unpacked_size);
    console_printf("Starting kernel at %08x...\n\n", kernel_load_addr);
    enter_kernel(kernel_load_addr, a0, a1, a2, a3);
}

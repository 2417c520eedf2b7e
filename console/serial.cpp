#include "console/serial.h"

#include "platform/platform.h"

namespace {

void wait_for_empty_thr() {
    while ((uart_read_lsr() & lsr_thr_empty) == 0) {
    }
}

} // namespace

void uart_put_char(std::int32_t character) {
    wait_for_empty_thr(); // the previous stage may have left a byte there
    uart_write_thr(static_cast<std::uint32_t>(character));
    wait_for_empty_thr(); // the kernel may reset the UART, so no byte is left waiting
}

void console_write(const char* text, int length) {
    if (length == 1 && text[0] == '\0') {
        return;
    }
    for (int i = 0; i < length; ++i) {
        uart_put_char(static_cast<std::int8_t>(text[i]));
        if (text[i] == '\n') {
            uart_put_char('\r');
        }
    }
}

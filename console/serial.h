#pragma once

#include <cstdint>

/// Sends `length` bytes, with a carriage return behind each line feed.
/// A lone zero byte is how the print engine ends a message, and is not sent.
void console_write(const char* text, int length);

/// Sends the low eight bits of `character`, and returns once the UART has taken them.
void uart_put_char(std::int32_t character);

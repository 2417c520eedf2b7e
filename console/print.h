#pragma once

#include <cstdarg>
#include <cstdint>

/// Prints `format`, in which a conversion is  % [l] [-] [0] [width] [.digits] letter.
///
///     b  binary     o O  octal     d D  signed     u U  unsigned     x X  hexadecimal     c  character     s  text
///
/// '-' adjusts left, '0' fills a right-adjusted number with zeros; 'l' and the precision do nothing. Any other letter
/// prints itself and takes no argument. A literal run or a field of more than 256 bytes halts the loader.
void console_printf(const char* format, ...);

/// The engine behind `console_printf`.
void lp_Print(const char* format, std::va_list arguments);

/// Writes the magnitude `value` into `buffer` as a field of at least `width` bytes, and returns the field's length.
/// No zero byte follows the field.
[[nodiscard]] int lp_FormatNumber(char* buffer, std::uint32_t value, std::uint32_t base, bool negative, int width,
                                  bool left, char pad, bool upper);

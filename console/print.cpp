#include "console/print.h"

#include "console/serial.h"
#include "platform/platform.h"

namespace {

/// The most bytes in one literal run or one field.
constexpr int max_length = 256;

struct Conversion {
    bool left = false;
    char pad = ' ';
    int width = 0;
    char letter = '\0';
};

int length_before(char stop, const char* text) {
    int length = 0;
    while (text[length] != stop && text[length] != '\0') {
        ++length;
    }
    return length;
}

void halt_if_too_long(int length) {
    if (length > max_length) {
        const char* const message = "fatal error in lp_Print!";
        console_write(message, length_before('\0', message));
        halt();
    }
}

bool skip(const char*& format, char wanted) {
    if (*format != wanted) {
        return false;
    }
    ++format;
    return true;
}

/// Stops counting once the number is too large for a width, so that no run of digits can overflow it.
int read_decimal(const char*& format) {
    int number = 0;
    for (; *format >= '0' && *format <= '9'; ++format) {
        if (number <= max_length) {
            number = number * 10 + (*format - '0');
        }
    }
    return number;
}

/// Reads from behind a '%', and leaves `format` on the conversion's letter.
Conversion read_conversion(const char*& format) {
    Conversion conversion;
    skip(format, 'l');
    conversion.left = skip(format, '-');
    conversion.pad = skip(format, '0') ? '0' : ' ';
    conversion.width = read_decimal(format);
    if (skip(format, '.')) {
        read_decimal(format);
    }
    conversion.letter = *format;
    return conversion;
}

/// 0 for a letter that does not stand for a number.
std::uint32_t base_of(char letter) {
    if (letter == 'b') {
        return 2;
    }
    if (letter == 'o' || letter == 'O') {
        return 8;
    }
    if (letter == 'd' || letter == 'D' || letter == 'u' || letter == 'U') {
        return 10;
    }
    return letter == 'x' || letter == 'X' ? 16 : 0;
}

void send_number(char* field, const Conversion& conversion, std::uint32_t word) {
    halt_if_too_long(conversion.width); // digits and sign alone always fit
    const char letter = conversion.letter;
    const bool negative = (letter == 'd' || letter == 'D') && static_cast<std::int32_t>(word) < 0;
    console_write(field, lp_FormatNumber(field, negative ? 0 - word : word, base_of(letter), negative, conversion.width,
                                         conversion.left, conversion.pad, letter == 'X'));
}

void send_text(char* field, const Conversion& conversion, const char* text, int text_length) {
    const int length = conversion.width > text_length ? conversion.width : text_length;
    halt_if_too_long(length);
    const int first = conversion.left ? 0 : length - text_length;
    for (int i = 0; i < length; ++i) {
        field[i] = i >= first && i < first + text_length ? text[i - first] : ' ';
    }
    console_write(field, length);
}

/// Appends `pad` to the `length` bytes in `buffer` until there are `width`, and returns the new length.
int fill(char* buffer, int length, int width, char pad) {
    while (length < width) {
        buffer[length++] = pad;
    }
    return length;
}

void reverse(char* buffer, int length) {
    for (int low = 0, high = length - 1; low < high; ++low, --high) {
        const char byte = buffer[low];
        buffer[low] = buffer[high];
        buffer[high] = byte;
    }
}

} // namespace

int lp_FormatNumber(char* buffer, std::uint32_t value, std::uint32_t base, bool negative, int width, bool left,
                    char pad, bool upper) {
    // Division yields the last digit first, so the field is built backwards and then turned round.
    const char ten = upper ? 'A' : 'a';
    int length = 0;
    do {
        const auto digit = static_cast<int>(value % base);
        buffer[length++] = static_cast<char>(digit < 10 ? '0' + digit : ten + digit - 10);
        value /= base;
    } while (value != 0);

    if (negative) {
        if (!left && pad == '0') {
            length = fill(buffer, length, width - 1, '0'); // zeros go between the sign and the digits
        }
        buffer[length++] = '-';
    }
    if (!left) {
        length = fill(buffer, length, width, pad);
    }
    reverse(buffer, length);
    return fill(buffer, length, width, ' ');
}

void lp_Print(const char* format, std::va_list arguments) {
    char field[max_length];
    for (;;) {
        const int run_length = length_before('%', format);
        halt_if_too_long(run_length);
        console_write(format, run_length);
        format += run_length;
        if (!skip(format, '%')) {
            console_write("", 1);
            return;
        }

        const Conversion conversion = read_conversion(format);
        if (conversion.letter == '\0') {
            continue; // the format ends inside a conversion, and must not be read beyond its end
        }
        if (base_of(conversion.letter) != 0) {
            send_number(field, conversion, va_arg(arguments, std::uint32_t));
        } else if (conversion.letter == 'c') {
            const auto character = static_cast<char>(va_arg(arguments, std::uint32_t));
            send_text(field, conversion, &character, 1);
        } else if (conversion.letter == 's') {
            const char* text = va_arg(arguments, const char*);
            send_text(field, conversion, text, length_before('\0', text));
        } else {
            console_write(format, 1);
        }
        ++format;
    }
}

void console_printf(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    lp_Print(format, arguments);
    va_end(arguments);
}

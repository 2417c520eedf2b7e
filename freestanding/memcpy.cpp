#include <string.h> // NOLINT(modernize-deprecated-headers): ours, not the C library's

/// Byte by byte is fast enough: the decoder only sets aside the last few bytes of a stream that was cut short.
void* memcpy(void* destination, const void* source, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        static_cast<char*>(destination)[i] = static_cast<const char*>(source)[i];
    }
    return destination;
}

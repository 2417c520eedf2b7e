#include <string.h> // NOLINT(modernize-deprecated-headers): ours, not the C library's

/// Byte by byte is fast enough: nothing longer than the payload's header or a cut stream's last bytes is copied.
void* memcpy(void* destination, const void* source, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        static_cast<char*>(destination)[i] = static_cast<const char*>(source)[i];
    }
    return destination;
}

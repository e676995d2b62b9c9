#pragma once
// A number's decimal digits, most significant first, without a terminator: for the
// frames' texts and the boot id alike (avr-libc's ultoa would pull in more than this).

#include <stdint.h>

namespace fw {

// Writes the digits of `v` to `out` (room for 10) and returns how many.
inline uint8_t decimalDigits(uint32_t v, char* out)
{
    char reversed[10];
    uint8_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (uint8_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

} // namespace fw

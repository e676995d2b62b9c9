// The German texts of the error codes, and their formatting into UTF-8.
#include "brick/core/Internal.h"

namespace brick {
namespace core {

namespace {

// Turns error codes and operation IDs into UTF-8 text without heap use. Two macro lists are
// expanded into flash tables, one of message formats indexed by ErrorCode and one of operation
// names searched by ID. formatError and formatRunningFault run a format through format(), which
// replaces the placeholders with the Error's fields and appends to a Writer over the caller's
// buffer. The Writer keeps a byte free for the closing NUL, which these two functions write
// themselves at the end.
#define BRICK_ERROR_TEXT(name, text) const char kError_##name[] BRICK_FLASH = text;
// Every text gets a named array of its own, because on AVR a literal written straight into the
// pointer table would stay in RAM; only the pointers would go to flash.
BRICK_ERRORS(BRICK_ERROR_TEXT)
#undef BRICK_ERROR_TEXT

const char* const kErrorTexts[] BRICK_FLASH = {
#define BRICK_ERROR_ROW(name, text) kError_##name,
    BRICK_ERRORS(BRICK_ERROR_ROW)
#undef BRICK_ERROR_ROW
};
// Bounds each lookup by code; the codes must follow the order of BRICK_ERRORS, since a code is
// used directly as the index.
constexpr int kErrorCount = sizeof(kErrorTexts) / sizeof(kErrorTexts[0]);

#define BRICK_OP_NAME(name, id, args, result, where, closed) const char kOpName_##name[] BRICK_FLASH = #name;
DRAVIK_OPERATIONS(BRICK_OP_NAME)
#undef BRICK_OP_NAME

struct NameRow {
    uint8_t dispId;
    // Points into flash, so its characters need BRICK_FLASH_BYTE too.
    const char* name;
};
const NameRow kOpNames[] BRICK_FLASH = {
#define BRICK_OP_NAME_ROW(name, id, args, result, where, closed) {id, kOpName_##name},
    DRAVIK_OPERATIONS(BRICK_OP_NAME_ROW)
#undef BRICK_OP_NAME_ROW
};

// Copies a NUL-terminated string out of the flash tables.
size_t copyFlash(const char* from, char* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    size_t n = 0;
    for (;;) {
        const char c = static_cast<char>(BRICK_FLASH_BYTE(from + n));
        // Stops while one byte is left for the NUL: "Motor" into a capacity of 4 becomes "Mot",
        // and 3 is returned.
        if (c == '\0' || n + 1 == capacity)
            break;
        out[n++] = c;
    }
    out[n] = '\0';
    return n;
}

// Appends to a bounded buffer, never splitting a UTF-8 character.
struct Writer {
    char* out;
    size_t capacity;
    size_t length;
    // Stays set once a piece didn't fit, so that a shorter later piece can't slip in behind the
    // gap.
    bool full;

    void bytes(const char* p, size_t n)
    {
        if (full)
            return;
        // A piece goes in whole or not at all; the extra 1 is the NUL's place.
        if (length + n + 1 > capacity) {
            full = true;
            return;
        }
        memcpy(out + length, p, n);
        length += n;
    }
    void number(int32_t v)
    {
        // The longest number, -2147483648, takes 11 characters.
        char digits[12];
        int n = 0;
        // Negating in unsigned arithmetic also works for the smallest int32_t, whose positive
        // counterpart doesn't fit the signed type.
        uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        // Digits are filled in from the buffer's end, lowest first; testing after the body makes 0
        // print as one digit.
        do {
            digits[sizeof(digits) - 1 - n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            digits[sizeof(digits) - 1 - n++] = '-';
        bytes(digits + sizeof(digits) - n, static_cast<size_t>(n));
    }
};

// The length of the UTF-8 character that starts with `lead`.
size_t charLength(uint8_t lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Formats `fmt` (in flash) into the writer.
void format(const char* fmt, const Error& e, Writer& w)
{
    // %1 to %3 insert values[0] to values[2], %o the operation's name, %t the whole text and %c
    // the part of the text at byte values[0] with length values[1]. A '%' before anything else is
    // copied as it stands.
    for (size_t i = 0;;) {
        const uint8_t c = BRICK_FLASH_BYTE(reinterpret_cast<const uint8_t*>(fmt) + i);
        if (c == '\0')
            return;
        if (c == '%') {
            const char k = static_cast<char>(BRICK_FLASH_BYTE(fmt + i + 1));
            if (k >= '1' && k <= '3') {
                w.number(e.values[k - '1']);
                i += 2;
                continue;
            }
            if (k == 'o') {
                // Holds 23 characters and the NUL; a longer name would be cut.
                char name[24];
                const size_t n = copyOperationName(e.op, name, sizeof(name));
                w.bytes(name, n);
                i += 2;
                continue;
            }
            if (k == 't') {
                if (e.text)
                    w.bytes(e.text, e.textLength);
                i += 2;
                continue;
            }
            if (k == 'c') {
                // The part must lie inside the text; otherwise nothing is inserted and the rest of
                // the message still follows.
                if (e.text && e.values[0] >= 0 && e.values[1] >= 0 && e.values[0] + e.values[1] <= e.textLength)
                    w.bytes(e.text + e.values[0], static_cast<size_t>(e.values[1]));
                i += 2;
                continue;
            }
        }
        // a literal character, whole
        const size_t n = charLength(c);
        char buf[4];
        for (size_t j = 0; j < n; ++j)
            buf[j] = static_cast<char>(BRICK_FLASH_BYTE(fmt + i + j));
        // Passing the character in one piece keeps a full buffer from ending in the middle of it.
        w.bytes(buf, n);
        i += n;
    }
}

} // namespace

// Hands out the raw format, placeholders unreplaced; a code past the table gives an empty string.
size_t copyErrorFormat(ErrorCode code, char* out, size_t capacity)
{
    const int i = static_cast<int>(code);
    if (i >= kErrorCount) {
        if (capacity)
            out[0] = '\0';
        return 0;
    }
    return copyFlash(BRICK_FLASH_PTR(&kErrorTexts[i]), out, capacity);
}

size_t copyOperationName(uint8_t dispId, char* out, size_t capacity)
{
    // A linear search, since the IDs are not the row numbers; an unknown ID gives an empty string.
    for (const NameRow& row : kOpNames)
        if (BRICK_FLASH_BYTE(&row.dispId) == dispId)
            return copyFlash(BRICK_FLASH_PTR(&row.name), out, capacity);
    if (capacity)
        out[0] = '\0';
    return 0;
}

size_t formatError(const Error& error, char* out, size_t capacity)
{
    Writer w{out, capacity, 0, false};
    if (capacity == 0)
        return 0;
    const int i = static_cast<int>(error.code);
    if (i < kErrorCount)
        format(BRICK_FLASH_PTR(&kErrorTexts[i]), error, w);
    // Always inside the buffer, because bytes() keeps length below capacity.
    out[w.length] = '\0';
    return w.length;
}

size_t formatRunningFault(const Event& event, char* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    Writer w{out, capacity, 0, false};
    Error at = detail::noError();
    at.code = ErrorCode::AtStep;
    at.values[0] = event.task;
    at.values[1] = event.step;
    // Prefix and fault text share one Writer, so a buffer too small for the prefix gets nothing of
    // the fault text either.
    format(BRICK_FLASH_PTR(&kErrorTexts[static_cast<int>(ErrorCode::AtStep)]), at, w);
    const int i = static_cast<int>(event.error.code);
    if (i < kErrorCount)
        format(BRICK_FLASH_PTR(&kErrorTexts[i]), event.error, w);
    out[w.length] = '\0';
    return w.length;
}

} // namespace core
} // namespace brick

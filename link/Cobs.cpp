#include "link/Cobs.h"

namespace dravik::link::cobs {

namespace {
constexpr unsigned char kFullBlock = 0xFF;  // code of a block of 254 data bytes with no zero after it
}

QByteArray encode(QByteArrayView data)
{
    // Written through a pointer into room for the longest result, then cut to size; the
    // room left keeps a frame's end byte from growing it again.
    QByteArray out(data.size() + data.size() / 254 + 2, Qt::Uninitialized);
    char* const o = out.data();
    qsizetype codeAt = 0, w = 1;
    unsigned char code = 1;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char b = data[i];
        if (b == 0) {
            o[codeAt] = static_cast<char>(code);
            codeAt = w++;
            code = 1;
            continue;
        }
        o[w++] = b;
        ++code;
        // Canonical form: open a new block only if more data follows.
        if (code == kFullBlock && i + 1 < data.size()) {
            o[codeAt] = static_cast<char>(code);
            codeAt = w++;
            code = 1;
        }
    }
    o[codeAt] = static_cast<char>(code);
    out.truncate(w);
    return out;
}

std::optional<QByteArray> decode(QByteArrayView encoded)
{
    QByteArray out;
    out.reserve(encoded.size());
    qsizetype i = 0;
    while (i < encoded.size()) {
        const auto code = static_cast<unsigned char>(encoded[i++]);
        if (code == 0)
            return std::nullopt;
        const qsizetype n = code - 1;
        if (i + n > encoded.size())
            return std::nullopt;
        for (qsizetype k = 0; k < n; ++k) {
            if (encoded[i + k] == 0)
                return std::nullopt;
            out.append(encoded[i + k]);
        }
        i += n;
        if (code != kFullBlock && i < encoded.size())
            out.append('\0');
    }
    return out;
}

} // namespace dravik::link::cobs

#pragma once
// Consistent Overhead Byte Stuffing, canonical form: a full block of 254
// non-zero bytes at the very end gets no trailing 0x01 block. The output of
// encode() holds no 0x00, so 0x00 can end a frame on the wire.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace dravik::link::cobs {

QByteArray encode(QByteArrayView data);
// The data, or nothing when a block's code runs past the end or a 0x00 is inside.
std::optional<QByteArray> decode(QByteArrayView encoded);

} // namespace dravik::link::cobs

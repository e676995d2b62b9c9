#pragma once
// The STATE text, rendered from a snapshot one piece at a time: the bytes from
// an offset, at most a body's worth. The same members and order as the
// desktop brick's state (keys sorted, no spaces), so tools read both alike.

#include "StateSnapshot.h"

#include <stdint.h>

namespace fw {

// Writes the bytes [offset, offset + capacity) of the text into out; their count.
uint16_t renderStatePiece(const StateSnapshot& s, uint16_t offset, uint8_t* out, uint16_t capacity);
// The whole text's length.
uint32_t stateLength(const StateSnapshot& s);

} // namespace fw

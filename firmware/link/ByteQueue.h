#pragma once
// Where a frame goes out: the UART's transmit ring on the board, a buffer in
// the desktop tests. A frame is put only when all of it fits.

#include <stdint.h>

namespace fw {

class ByteQueue {
public:
    virtual uint16_t room() const = 0;
    virtual void put(uint8_t byte) = 0;

protected:
    ~ByteQueue() = default;
};

} // namespace fw

#pragma once
// USART0 at 115200 baud, 8N1, driven by interrupts: received bytes go into a
// small ring the main loop drains; frames to send go into a larger one (it
// holds a whole STATE piece) that the data-register-empty interrupt empties.

#include "../link/ByteQueue.h"

#include <stdint.h>

namespace board {

class Uart final : public fw::ByteQueue {
public:
    static constexpr uint16_t kRxSize = 128;  // a power of two
    static constexpr uint16_t kTxSize = 640;  // a stuffed 506-byte frame and an event beside it

    void begin();
    bool read(uint8_t& byte);  // the next received byte, if any
    uint16_t room() const override;
    void put(uint8_t byte) override;
    uint16_t overruns() const;  // bytes lost because the receive ring was full
};

extern Uart uart;

} // namespace board

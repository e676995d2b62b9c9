#pragma once
// The EEPROM of the board behind the store's seam: a read is immediate, a
// write takes 3.3 ms and is only started when the last one has finished.

#include "../brick/StoreImage.h"

#include <stdint.h>

namespace board {

class BoardEeprom final : public fw::Eeprom {
public:
    static constexpr uint16_t kSize = 4096;
    uint8_t read(uint16_t address) override;
    bool busy() override;
    void write(uint16_t address, uint8_t value) override;
};

} // namespace board

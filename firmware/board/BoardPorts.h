#pragma once
// The brick core's world on this board: light and contact from the inputs,
// motors on the H-bridge, tones on the buzzer, the battery from its divider.

#include "brick/core/Core.h"

namespace board {

class BoardPorts final : public brick::core::Ports {
public:
    int light(uint8_t input) override;
    bool contact(uint8_t input) override;
    void motorChanged(uint8_t output, const brick::core::MotorState& state) override;
    void soundStart(const brick::core::Tone* tones, uint8_t count) override;
    void soundStop() override;
    void toneChanged(uint16_t frequency) override;
    int batteryLevel() override;
};

} // namespace board

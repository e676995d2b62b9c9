#pragma once
// The firmware's session with the real brick core behind it (CoreBrick), its
// world a recorder of what the core drives: the firmware's whole call path on
// the desktop, the board's registers excepted.

#include "FwFixture.h"

#include "firmware/brick/CoreBrick.h"

#include <vector>

namespace fwtest {

class RecordingPorts final : public brick::core::Ports {
public:
    int light(uint8_t input) override { return lightLevel[input]; }
    bool contact(uint8_t input) override { return pressed[input]; }
    void motorChanged(uint8_t output, const brick::core::MotorState& state) override { motors[output] = state; ++motorChanges; }
    void soundStart(const brick::core::Tone*, uint8_t) override {}
    void soundStop() override {}
    void toneChanged(uint16_t frequency) override { tones.push_back(frequency); }
    int batteryLevel() override { return battery; }

    int lightLevel[3] = {0, 0, 0};
    bool pressed[3] = {false, false, false};
    brick::core::MotorState motors[3] = {};
    int motorChanges = 0;
    std::vector<uint16_t> tones;
    int battery = 5;
};

class CoreFixture {
public:
    CoreFixture();
    // A call over the link; the reply (RESULT or FAULT) and whatever events came with it.
    std::vector<dravik::link::Frame> call(int dispId, const std::vector<dravik::Value>& args = {});
    std::vector<dravik::link::Frame> advance(int ms);  // time and the brick's units pass
    QByteArray stateJson();  // asked for in pieces, as the link client does

    brick::core::State state;
    RecordingPorts ports;
    fw::CoreBrick brick;
    QueueOut out;
    fw::Session session;
    dravik::link::FrameDecoder decoder;
    uint32_t nowMs = 1000;
    quint16 seq = 2;
};

} // namespace fwtest

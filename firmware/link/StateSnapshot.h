#pragma once
// A small copy of the brick's state, taken when STATE is asked for from offset
// 0, so that every piece of one query comes from one moment. The JSON is
// rendered from it again for each piece (StateJson), never held whole.

#include <stdint.h>

namespace fw {

constexpr int kMotors = 3, kSensors = 3, kVariables = 32, kSlots = 5, kTasks = 10, kAux = 8;

struct StateSnapshot {
    struct Motor {
        bool on, forward, brake, byTask;
        uint8_t power;
    };
    struct Sensor {
        uint8_t type, mode, slope;
        int16_t raw, value;
    };
    struct Program {
        uint16_t steps, bytes;
    };
    struct Running {
        uint8_t slot, task;
        uint16_t step;
    };

    uint32_t time;  // 10 ms units
    Motor motors[kMotors];
    Sensor sensors[kSensors];
    int16_t variables[kVariables];
    uint8_t slot;
    uint16_t present[kSlots];  // bit t: the slot holds task t
    Program programs[kSlots][kTasks];
    uint8_t runningCount;
    Running running[kTasks];
    uint8_t battery;
    uint16_t sounds;           // queued, the playing one included
    bool recording;
    Running recordingAt;       // slot, task and statements so far (step)
    int16_t aux[kAux];
};

} // namespace fw

#pragma once
// An Environment that reads from a script: per input, the light and contact
// readings as step functions of brick time; and a record of every motor change.
// What a program reads of them follows the input's set-up (docs/brick.md, Sensors):
// a light script reaches it only through a light input.
// Thread-safe: the script may be changed and the record read while the brick runs.

#include "brick/Environment.h"

#include <deque>
#include <mutex>
#include <vector>

namespace brick {

class ScriptedEnvironment final : public Environment {
public:
    struct Step {
        Units time;  // from this time on ...
        int value;   // ... the input reads this
    };
    struct MotorChange {
        Units time;
        int output;
        MotorState state;
    };

    ScriptedEnvironment();

    // Replaces the script of one input. Before the first step an input reads
    // 100 light and no contact. Steps need not be sorted.
    void setLight(int input, std::vector<Step> steps);
    void setContact(int input, std::vector<Step> steps);  // value != 0: pressed

    int light(int input, Units time) override;
    bool contact(int input, Units time) override;
    void motorChanged(int output, const MotorState& state, Units time) override;

    // The changes so far, oldest first; only the last kLogLimit are kept, so a
    // long-running server does not grow without end.
    std::vector<MotorChange> motorLog() const;
    void clearMotorLog();
    static constexpr std::size_t kLogLimit = 100'000;

private:
    static int lookup(const std::vector<Step>& steps, Units time, int before);

    mutable std::mutex m_mutex;
    std::vector<Step> m_light[kSensorCount];
    std::vector<Step> m_contact[kSensorCount];
    std::deque<MotorChange> m_log;
};

} // namespace brick

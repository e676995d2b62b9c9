/*
 * Answers the brick's sensor readings from time-stamped steps and keeps a bounded record of motor
 * changes. The setters sort a script before storing it, which the binary search in lookup() relies
 * on. One mutex guards scripts and record alike, and an input out of range is ignored or reads as
 * if it had no script.
 */
#include "brick/ScriptedEnvironment.h"

#include <algorithm>

namespace brick {

namespace {
bool validInput(int input) { return input >= 0 && input < kSensorCount; }
}

ScriptedEnvironment::ScriptedEnvironment() = default;

void ScriptedEnvironment::setLight(int input, std::vector<Step> steps)
{
    if (!validInput(input))
        return;
    // Stable, so of two steps with the same time the one given last wins in lookup(). Sorting
    // before the lock keeps the brick from waiting for it.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.time < b.time; });
    std::lock_guard lock(m_mutex);
    m_light[input] = std::move(steps);
}

void ScriptedEnvironment::setContact(int input, std::vector<Step> steps)
{
    if (!validInput(input))
        return;
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.time < b.time; });
    std::lock_guard lock(m_mutex);
    m_contact[input] = std::move(steps);
}

int ScriptedEnvironment::lookup(const std::vector<Step>& steps, Units time, int before)
{
    // The last step at or before `time`.
    auto it = std::upper_bound(steps.begin(), steps.end(), time, [](Units t, const Step& s) { return t < s.time; });
    // With steps at 10 and 20, time 9 gives `before`, 10 to 19 the first value, and 20 onwards the
    // second.
    return it == steps.begin() ? before : std::prev(it)->value;
}

int ScriptedEnvironment::light(int input, Units time)
{
    if (!validInput(input))
        return 100;
    std::lock_guard lock(m_mutex);
    return lookup(m_light[input], time, 100);
}

bool ScriptedEnvironment::contact(int input, Units time)
{
    if (!validInput(input))
        return false;
    std::lock_guard lock(m_mutex);
    return lookup(m_contact[input], time, 0) != 0;
}

void ScriptedEnvironment::motorChanged(int output, const MotorState& state, Units time)
{
    std::lock_guard lock(m_mutex);
    if (m_log.size() >= kLogLimit)
        m_log.pop_front();
    m_log.push_back({time, output, state});
}

std::vector<ScriptedEnvironment::MotorChange> ScriptedEnvironment::motorLog() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

void ScriptedEnvironment::clearMotorLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

} // namespace brick

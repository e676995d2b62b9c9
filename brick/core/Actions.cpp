// What statements and immediate calls do to the brick: motors, sensors,
// variables, sounds, the random source, and the running faults they report.
#include "brick/core/Internal.h"

namespace brick {
namespace core {

namespace {

struct SoundRow {
    uint8_t count;
    Tone tones[kMaxSoundTones];
};
// Each tone is a frequency in Hz and a duration in time units; a frequency of 0 is a rest. The
// row's index is the sound number, so the order of the rows matters. Sound 5 lasts 8 + 2 + 12 = 22
// units.
const SoundRow kSounds[kBuiltInSoundCount] BRICK_FLASH = {
    {1, {{1000, 3}}},                                // 0 click
    {1, {{880, 10}}},                                // 1 beep
    {4, {{1047, 6}, {784, 6}, {659, 6}, {523, 6}}},  // 2 falling
    {4, {{523, 6}, {659, 6}, {784, 6}, {1047, 6}}},  // 3 rising
    {1, {{196, 30}}},                                // 4 low buzz (error)
    {3, {{784, 8}, {0, 2}, {1047, 12}}},             // 5 confirmation
};

// byTask counts as a difference too, so a motor passing from an immediate call to a task is
// reported through motorChanged even if it keeps turning the same way.
bool motorEquals(const MotorState& a, const MotorState& b)
{
    return a.on == b.on && a.forward == b.forward && a.brake == b.brake && a.power == b.power && a.byTask == b.byTask;
}

// The item's tones, a tone item as one.
uint8_t itemTones(const SoundItem& item, Tone* out)
{
    // 0xFF marks a plain tone, as queueSound stores it; other values are built-in sound numbers.
    if (item.sound == 0xFF) {
        out[0].frequency = item.frequency;
        out[0].duration = item.duration;
        return 1;
    }
    return builtInSound(item.sound, out);
}

} // namespace

// Copies the sound's tones to out, which must have room for kMaxSoundTones, and returns how many
// there are. An unknown number returns 0 and leaves out untouched.
uint8_t builtInSound(int number, Tone* out)
{
    if (number < 0 || number >= kBuiltInSoundCount)
        return 0;
    const SoundRow& row = kSounds[number];
    const uint8_t count = BRICK_FLASH_BYTE(&row.count);
    for (uint8_t i = 0; i < count; ++i) {
        out[i].frequency = BRICK_FLASH_WORD(&row.tones[i].frequency);
        out[i].duration = BRICK_FLASH_WORD(&row.tones[i].duration);
    }
    return count;
}

// One SplitMix64 step, so the same seed gives the same draws. The result lies in 0 to bound, both
// included. A bound below 1 gives 0 and does not advance the state.
int32_t drawRandom(uint64_t& state, int32_t bound)
{
    if (bound < 1)
        return 0;
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // A bound of 5 takes the remainder by 6. The sum is 64 bits wide, so adding 1 to the largest
    // bound does not overflow.
    return static_cast<int32_t>((z >> 11) % (static_cast<uint64_t>(bound) + 1));
}

int sensorRaw(State& s, Ports& p, int input)
{
    // 0 to 1023, low for bright light and for a closed switch. What the input
    // measures follows its type: a passive input (none, contact) only sees a
    // switch close it; a light input powers its sensor and sees the light. A
    // closed switch pulls either kind to 0.
    if (p.contact(static_cast<uint8_t>(input)))
        return 0;
    if (s.sensors[input].type != sensor_type::Light)
        return 1023;
    int32_t light = p.light(static_cast<uint8_t>(input));
    light = light < 0 ? 0 : light > 100 ? 100 : light;
    // Adding 50 rounds to the nearest value: light 100 gives 0, light 0 gives 1023, and light 50
    // gives 51200 / 100 = 512.
    return static_cast<int>(((100 - light) * 1023 + 50) / 100);
}

int sensorValue(State& s, Ports& p, int input)
{
    const int32_t raw = sensorRaw(s, p, input);
    switch (s.sensors[input].mode) {
    case sensor_mode::Boolean: return raw < 512 ? 1 : 0;
    // Inverted, so that bright light reads high: raw 0 gives 100, raw 512 gives 51611 / 1023 = 50,
    // raw 1023 gives 0.
    case sensor_mode::Percent: return static_cast<int>(((1023 - raw) * 100 + 511) / 1023);
    default: return static_cast<int>(raw);
    }
}

int batteryLevel(State& s, Ports& p)
{
    // A level of 0 or more from the port wins; a negative one falls back to the charge that step()
    // counts down.
    const int measured = p.batteryLevel();
    if (measured >= 0)
        return measured;
    if (s.charge <= 0)
        return 0;
    // Rounds up, so the level reaches 0 when the charge is used up and not before.
    return static_cast<int>((s.charge * 5 + kFullCharge - 1) / kFullCharge);
}

int soundCount(const State& s) { return s.soundCount; }

uint16_t soundingFrequency(const State& s)
{
    if (s.soundCount == 0)
        return 0;
    Tone tones[kMaxSoundTones];
    const uint8_t n = itemTones(s.sounds[s.soundHead], tones);
    // Walks the head item's tones by the time since it started. 8 units into sound 3, the first
    // tone takes up 6 and the remaining 2 fall into the second, 659 Hz.
    uint32_t at = s.time - s.soundStarted;
    for (uint8_t i = 0; i < n; ++i) {
        if (at < tones[i].duration)
            return tones[i].frequency;
        at -= tones[i].duration;
    }
    return 0;
}

namespace detail {

// The owner is stored even when the state is equal: a task that switches on a motor another task
// already runs takes it over without a call to the port.
void setMotor(State& s, Ports& p, int output, const MotorState& next, int owner)
{
    Motor& m = s.motors[output];
    const bool changed = !motorEquals(m.state, next);
    m.state = next;
    m.owner = static_cast<int8_t>(owner);
    if (changed)
        p.motorChanged(static_cast<uint8_t>(output), next);
}

// A negative owner stands for an immediate call; brakeImmediateMotors goes by it later. Direction
// and power stay as they were.
void motorsOn(State& s, Ports& p, uint8_t mask, int owner)
{
    for (int i = 0; i < kMotorCount; ++i) {
        if (!(mask & (1u << i)))
            continue;
        MotorState m = s.motors[i].state;
        m.on = true;
        m.brake = false;
        m.byTask = owner >= 0;
        setMotor(s, p, i, m, owner);
    }
}

void motorsOff(State& s, Ports& p, uint8_t mask)
{
    for (int i = 0; i < kMotorCount; ++i) {
        if (!(mask & (1u << i)))
            continue;
        MotorState m = s.motors[i].state;
        m.on = false;
        m.brake = true;
        m.byTask = false;
        setMotor(s, p, i, m, -1);
    }
}

// A negative how reverses, 0 means backward and a positive one forward. The owner is passed on
// unchanged, so turning a task's motor around does not take it from that task.
void motorsDirection(State& s, Ports& p, uint8_t mask, int how)
{
    for (int i = 0; i < kMotorCount; ++i) {
        if (!(mask & (1u << i)))
            continue;
        MotorState m = s.motors[i].state;
        m.forward = how < 0 ? !m.forward : how > 0;
        setMotor(s, p, i, m, s.motors[i].owner);
    }
}

void motorsPower(State& s, Ports& p, uint8_t mask, int power)
{
    for (int i = 0; i < kMotorCount; ++i) {
        if (!(mask & (1u << i)))
            continue;
        MotorState m = s.motors[i].state;
        m.power = static_cast<uint8_t>(power);
        setMotor(s, p, i, m, s.motors[i].owner);
    }
}

// A variable or input number out of range gives 0. The random source advances s.random, so
// evaluating it twice makes two draws.
int16_t evaluate(State& s, Ports& p, int src, int value)
{
    const bool input = value >= 0 && value < kSensorCount;
    switch (src) {
    case source::Variable: return value >= 0 && value < kVariableCount ? s.variables[value] : 0;
    case source::Literal: return static_cast<int16_t>(value);
    case source::Random: return static_cast<int16_t>(drawRandom(s.random, value));
    case source::Light:  // both read the input as its type and mode make it
    case source::Contact: return input ? static_cast<int16_t>(sensorValue(s, p, value)) : 0;
    default: return 0;
    }
}

namespace {
void startSound(State& s, Ports& p)
{
    // advanceSounds and soundingFrequency measure from this moment, so it must be set whenever
    // another item becomes the head.
    s.soundStarted = s.time;
    Tone tones[kMaxSoundTones];
    const uint8_t n = itemTones(s.sounds[s.soundHead], tones);
    p.soundStart(tones, n);
}
} // namespace

// A negative sound queues a plain tone. False means the queue is full; an unknown sound number is
// passed over and still answers true.
bool queueSound(State& s, Ports& p, int sound, uint16_t frequency, uint16_t duration)
{
    if (s.soundCount >= kSoundQueueBound)
        return false;
    SoundItem item{0xFF, frequency, duration};
    if (sound >= 0) {
        Tone tones[kMaxSoundTones];
        const uint8_t n = builtInSound(sound, tones);
        if (n == 0)
            return true;
        item.sound = static_cast<uint8_t>(sound);
        item.duration = 0;
        for (uint8_t i = 0; i < n; ++i)
            item.duration = static_cast<uint16_t>(item.duration + tones[i].duration);
    }
    s.sounds[(s.soundHead + s.soundCount) % kSoundQueueBound] = item;
    // An item that finds the queue empty starts at once; the others wait until advanceSounds
    // brings them to the head.
    if (++s.soundCount == 1)
        startSound(s, p);
    return true;
}

void clearSounds(State& s, Ports& p)
{
    s.soundCount = 0;
    s.soundHead = 0;
    p.soundStop();
}

void advanceSounds(State& s, Ports& p)
{
    // A loop, because an item of duration 0 is over in the unit it starts and the next one must
    // then start in that same unit.
    while (s.soundCount && s.time - s.soundStarted >= s.sounds[s.soundHead].duration) {
        s.soundHead = static_cast<uint16_t>((s.soundHead + 1) % kSoundQueueBound);
        if (--s.soundCount)
            startSound(s, p);
    }
}

// Reports changes only, so two tones of equal frequency in a row make one call. It must run after
// whatever may have altered the queue or the time.
void updateTone(State& s, Ports& p)
{
    const uint16_t f = soundingFrequency(s);
    if (f != s.soundingFrequency) {
        s.soundingFrequency = f;
        p.toneChanged(f);
    }
}

void pushEvent(State& s, const Event& e)
{
    // When the queue is full the new event is lost and the older ones stay.
    if (s.eventCount >= kEventQueueSize)
        return;
    s.events[(s.eventHead + s.eventCount) % kEventQueueSize] = e;
    ++s.eventCount;
}

void reportFault(State& s, int16_t number, int task, const Error& error)
{
    // The bound counts all waiting events, not just faults.
    if (s.eventCount >= kPendingEventLimit)
        return;  // a running fault past the bound, between two pops, is dropped
    Event e;
    memset(&e, 0, sizeof(e));
    e.id = event::AsyncronBrickError;
    e.values[0] = number;
    e.task = static_cast<uint8_t>(task);
    e.step = stepAt(s, s.tasks[task]);
    e.error = error;
    pushEvent(s, e);
}

} // namespace detail
} // namespace core
} // namespace brick

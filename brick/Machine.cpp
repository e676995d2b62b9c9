/*
 * Moves the brick on one time unit after another: battery, world, sounds, then the tasks that are
 * due. Immediate statements come in through execute() and task instructions through runSlice(),
 * but both end in the same port methods, so motors, sensors and sounds act alike whichever side
 * drives them. A motor remembers its owner, the task that switched it on or -1, and this decides
 * what is braked when a task is stopped. Sounds wait in one queue whose front is the one playing.
 * Wake times and sound positions are measured against the time counter that step() advances.
 */
#include "brick/Machine.h"

#include <algorithm>

namespace brick {

using dravik::Op;
using dravik::Value;

namespace {
// Bit i of the mask stands for output i, so 0b101 calls f for 0 and 2; bits beyond the last output
// are ignored.
template <typename F>
void eachMotor(std::uint8_t mask, F f)
{
    for (int i = 0; i < kMotorCount; ++i)
        if (mask & (1u << i))
            f(i);
}
constexpr int kPowerFault = 1;  // AsyncronBrickError number: a power outside 0 to 7, held to the range
constexpr int kSoundFault = 2;  // AsyncronBrickError number: a program's sound found the queue full

QString soundQueueFull()
{
    return QStringLiteral("Die Klangwarteschlange des Bausteins ist voll (%1 Klänge); dieser Klang entfällt.")
        .arg(kSoundQueueBound);
}
} // namespace

// The environment and the sound output are held by reference and must outlive the machine.
Machine::Machine(Environment& e, SoundOutput& s, std::uint32_t seed) : env(e), sound(s), random(seed) {}

void Machine::setMotor(int output, const MotorState& next, int owner)
{
    Motor& m = motors[static_cast<std::size_t>(output)];
    // Compared before the state is overwritten. The owner is not part of it: a running motor that
    // passes from one task to another in the same state does not notify the environment.
    const bool changed = !(m.state == next);
    // Only the change from off to on is stamped; switching on a motor that already runs keeps the
    // earlier stamp.
    if (stampStarts && next.on && !m.state.on)
        m.onAtNs = dravik::monotonicNs();
    m.state = next;
    m.owner = owner;
    if (changed)
        env.motorChanged(output, next, time);
}

// Direction and power stay as set before. The caller becomes the owner even of a motor another
// task is running, so stopping that other task no longer brakes it.
void Machine::motorsOn(std::uint8_t mask, int owner)
{
    eachMotor(mask, [&](int i) {
        MotorState s = motors[static_cast<std::size_t>(i)].state;
        s.on = true;
        s.brake = false;
        s.byTask = owner >= 0;
        setMotor(i, s, owner);
    });
}

void Machine::motorsOff(std::uint8_t mask)
{
    eachMotor(mask, [&](int i) {
        MotorState s = motors[static_cast<std::size_t>(i)].state;
        s.on = false;
        s.brake = true;
        s.byTask = false;
        setMotor(i, s, -1);
    });
}

void Machine::motorsDirection(std::uint8_t mask, int how)
{
    eachMotor(mask, [&](int i) {
        const Motor& m = motors[static_cast<std::size_t>(i)];
        MotorState s = m.state;
        // A negative value flips each motor on its own, so two motors running in opposite
        // directions stay opposed.
        s.forward = how < 0 ? !s.forward : how > 0;
        // Passing the old owner on means that a change of direction, like one of power, does not
        // take the motor over from its task.
        setMotor(i, s, m.owner);
    });
}

void Machine::motorsPower(std::uint8_t mask, int power)
{
    eachMotor(mask, [&](int i) {
        const Motor& m = motors[static_cast<std::size_t>(i)];
        MotorState s = m.state;
        s.power = power;
        setMotor(i, s, m.owner);
    });
}

// This also catches motors that a finished task left running, since releaseMotors() hands them to
// owner -1.
void Machine::brakeImmediateMotors()
{
    for (int i = 0; i < kMotorCount; ++i) {
        const Motor& m = motors[static_cast<std::size_t>(i)];
        if (m.state.on && m.owner < 0)
            motorsOff(static_cast<std::uint8_t>(1u << i));
    }
}

void Machine::setSensorType(int s, int type)
{
    Sensor& sensor = sensors[static_cast<std::size_t>(s)];
    sensor.type = type;
    // Sent even when the setting is the same as before, unlike motorChanged().
    env.sensorChanged(s, sensor.type, sensor.mode, time);
}

void Machine::setSensorMode(int s, int mode, int slope)
{
    Sensor& sensor = sensors[static_cast<std::size_t>(s)];
    sensor.mode = mode;
    sensor.slope = slope;
    env.sensorChanged(s, sensor.type, sensor.mode, time);
}

int Machine::sensorRaw(int s)
{
    // 0 to 1023, low for bright light and for a closed switch. What the input
    // measures follows its type: a passive input (none, contact) only sees a
    // switch close it; a light input powers its sensor and sees the light. A
    // closed switch pulls either kind to 0.
    if (env.contact(s, time))
        return 0;
    if (sensors[static_cast<std::size_t>(s)].type != sensor_type::Light)
        return 1023;
    const int light = std::clamp(env.light(s, time), 0, 100);
    // Adding 50 rounds to the nearest step: light 50 gives 51200 / 100 = 512.
    return ((100 - light) * 1023 + 50) / 100;
}

int Machine::sensorValue(int s)
{
    const int raw = sensorRaw(s);
    switch (sensors[static_cast<std::size_t>(s)].mode) {
    // The switching point is strict: raw 512 reads 0 and raw 511 reads 1. Percent turns the scale
    // round again, so raw 512 gives 51611 / 1023 = 50.
    case sensor_mode::Boolean: return raw < 512 ? 1 : 0;
    case sensor_mode::Percent: return ((1023 - raw) * 100 + 511) / 1023;
    default: return raw;
    }
}

int Machine::evaluate(int src, int value)
{
    const bool input = value >= 0 && value < kSensorCount;
    switch (src) {
    // A variable number out of range reads as 0 instead of reaching outside the array.
    case source::Variable: return value >= 0 && value < kVariableCount ? variables[static_cast<std::size_t>(value)] : 0;
    case source::Literal: return value;
    case source::Random: return random.draw(value);
    case source::Light:    // both read the input as its type and mode make it
    case source::Contact: return input ? sensorValue(value) : 0;
    default: return 0;
    }
}

bool Machine::holds(const Instr& in)
{
    // The left side is evaluated first, so with two random operands it gets the earlier draw.
    const int left = evaluate(in.a, in.b);
    const int right = evaluate(in.d, in.e);
    switch (in.c) {
    case relation::Greater: return left > right;
    case relation::Less: return left < right;
    case relation::Equal: return left == right;
    default: return left != right;
    }
}

bool Machine::queueSound(const std::vector<Tone>& tones)
{
    // An empty sound counts as accepted and takes no place in the queue.
    if (tones.empty())
        return true;
    if (soundQueue.size() >= static_cast<std::size_t>(kSoundQueueBound))
        return false;
    Units duration = 0;
    for (const Tone& t : tones)
        duration += t.duration;
    soundQueue.push_back({tones, duration});
    // A size of one after the push means that nothing was playing. Otherwise step() starts this
    // sound once those ahead of it have ended.
    if (soundQueue.size() == 1)
        startSound();
    return true;
}

void Machine::reportFault(int number, const QString& description)
{
    if (events.size() < kPendingEventLimit)
        events.push_back({dravik::event::AsyncronBrickError, {Value::int16(static_cast<std::int16_t>(number)), Value::text(description)}});
}

void Machine::startSound()
{
    soundStarted = time;
    sound.play(soundQueue.front().tones);
}

std::optional<QString> Machine::execute(const Statement& st)
{
    const std::int16_t* n = st.n;
    switch (st.op) {
    case Op::MotorsOn: motorsOn(st.motors, -1); break;
    case Op::MotorsOff: motorsOff(st.motors); break;
    case Op::MotorsForward: motorsDirection(st.motors, 1); break;
    case Op::MotorsBackward: motorsDirection(st.motors, 0); break;
    case Op::MotorsToggle: motorsDirection(st.motors, -1); break;
    case Op::MotorsPower: {
        // The range is checked before a motor is touched, so a refusal leaves them as they were. A
        // task's Power instruction has nobody to refuse to: it clamps the value, reports a fault
        // and goes on.
        const int power = evaluate(n[0], n[1]);
        if (power < 0 || power > 7)
            return QStringLiteral("Leistung %1 liegt nicht in 0 bis 7.").arg(power);
        motorsPower(st.motors, power);
        break;
    }
    case Op::SoundTone:
    case Op::SoundSystem:
        if (!queueSound(st.op == Op::SoundTone ? std::vector<Tone>{{n[0], n[1]}} : builtInSound(n[0])))
            return soundQueueFull();
        break;
    // The result is narrowed to 16 bits. The index is used as it stands, so n[0] must already be a
    // valid variable number.
    case Op::VariableSet: variables[static_cast<std::size_t>(n[0])] = static_cast<std::int16_t>(evaluate(n[1], n[2])); break;
    case Op::SensorType: setSensorType(n[0], n[1]); break;
    case Op::SensorMode: setSensorMode(n[0], n[1], n[2]); break;
    case Op::Command32: aux[static_cast<std::size_t>(n[0])] = n[1]; break;
    default: break;
    }
    return std::nullopt;
}

bool Machine::startTask(int slotNo, int task)
{
    // The task gets its own share of the program, so replacing the slot's entry later does not
    // pull the code from under a running task.
    auto program = programs[static_cast<std::size_t>(slotNo)][static_cast<std::size_t>(task)];
    if (!program)
        return false;
    // The old run has to be stopped before the task is reset, so that its motors are braked and
    // given up.
    stopTask(task, true);
    Task& k = tasks[static_cast<std::size_t>(task)];
    k = Task{};
    k.running = true;
    k.slot = slotNo;
    k.program = std::move(program);
    k.wakeAt = time;
    runSlice(task);  // acts at once, like any immediate command
    return true;
}

// Without brake the motor keeps turning but counts as switched on by an immediate command, so a
// later run of the same task does not brake it when stopped.
void Machine::releaseMotors(int task, bool brake)
{
    for (int i = 0; i < kMotorCount; ++i) {
        const Motor& m = motors[static_cast<std::size_t>(i)];
        if (m.owner != task)
            continue;
        MotorState s = m.state;
        if (brake) {
            s.on = false;
            s.brake = true;
        }
        s.byTask = false;
        setMotor(i, s, -1);
    }
}

void Machine::stopTask(int task, bool brake)
{
    Task& k = tasks[static_cast<std::size_t>(task)];
    if (!k.running)
        return;
    k.running = false;
    k.program.reset();
    releaseMotors(task, brake);
}

// A task that reaches its end leaves its motors running, while stopSlot() and a restart brake
// them.
void Machine::finishTask(int task) { stopTask(task, false); }

void Machine::stopSlot(int slotNo)
{
    for (int t = 0; t < kTaskCount; ++t)
        if (tasks[static_cast<std::size_t>(t)].running && tasks[static_cast<std::size_t>(t)].slot == slotNo)
            stopTask(t, true);
}

void Machine::emergencyStop()
{
    // Tasks are cleared directly rather than through stopTask(), because motorsOff() below covers
    // all three outputs and resets their owners. Variables, programs and sensor settings survive.
    for (Task& k : tasks) {
        k.running = false;
        k.program.reset();
    }
    motorsOff(0b111);
    recording.reset();
    soundQueue.clear();
    sound.stop();
}

int Machine::batteryLevel() const
{
    if (charge <= 0)
        return 0;
    // Rounds up to fifths: a full charge gives 5, and 0 appears only once the charge is used up.
    return static_cast<int>((charge * 5 + kFullCharge - 1) / kFullCharge);
}

int Machine::soundingFrequency() const
{
    if (soundQueue.empty())
        return 0;
    // Finds the tone by using up durations: 15 units into tones of 10 and 20 units, the first
    // leaves 5, which falls within the second.
    Units at = time - soundStarted;
    for (const Tone& t : soundQueue.front().tones) {
        if (at < t.duration)
            return t.frequency;
        at -= t.duration;
    }
    return 0;
}

void Machine::step()
{
    // The unit now ending is paid for with the motors as they ran in it, before a task can change
    // them. A running motor costs its power plus one: 1 at power 0, 8 at power 7.
    for (const Motor& m : motors)
        if (m.state.on)
            charge = std::max<std::int64_t>(0, charge - (m.state.power + 1));
    ++time;
    env.advance(time);
    // A loop, because a sound of zero duration that is started here is over in the same unit.
    while (!soundQueue.empty() && time - soundStarted >= soundQueue.front().duration) {
        soundQueue.pop_front();
        if (!soundQueue.empty())
            startSound();
    }
    // Tasks run in ascending order, so a higher one already sees what a lower one changed in this
    // unit.
    for (int t = 0; t < kTaskCount; ++t) {
        const Task& k = tasks[static_cast<std::size_t>(t)];
        if (k.running && k.wakeAt <= time)
            runSlice(t);
    }
}

void Machine::runSlice(int t)
{
    Task& k = tasks[static_cast<std::size_t>(t)];
    int budget = kStatementsPerUnit;
    // The step still stands on the finished wait; without moving past it the task would begin the
    // same wait again.
    if (k.sleeping) {
        k.sleeping = false;
        ++k.pc;
    }
    while (k.running) {
        const std::vector<Instr>& code = k.program->code;
        if (k.pc >= static_cast<int>(code.size())) {
            // This drops the task's hold on its program, so code must not be used afterwards;
            // hence the immediate return.
            finishTask(t);
            return;
        }
        // The instruction at pc has not run yet, so the next slice resumes exactly there, skipping
        // and repeating nothing.
        if (budget-- == 0) {
            k.wakeAt = time + 1;
            return;
        }
        const Instr& in = code[static_cast<std::size_t>(k.pc)];
        if (trace)
            trace({time, k.slot, t, k.pc, opcodeName(in.op)});
        int next = k.pc + 1;
        switch (in.op) {
        case Opcode::On: motorsOn(in.mask, t); break;
        case Opcode::Off: motorsOff(in.mask); break;
        case Opcode::Forward: motorsDirection(in.mask, 1); break;
        case Opcode::Backward: motorsDirection(in.mask, 0); break;
        case Opcode::Toggle: motorsDirection(in.mask, -1); break;
        case Opcode::Power: {
            const int asked = evaluate(in.a, in.b);
            const int power = std::clamp(asked, 0, 7);
            if (power != asked)
                reportFault(kPowerFault, QStringLiteral("Aufgabe %1, Schritt %2: Leistung %3 liegt nicht in 0 bis 7, %4 gilt.")
                                             .arg(t).arg(k.pc).arg(asked).arg(power));
            motorsPower(in.mask, power);
            break;
        }
        case Opcode::Tone:
        case Opcode::Sound:
            if (!queueSound(in.op == Opcode::Tone ? std::vector<Tone>{{in.a, in.b}} : builtInSound(in.a)))
                reportFault(kSoundFault, QStringLiteral("Aufgabe %1, Schritt %2: %3").arg(t).arg(k.pc).arg(soundQueueFull()));
            break;
        case Opcode::Set: variables[static_cast<std::size_t>(in.a)] = static_cast<std::int16_t>(evaluate(in.b, in.c)); break;
        case Opcode::SensType: setSensorType(in.a, in.b); break;
        case Opcode::SensMode: setSensorMode(in.a, in.b, in.c); break;
        case Opcode::Aux: aux[static_cast<std::size_t>(in.a)] = in.b; break;
        case Opcode::Wait: {
            const int units = evaluate(in.a, in.b);
            if (units > 0) {
                k.sleeping = true;  // the step stays on the wait while it lasts
                // A wait of 5 begun at time 100 wakes in the step that reaches 105. Zero or a
                // negative number does not wait at all.
                k.wakeAt = time + units;
                return;
            }
            break;
        }
        case Opcode::Loop: {
            // Zero loops without end, and a positive count is the number of passes. A negative
            // count pushes no loop entry, so its target must lie past the matching EndLoop, which
            // would pop one.
            const int count = evaluate(in.a, in.b);
            if (count < 0)
                next = in.target;  // a negative count from a variable runs the block no time
            else
                k.loops[static_cast<std::size_t>(k.depth++)] = {count == 0, count};
            break;
        }
        case Opcode::EndLoop: {
            Loop& loop = k.loops[static_cast<std::size_t>(k.depth - 1)];
            // Counted down after each pass: a count of 3 goes to 2, 1, 0 and so runs the block
            // three times before the entry is popped. The jump back must land after the Loop
            // instruction, which would push a second entry.
            if (loop.endless || --loop.left > 0)
                next = in.target;
            else
                --k.depth;
            break;
        }
        case Opcode::While:
        case Opcode::If:
            if (!holds(in))
                next = in.target;
            break;
        case Opcode::EndWhile:
        case Opcode::Jump: next = in.target; break;
        case Opcode::EndIf: break;
        }
        k.pc = next;
    }
}

} // namespace brick

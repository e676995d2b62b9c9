// Tasks and the interpreter's dispatch loop over the compiled form.
//
// A task's pc is a byte offset into its program. The statement index that
// traces and the state show comes from the task's step index (desktop), or is
// counted along (small target): after a jump it is found again by walking the
// code only when somebody asks (a traced task counts what the jump passes over
// at once), so an untraced loop costs no walk.
#include "brick/core/Internal.h"

namespace brick {
namespace core {
namespace detail {

namespace {

const uint8_t* codeOf(const State& s, const Task& k) { return s.pool + k.base; }

void releaseMotors(State& s, Ports& p, int task, bool brake)
{
    for (int i = 0; i < kMotorCount; ++i) {
        const Motor& m = s.motors[i];
        if (m.owner != task)
            continue;
        MotorState next = m.state;
        if (brake) {
            next.on = false;
            next.brake = true;
        }
        next.byTask = false;
        setMotor(s, p, i, next, -1);
    }
}

uint16_t knownStep(State& s, Task& k)
{
#ifdef BRICK_CORE_STEP_INDEX
    (void)s;
    return k.stepOf[k.pc];
#endif
    if (!k.stepKnown) {
        k.step = stepAt(s, k);
        k.stepKnown = true;
    }
    return k.step;
}

// Whether the condition of a While or If at `in` holds; the left side is evaluated first.
bool holds(State& s, Ports& p, const uint8_t* in)
{
    const int32_t left = evaluate(s, p, in[1], read16(in + 2));
    const int32_t right = evaluate(s, p, in[5], read16(in + 6));
    switch (in[4]) {
    case relation::Greater: return left > right;
    case relation::Less: return left < right;
    case relation::Equal: return left == right;
    default: return left != right;
    }
}

uint16_t countInstructions(const uint8_t* code, uint16_t from, uint16_t to)
{
    uint16_t n = 0;
    for (uint16_t pc = from; pc < to; pc = static_cast<uint16_t>(pc + instructionSize(static_cast<Opcode>(code[pc]))))
        ++n;
    return n;
}

#ifndef BRICK_CORE_STEP_INDEX
// A traced task keeps its step through a jump by counting what the jump passes over.
uint16_t stepAfterJump(const uint8_t* code, uint16_t pc, uint16_t step, uint16_t target)
{
    return target >= pc ? static_cast<uint16_t>(step + countInstructions(code, pc, target))
                        : static_cast<uint16_t>(step - countInstructions(code, target, pc));
}
#endif

} // namespace

bool execute(State& s, Ports& p, const uint8_t* in, int task, Error* refusal)
{
    const Opcode op = static_cast<Opcode>(in[0]);
    switch (op) {
    case Opcode::On: motorsOn(s, p, in[1], task); break;
    case Opcode::Off: motorsOff(s, p, in[1]); break;
    case Opcode::Forward: motorsDirection(s, p, in[1], 1); break;
    case Opcode::Backward: motorsDirection(s, p, in[1], 0); break;
    case Opcode::Toggle: motorsDirection(s, p, in[1], -1); break;
    case Opcode::Power: {
        // A literal power was checked when recorded; one from a variable or a draw is checked now.
        // A caller is told; a program has nobody to tell, so it goes on held to the range.
        const int16_t asked = evaluate(s, p, in[2], read16(in + 3));
        const Error refused = checkPower(asked);
        int16_t power = asked;
        if (refused.code != ErrorCode::None) {
            if (task < 0) {
                *refusal = refused;
                return false;
            }
            power = asked < 0 ? 0 : 7;
            Error held = noError();
            held.code = ErrorCode::PowerHeld;
            held.values[0] = asked;
            held.values[1] = power;
            reportFault(s, running_fault::Power, task, held);
        }
        motorsPower(s, p, in[1], power);
        break;
    }
    case Opcode::Tone:
    case Opcode::Sound: {
        const bool tone = op == Opcode::Tone;
        if (!queueSound(s, p, tone ? -1 : in[1], tone ? static_cast<uint16_t>(read16(in + 1)) : 0,
                        tone ? static_cast<uint16_t>(read16(in + 3)) : 0)) {
            Error full = noError();
            full.code = ErrorCode::SoundQueueFull;
            full.values[0] = kSoundQueueBound;
            if (task < 0) {
                *refusal = full;
                return false;
            }
            reportFault(s, running_fault::SoundFull, task, full);
        }
        break;
    }
    case Opcode::Set: s.variables[in[1]] = evaluate(s, p, in[2], read16(in + 3)); break;
    case Opcode::SensType:
        s.sensors[in[1]].type = in[2];
        p.sensorChanged(in[1], s.sensors[in[1]].type, s.sensors[in[1]].mode);
        break;
    case Opcode::SensMode:
        s.sensors[in[1]].mode = in[2];
        s.sensors[in[1]].slope = in[3];
        p.sensorChanged(in[1], s.sensors[in[1]].type, s.sensors[in[1]].mode);
        break;
    case Opcode::Aux: s.aux[in[1]] = read16(in + 2); break;
    default: break;  // the block and wait instructions are the interpreter's
    }
    return true;
}

uint16_t stepAt(const State& s, const Task& k)
{
#ifdef BRICK_CORE_STEP_INDEX
    (void)s;
    return k.stepOf[k.pc];
#endif
    if (k.stepKnown)
        return k.step;
    return countInstructions(codeOf(s, k), 0, k.pc);
}

bool startTask(State& s, Ports& p, int slot, int task)
{
    const PoolSize at = findProgram(s, slot, task);
    if (at >= s.poolUsed)
        return false;
    stopTask(s, p, task, true);
    Task& k = s.tasks[task];
    memset(&k, 0, sizeof(k));
    k.running = true;
    k.stepKnown = true;
    k.slot = static_cast<uint8_t>(slot);
    k.base = static_cast<PoolSize>(at + kProgramHeaderBytes);
    k.bytes = programBytes(s.pool + at);
    k.wakeAt = s.time;
#ifdef BRICK_CORE_STEP_INDEX
    const uint8_t* code = codeOf(s, k);
    uint16_t step = 0;
    for (uint16_t pc = 0; pc < k.bytes; pc = static_cast<uint16_t>(pc + instructionSize(static_cast<Opcode>(code[pc]))))
        k.stepOf[pc] = step++;
    k.stepOf[k.bytes] = step;
#endif
    runSlice(s, p, task);  // acts at once, like any immediate command
    return true;
}

void stopTask(State& s, Ports& p, int task, bool brake)
{
    Task& k = s.tasks[task];
    if (!k.running)
        return;
    k.running = false;
    releaseMotors(s, p, task, brake);
}

void stopSlot(State& s, Ports& p, int slot)
{
    for (int t = 0; t < kTaskCount; ++t)
        if (s.tasks[t].running && s.tasks[t].slot == slot)
            stopTask(s, p, t, true);
}

void emergencyStop(State& s, Ports& p)
{
    for (Task& k : s.tasks)
        k.running = false;
    motorsOff(s, p, (1u << kMotorCount) - 1);
    s.recording.active = false;
    clearSounds(s, p);
}

void runSlice(State& s, Ports& p, int t)
{
    Task& k = s.tasks[t];
    int budget = kStatementsPerUnit;
    const uint8_t* code = codeOf(s, k);
    if (k.sleeping) {
        k.sleeping = false;
        k.pc = static_cast<uint16_t>(k.pc + instructionSize(Opcode::Wait));
        ++k.step;
    }
    while (k.running) {
        if (k.pc >= k.bytes) {
            stopTask(s, p, t, false);  // ends by itself: the motors stay as they are
            return;
        }
        if (budget-- == 0) {
            k.wakeAt = s.time + 1;
            return;
        }
        const uint8_t* in = code + k.pc;
        const Opcode op = static_cast<Opcode>(in[0]);
        if (s.traced)
            p.trace(k.slot, static_cast<uint8_t>(t), knownStep(s, k), op);
        int32_t jump = -1;
        switch (op) {
        case Opcode::Wait: {
            const int16_t units = evaluate(s, p, in[1], read16(in + 2));
            if (units > 0) {
                k.sleeping = true;  // the step stays on the wait while it lasts
                k.wakeAt = s.time + static_cast<uint32_t>(units);
                return;
            }
            break;
        }
        case Opcode::Loop: {
            const int16_t count = evaluate(s, p, in[1], read16(in + 2));
            if (count < 0)
                jump = read16(in + 4);  // a negative count from a variable runs the block no time
            else
                k.loops[k.depth++].left = count;
            break;
        }
        case Opcode::EndLoop: {
            Loop& loop = k.loops[k.depth - 1];
            if (loop.left == 0 || --loop.left > 0)
                jump = read16(in + 1);
            else
                --k.depth;
            break;
        }
        case Opcode::While:
        case Opcode::If:
            if (!holds(s, p, in))
                jump = read16(in + 8);
            break;
        case Opcode::EndWhile:
        case Opcode::Jump: jump = read16(in + 1); break;
        case Opcode::EndIf: break;
        default: execute(s, p, in, t, nullptr); break;
        }
        if (jump >= 0) {
#ifndef BRICK_CORE_STEP_INDEX
            if (s.traced && k.stepKnown)
                k.step = stepAfterJump(code, k.pc, k.step, static_cast<uint16_t>(jump));
            else
                k.stepKnown = false;  // found again when asked
#endif
            k.pc = static_cast<uint16_t>(jump);
        } else {
            k.pc = static_cast<uint16_t>(k.pc + instructionSize(op));
            ++k.step;
        }
    }
}

} // namespace detail
} // namespace core
} // namespace brick

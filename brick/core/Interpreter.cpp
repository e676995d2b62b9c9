// Tasks and the interpreter's dispatch loop over the compiled form.
//
// A task's pc is a byte offset into its program; the statement index that
// traces and the state show is counted along and found again by walking the
// code after a jump, only when somebody asks, so a loop costs no walk.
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

} // namespace

uint16_t stepAt(const State& s, const Task& k)
{
    if (k.stepKnown)
        return k.step;
    const uint8_t* code = codeOf(s, k);
    uint16_t step = 0;
    for (uint16_t pc = 0; pc < k.pc; pc = static_cast<uint16_t>(pc + opcodeSize(static_cast<Opcode>(code[pc]))))
        ++step;
    return step;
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
        k.pc = static_cast<uint16_t>(k.pc + opcodeSize(Opcode::Wait));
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
        default: {
            Statement st;
            decodeInstruction(in, st);
            act(s, p, st, t);
            break;
        }
        }
        if (jump >= 0) {
            k.pc = static_cast<uint16_t>(jump);
            k.stepKnown = false;
        } else {
            k.pc = static_cast<uint16_t>(k.pc + opcodeSize(op));
            ++k.step;
        }
    }
}

} // namespace detail
} // namespace core
} // namespace brick

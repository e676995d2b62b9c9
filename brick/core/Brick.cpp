// The brick's calls: one entry for every operation of the control, the time
// step, and what the owner reads of the state.
#include "brick/core/Internal.h"

namespace brick {
namespace core {

using namespace detail;

#if defined(BRICK_CORE_SMALL) && defined(__AVR__)
// The firmware's 8 KB hold two frame buffers, the link's state and the stack beside the brick.
static_assert(sizeof(State) <= kProgramPoolBytes + 1200, "the small brick's state outgrew its share of the RAM");
#endif

namespace {

Outcome flag(bool b) { return Outcome{Outcome::Flag, static_cast<int16_t>(b ? 1 : 0), status::Ok, noError()}; }
// The value is narrowed to 16 bits, so callers must pass numbers that fit.
Outcome number(int v) { return Outcome{Outcome::Number, static_cast<int16_t>(v), status::Ok, noError()}; }
Outcome fault(uint32_t st, const Error& e) { return Outcome{Outcome::Fault, 0, st, e}; }
Outcome fault(uint32_t st, ErrorCode code, uint8_t op)
{
    Error e = noError();
    e.code = code;
    e.op = op;
    return fault(st, e);
}

// The slot is fixed here, when the recording begins; taskEnd installs into this one.
void startRecording(State& s, int task)
{
    Recording& r = s.recording;
    beginCompile(r);
    r.active = true;
    r.slot = s.slot;
    r.task = static_cast<uint8_t>(task);
}

// A statement operation: recorded while a program is, else acted on at once.
Outcome statement(State& s, Ports& p, const OpRow& row, const Arg* args)
{
    Statement st;
    const Error why = decodeValues(row, args, st);
    Recording& r = s.recording;
    if (r.active) {
        if (why.code != ErrorCode::None) {
            r.rejected = true;  // so that TaskEnd cannot keep a program with a hole in it
            return fault(status::Exception, why);
        }
        // Compiles straight into the free end of the pool, leaving room for the program's header.
        // poolUsed does not move here, so an abandoned recording takes up no space. The answer is
        // true even if the statement does not fit; taskEnd reports the overflow.
        compileStatement(r, s.pool + s.poolUsed + kProgramHeaderBytes, poolRoom(s), st);
        return flag(true);
    }
    if (why.code != ErrorCode::None)
        return fault(status::Exception, why);
    // Checked after the values, so a bad value in such an operation is reported as that and not as
    // ProgramOnly.
    if (row.placement == ProgramOnly)
        return fault(status::Unexpected, ErrorCode::ProgramOnly, row.dispId);
    // An immediate statement is encoded like one in a program and run by the same execute(), with
    // -1 in place of a task number.
    uint8_t instruction[kMaxInstructionBytes];
    encodeInstruction(st, opcodeOf(st.op), instruction);
    Error refused;
    if (!execute(s, p, instruction, -1, &refused))
        return fault(status::Exception, refused);
    return flag(true);
}

// Closes the recording and keeps the program if it is whole. The result goes out twice, as the
// return value and in the DownloadDone event; without an open recording there is only the return
// value.
Outcome taskEnd(State& s, Ports& p)
{
    Recording& r = s.recording;
    if (!r.active)
        return number(download_error::NotRecording);
    // Cleared before the outcome is known: after a failure the download has to start again with
    // TaskBegin.
    r.active = false;
    // Needed even for a program without statements, whose header alone may not fit. The sum is
    // made in 32 bits so that it cannot wrap.
    const bool room = static_cast<uint32_t>(s.poolUsed) + kProgramHeaderBytes <= kProgramPoolBytes;
    // The first reason that applies wins: a rejected statement, then lack of space, then whatever
    // finishCompile finds. finishCompile does not run on a recording that has already failed.
    int error = r.rejected ? download_error::Rejected
                : r.overflow || !room ? download_error::TooLarge : finishCompile(r);
    if (error == download_error::None) {
        // Tasks running from this slot must stop before the program is replaced under them.
        stopSlot(s, p, r.slot);
        installProgram(s, r.slot, r.task, r.steps, r.bytes);
        Event e;
        memset(&e, 0, sizeof(e));
        e.id = event::DownloadSize;
        e.values[0] = r.bytes;
        pushEvent(s, e);
    }
    // Sent on failure too, and on success after DownloadSize, so a listener knows the size by the
    // time it hears that the download is done.
    Event done;
    memset(&done, 0, sizeof(done));
    done.id = event::DownloadDone;
    done.values[0] = error;
    done.values[1] = r.task;
    pushEvent(s, done);
    return number(error);
}

Outcome dispatch(State& s, Ports& p, const OpRow& row, const Arg* args)
{
    if (row.placement != Immediate)
        return statement(s, p, row, args);

    // These operations are allowed while a program is being recorded; those in the second switch
    // are refused then.
    switch (static_cast<Op>(row.dispId)) {
    case Op::OpenLink:
    case Op::CloseLink:
        // a new download frame, or the end of the link: a download left open is abandoned
        s.recording.active = false;
        return flag(true);
    case Op::Probe37:
    case Op::Probe77:
    case Op::Probe79: return flag(true);
    case Op::BatteryLevel: return number(batteryLevel(s, p));
    case Op::EmergencyStop: emergencyStop(s, p); return flag(true);
    case Op::TaskBegin: {
        const int32_t task = args[0].number;
        // The caller ends its download on false, so no half-open one may stay behind.
        s.recording.active = false;
        // An earlier recording is already gone at this point, even if the task number turns out to
        // be invalid.
        if (task < 0 || task >= kTaskCount)
            return flag(false);
        startRecording(s, static_cast<int>(task));
        return flag(true);
    }
    case Op::TaskEnd: return taskEnd(s, p);
    default: break;
    }

    if (s.recording.active)
        return fault(status::Unexpected, ErrorCode::NotWhileRecording, row.dispId);
    const int32_t n = row.argCount ? args[0].number : 0;
    switch (static_cast<Op>(row.dispId)) {
    case Op::SelectSlot:
        if (n < 0 || n >= kSlotCount)
            return flag(false);
        s.slot = static_cast<uint8_t>(n);
        return flag(true);
    case Op::TaskStart:
        if (n < 0 || n >= kTaskCount)
            return flag(false);
        // Starts the task from the slot selected now; a later SelectSlot changes s.slot alone and
        // not the slot of a running task.
        return flag(startTask(s, p, s.slot, static_cast<int>(n)));
    case Op::TaskStop:
        if (n < 0 || n >= kTaskCount)
            return flag(false);
        stopTask(s, p, static_cast<int>(n), true);
        return flag(true);
    default: return fault(status::MemberNotFound, ErrorCode::None, row.dispId);
    }
}

} // namespace

// Zeroing comes first and leaves no task running, no recording open and the sound and event queues
// empty. The fields set afterwards are those that must not start at 0: an owner of 0, for example,
// would mean task 0 and not an immediate call.
void init(State& s, uint32_t seed)
{
    memset(&s, 0, sizeof(s));
    s.random = seed;
    s.charge = kFullCharge;
    for (Motor& m : s.motors) {
        m.state.forward = true;
        m.state.brake = true;
        m.state.power = 3;  // where the window's power field starts
        m.owner = -1;
    }
}

namespace {

Outcome unknownOperation(int32_t dispId)
{
    Error e = noError();
    e.code = ErrorCode::UnknownOperation;
    e.values[0] = dispId;
    return fault(status::MemberNotFound, e);
}

// The common path of call() and callRow(): checks the arguments, acts, then reports a changed
// tone.
Outcome callWith(State& s, Ports& p, const OpRow& row, const Arg* args, uint16_t count)
{
    const Error refused = checkArguments(row, args, count);
    if (refused.code != ErrorCode::None) {
        // a statement refused for its arguments leaves a hole in the program, as a bad value does
        if (row.placement != Immediate && s.recording.active)
            s.recording.rejected = true;
        return fault(refused.code == ErrorCode::ArgumentCount ? status::BadParamCount : status::TypeMismatch, refused);
    }
    const Outcome out = dispatch(s, p, row, args);
    // Reports a tone that the call started or silenced at once, without waiting for the next
    // step().
    updateTone(s, p);
    return out;
}

} // namespace

Outcome call(State& s, Ports& p, int32_t dispId, const Arg* args, uint16_t count)
{
    OpRow row;
    if (!findOp(dispId, row))
        return unknownOperation(dispId);
    return callWith(s, p, row, args, count);
}

// Takes the operation's index in the table in place of its dispId. A bad index is reported with
// -1, since there is no dispId to name.
Outcome callRow(State& s, Ports& p, uint8_t index, const Arg* args, uint16_t count)
{
    OpRow row;
    if (!opAt(index, row))
        return unknownOperation(-1);
    return callWith(s, p, row, args, count);
}

// One time unit. The order matters: the charge is taken for the motors as they stood before the
// unit, the ports learn the new time before any task can read a sensor, and finished sounds leave
// the queue before tasks try to add more.
void step(State& s, Ports& p)
{
    for (const Motor& m : s.motors)
        if (m.state.on) {
            // Power 3 costs 4 per unit and motor, so two such motors take 8; even power 0 costs 1.
            s.charge -= m.state.power + 1;
            if (s.charge < 0)
                s.charge = 0;
        }
    ++s.time;
    p.advance(s.time);
    advanceSounds(s, p);
    for (int t = 0; t < kTaskCount; ++t) {
        const Task& k = s.tasks[t];
        // The signed difference stays right when the time wraps: with wakeAt 0xFFFFFFFE and time 1
        // it is 3, so the task runs. Tasks go in rising order, and running is read afresh for
        // each, so one stopped by a lower task in this unit is skipped.
        if (k.running && static_cast<int32_t>(s.time - k.wakeAt) >= 0)
            runSlice(s, p, t);
    }
    updateTone(s, p);
}

// Motors that a task switched on have an owner of 0 or more and keep running.
void brakeImmediateMotors(State& s, Ports& p)
{
    for (int i = 0; i < kMotorCount; ++i)
        if (s.motors[i].state.on && s.motors[i].owner < 0)
            motorsOff(s, p, static_cast<uint8_t>(1u << i));
    updateTone(s, p);
}

void sessionEnded(State& s)
{
    // Statements from a later session must act, not land in a download nobody finishes.
    s.recording.active = false;
}

// Hands out the oldest event first. When it returns false, out is unchanged.
bool popEvent(State& s, Event& out)
{
    if (s.eventCount == 0)
        return false;
    out = s.events[s.eventHead];
    s.eventHead = static_cast<uint16_t>((s.eventHead + 1) % kEventQueueSize);
    --s.eventCount;
    return true;
}

// slot and step are written only when the result is true.
bool runningTask(const State& s, int task, uint8_t* slot, uint16_t* step)
{
    if (task < 0 || task >= kTaskCount || !s.tasks[task].running)
        return false;
    *slot = s.tasks[task].slot;
    *step = stepAt(s, s.tasks[task]);
    return true;
}

// The slot is the one the recording began with, and steps counts the statements so far. Nothing is
// written when no recording is open.
bool recordingInfo(const State& s, uint8_t* slot, uint8_t* task, uint16_t* steps)
{
    if (!s.recording.active)
        return false;
    *slot = s.recording.slot;
    *task = s.recording.task;
    *steps = s.recording.steps;
    return true;
}

} // namespace core
} // namespace brick

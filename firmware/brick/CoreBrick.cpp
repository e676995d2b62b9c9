/*
 * Translates between the link's types and the core's, in both directions. A call's wire arguments
 * become core arguments and its outcome becomes one reply, while snapshot() flattens the core's
 * state and passEvents() drains its event queue into the session. Everything works on the one
 * State and Ports held by reference, so a snapshot shows the effect of the calls made before it.
 */
#include "CoreBrick.h"

namespace fw {

namespace core = brick::core;

void CoreBrick::call(uint8_t dispId, uint8_t /*callKind*/, const WireValue* args, uint8_t count, CallReply& reply)
{
    core::Arg in[kMaxArgs];
    const uint8_t stored = count < kMaxArgs ? count : kMaxArgs;
    for (uint8_t i = 0; i < stored; ++i) {
        in[i].kind = args[i].tag;
        in[i].number = args[i].number;
        // Only the pointer is taken, so the bytes behind args must stay in place until the core
        // returns.
        in[i].text = reinterpret_cast<const char*>(args[i].text);
        in[i].length = args[i].length;
    }
    // No operation takes more than kMaxArgs: a longer call fails on its count, which the core
    // checks before it reads an argument.
    const core::Outcome o = core::call(m_s, m_ports, dispId, in, count);
    // An outcome of any other kind would leave the reply as the caller prepared it.
    switch (o.kind) {
    case core::Outcome::Flag:
        reply.result(WireValue::flag(o.value != 0));
        break;
    case core::Outcome::Number:
        reply.result(WireValue::int16(o.value));
        break;
    case core::Outcome::Fault:
        // fault() sets the length to 0, so it has to come before the text is formatted; with
        // ErrorCode::None the fault goes out with its status and no text.
        reply.fault(o.status);
        if (o.error.code != core::ErrorCode::None)
            reply.length = static_cast<uint8_t>(
                core::formatError(o.error, reinterpret_cast<char*>(reply.text), kMaxText + 1));
        break;
    }
}

void CoreBrick::brakeImmediateMotors()
{
    core::brakeImmediateMotors(m_s, m_ports);
}

void CoreBrick::sessionEnded()
{
    core::sessionEnded(m_s);
}

void CoreBrick::snapshot(StateSnapshot& s)
{
    s.time = m_s.time;
    for (int i = 0; i < kMotors; ++i) {
        const core::MotorState& m = m_s.motors[i].state;
        s.motors[i] = {m.on, m.forward, m.brake, m.byTask, m.power};
    }
    for (int i = 0; i < kSensors; ++i) {
        const core::Sensor& x = m_s.sensors[i];
        s.sensors[i] = {x.type, x.mode, x.slope, static_cast<int16_t>(core::sensorRaw(m_s, m_ports, i)),
                        static_cast<int16_t>(core::sensorValue(m_s, m_ports, i))};
    }
    for (int i = 0; i < kVariables; ++i)
        s.variables[i] = m_s.variables[i];
    for (int i = 0; i < kAux; ++i)
        s.aux[i] = m_s.aux[i];
    s.slot = m_s.slot;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Cleared first because the loop below only sets bits: programs in tasks 0 and 3 give 1 |
        // 8 = 9.
        s.present[slot] = 0;
        for (int t = 0; t < kTasks; ++t) {
            const core::ProgramInfo p = core::programInfo(m_s, slot, t);
            if (p.present)
                s.present[slot] = static_cast<uint16_t>(s.present[slot] | (1u << t));
            s.programs[slot][t] = {p.steps, p.bytes};
        }
    }
    s.runningCount = 0;
    for (int t = 0; t < kTasks; ++t) {
        // The next free entry, not entry t: it is kept only when the count advances, so running
        // tasks 1 and 4 land in entries 0 and 1. Entries from runningCount on mean nothing.
        StateSnapshot::Running& r = s.running[s.runningCount];
        if (core::runningTask(m_s, t, &r.slot, &r.step)) {
            r.task = static_cast<uint8_t>(t);
            ++s.runningCount;
        }
    }
    s.recording = core::recordingInfo(m_s, &s.recordingAt.slot, &s.recordingAt.task, &s.recordingAt.step);
    s.battery = static_cast<uint8_t>(core::batteryLevel(m_s, m_ports));
    s.sounds = static_cast<uint16_t>(core::soundCount(m_s));
}

void CoreBrick::passEvents(Session& session, uint32_t nowMs)
{
    core::Event e;
    // Popping removes the event, so one that is skipped below or that the session does not take is
    // not offered again.
    while (core::popEvent(m_s, e)) {
        WireValue v[2];
        uint8_t n = 0;
        char text[128];  // a running fault's words; cut on a character boundary if longer
        switch (e.id) {
        case core::event::DownloadDone:
            v[0] = WireValue::int16(static_cast<int16_t>(e.values[0]));
            v[1] = WireValue::int16(static_cast<int16_t>(e.values[1]));
            n = 2;
            break;
        case core::event::DownloadSize:
            v[0] = WireValue::int32(e.values[0]);
            n = 1;
            break;
        case core::event::AsyncronBrickError: {
            // At most 128 bytes, so the length fits the cast to 8 bits. The wire value points into
            // this buffer, which lasts only for this turn of the loop.
            const size_t len = core::formatRunningFault(e, text, sizeof text);
            v[0] = WireValue::int16(static_cast<int16_t>(e.values[0]));
            v[1] = WireValue::textOf(reinterpret_cast<const uint8_t*>(text), static_cast<uint8_t>(len));
            n = 2;
            break;
        }
        default:
            continue;
        }
        // Download events come once per TaskEnd; running faults may come every unit.
        session.sendEvent(e.id, v, n, e.id == core::event::AsyncronBrickError, nowMs);
    }
}

} // namespace fw

/*
 * Runs the brick's core against a clock and puts a thread-safe face on it. With a real clock a
 * thread steps the core unit by unit; with a stepped one, time moves only inside calls. A call
 * first brings the brick up to its clock, then acts on the core, then flush() hands the core's
 * events to the sink. One mutex guards core state, ports and sink; it is not recursive, so
 * callbacks made under it must not call back into the brick.
 */
#include "brick/VirtualBrick.h"

#include "brick/Program.h"
#include "brick/core/Core.h"
#include "brick/QtSoundOutput.h"
#include "common/CallRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace brick {

using dravik::CallResult;
using dravik::Op;
using dravik::Value;
namespace status = dravik::status;

// call() passes the core's status on untranslated, so both sides have to use the same numbers.
static_assert(core::status::Exception == status::Exception && core::status::MemberNotFound == status::MemberNotFound &&
              core::status::BadParamCount == status::BadParamCount && core::status::TypeMismatch == status::TypeMismatch &&
              core::status::Unexpected == status::Unexpected);

namespace {

// The core's ports on the desktop's interfaces: the world, the sound output,
// the wrapper's own 64-bit time, the motors' start stamps and the trace hook.
class DesktopPorts final : public core::Ports {
public:
    DesktopPorts(Environment& env, SoundOutput& sound, bool stamp) : m_env(env), m_sound(sound), m_stamp(stamp) {}

    int light(std::uint8_t input) override { return m_env.light(input, time); }
    bool contact(std::uint8_t input) override { return m_env.contact(input, time); }
    void motorChanged(std::uint8_t output, const core::MotorState& next) override
    {
        const MotorState state{next.on, next.forward, next.brake, next.power, next.byTask};
        // Only the change from off to on is stamped: a running motor given a new power or
        // direction keeps its first stamp.
        if (m_stamp && state.on && !m_last[output].on)
            onAtNs[output] = dravik::monotonicNs();
        m_last[output] = state;
        m_env.motorChanged(output, state, time);
    }
    void sensorChanged(std::uint8_t input, std::uint8_t type, std::uint8_t mode) override
    {
        m_env.sensorChanged(input, type, mode, time);
    }
    // The core's own time is left aside; the environment gets the 64-bit time that stepOne() has
    // just moved on.
    void advance(std::uint32_t) override { m_env.advance(time); }
    void soundStart(const core::Tone* tones, std::uint8_t count) override
    {
        std::vector<Tone> item;
        for (std::uint8_t i = 0; i < count; ++i)
            item.push_back({tones[i].frequency, tones[i].duration});
        m_sound.play(item);
    }
    void soundStop() override { m_sound.stop(); }
    void trace(std::uint8_t slot, std::uint8_t task, std::uint16_t step, core::Opcode op) override
    {
        if (hook)
            hook({time, slot, task, step, opcodeName(op)});
    }

    Units time = 0;                           // the brick's, without the core's 32-bit wrap
    std::array<std::int64_t, kMotorCount> onAtNs{};  // with stamp: when each output last turned on
    std::function<void(const TraceEvent&)> hook;

private:
    Environment& m_env;
    SoundOutput& m_sound;
    bool m_stamp;
    std::array<MotorState, kMotorCount> m_last{};
};

// An event already turned into the sink's values, held while the lock is released for delivery.
struct PendingEvent {
    int id;
    std::vector<Value> args;
};

} // namespace

// The order of the members matters: ports keeps references to the environment and the sound
// output, so `quiet` and `ownSound` are declared before it, made earlier and destroyed later.
// Options given by the caller come before these two.
struct VirtualBrick::Impl {
    explicit Impl(const BrickOptions& o)
        : options(o),
          ownSound(o.sound ? nullptr : makeSound(o.clock && o.clock->stepped())),
          ports(o.environment ? *o.environment : o.sharedEnvironment ? *o.sharedEnvironment : quiet, o.sound ? *o.sound : *ownSound,
                o.stampMotorStarts)
    {
        core::init(state, o.seed);
    }

    // Gives the silent output for stepped time, and also when no application object exists, as
    // QtSoundOutput::create() then returns nullptr.
    static std::unique_ptr<SoundOutput> makeSound(bool stepped)
    {
        // stepped time has nothing to do with the wall clock the speaker runs on
        std::unique_ptr<SoundOutput> qt = stepped ? nullptr : QtSoundOutput::create();
        return qt ? std::move(qt) : std::make_unique<SilentOutput>();
    }

    void flush(std::unique_lock<std::mutex>& lock);
    bool stepped() const { return options.clock && options.clock->stepped(); }
    // Needs the lock. The time moves first, so whatever the core reports during the step carries
    // the new unit.
    void stepOne()
    {
        ++ports.time;
        core::step(state, ports);
    }
    void catchUp();
    void catchUpWithin(Units target, std::chrono::steady_clock::duration budget);
    void run();

    BrickOptions options;
    QuietEnvironment quiet;
    std::unique_ptr<SoundOutput> ownSound;
    mutable std::mutex mutex;  // guards state, ports and sink
    DesktopPorts ports;
    core::State state;
    dravik::EventSink sink;
    RealClock ownClock;
    std::condition_variable wake;
    bool quit = false;
    Units behind = 0;           // units let go by: the brick's time is its clock's less these
    std::thread thread;
};

VirtualBrick::VirtualBrick(BrickOptions options) : m(std::make_unique<Impl>(options))
{
    // Started only once Impl is complete, as run() uses its members at once. A stepped brick has
    // no thread.
    if (!m->stepped())
        m->thread = std::thread([this] { m->run(); });
}

VirtualBrick::~VirtualBrick()
{
    if (m->thread.joinable()) {
        {
            // Set under the lock, since run() reads it there. The thread is joined before Impl,
            // which it works on, is destroyed.
            std::lock_guard lock(m->mutex);
            m->quit = true;
        }
        m->wake.notify_all();
        m->thread.join();
    }
}

// Brings the brick up to its clock, so that a call acts at the brick time it is made at.
void VirtualBrick::Impl::catchUp()
{
    // With the clock at 1000 and 50 units let go by, the brick is due at 950.
    const Units target = (options.clock ? options.clock->now() : ownClock.now()) - behind;
    if (stepped()) {  // a stepped run gets every unit, however long it takes
        while (ports.time < target)
            stepOne();
        return;
    }
    catchUpWithin(target, options.catchUpBudget);
}

// The units up to `target`, as many as fit in `budget` of real time. Each unit steps
// the environment, whose step may cost more than the unit lasts (a crowded scene, a
// slow machine): the rest are let go by, so the brick falls behind its clock and runs
// slower than it, continuously, instead of holding its lock (and the caller) ever longer.
void VirtualBrick::Impl::catchUpWithin(Units target, std::chrono::steady_clock::duration budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    while (ports.time < target) {
        stepOne();
        // Looked at after a step, so even a budget of zero moves the brick by one unit. From 100
        // towards 110 with time for three units, it stops at 103 and `behind` grows by 7; when the
        // clock shows 111, the target is 104.
        if (ports.time < target && std::chrono::steady_clock::now() >= until) {
            behind += target - ports.time;
            // Called with the lock held: a callback that called the brick from here would
            // deadlock.
            if (options.fellBehind)
                options.fellBehind(behind);
            return;
        }
    }
}

void VirtualBrick::Impl::run()
{
    std::unique_lock lock(mutex);
    while (!quit) {
        catchUp();
        flush(lock);
        // flush() may have let go of the lock, and the destructor may have asked to quit
        // meanwhile; its wake-up would be missed by the wait below.
        if (quit)
            break;
        // sleep until the next unit is due; a destructor wakes us early
        wake.wait_for(lock, std::chrono::milliseconds(kUnitMs));
    }
}

// Takes the lock held and returns with it held, but may release it in between: callers must not
// rely on state they read before. Events are converted under the lock and delivered in the order
// the core gave them.
void VirtualBrick::Impl::flush(std::unique_lock<std::mutex>& lock)
{
    std::vector<PendingEvent> events;
    core::Event e;
    // Drained even without a sink, so a sink set later does not get old events.
    while (core::popEvent(state, e)) {
        if (!sink)
            continue;
        switch (e.id) {
        case core::event::DownloadSize: events.push_back({e.id, {Value::int32(e.values[0])}}); break;
        case core::event::DownloadDone:
            events.push_back({e.id, {Value::int16(static_cast<std::int16_t>(e.values[0])), Value::int16(static_cast<std::int16_t>(e.values[1]))}});
            break;
        case core::event::AsyncronBrickError: {
            char text[512];
            const std::size_t n = core::formatRunningFault(e, text, sizeof(text));
            events.push_back({e.id, {Value::int16(static_cast<std::int16_t>(e.values[0])),
                                     Value::text(QString::fromUtf8(text, static_cast<qsizetype>(n)))}});
            break;
        }
        default: break;
        }
    }
    if (events.empty())
        return;
    // A copy, because setEventSink() may replace the sink while the lock is open.
    auto target = sink;
    lock.unlock();  // the sink may call back into the brick
    for (const auto& ev : events)
        target(ev.id, ev.args);
    lock.lock();
}

CallResult VirtualBrick::call(const dravik::OperationInfo& op, dravik::CallKind, const std::vector<Value>& args)
{
    const int dispId = op.dispId;
    // Owns the UTF-8 texts the core's arguments refer to, so it has to live until the core has
    // returned.
    const CoreArguments values(args);
    std::unique_lock lock(m->mutex);
    m->catchUp();
    // Told after catching up, so the time it gets is the one the call acts at. It runs under the
    // lock and must not call the brick.
    if (m->options.arrived)
        m->options.arrived({Arrival::Kind::Call, m->ports.time, dispId, &args});
    const std::uint8_t slotBefore = m->state.slot;
    // The row was resolved where the call came in; the core takes it as it stands.
    const int row = dravik::operationIndex(op);
    // An operation that is not a row of the table is looked up by its dispatch id instead.
    const core::Outcome out = row >= 0 ? core::callRow(m->state, m->ports, static_cast<std::uint8_t>(row), values.data(), values.count())
                                       : core::call(m->state, m->ports, dispId, values.data(), values.count());
    CallResult result;
    switch (out.kind) {
    case core::Outcome::Flag: result = CallResult::of(Value::flag(out.value != 0)); break;
    case core::Outcome::Number: result = CallResult::of(Value::int16(out.value)); break;
    case core::Outcome::Fault:
        // A fault without an error code carries its status alone, with an empty text.
        result = CallResult::fault(out.status, out.error.code == core::ErrorCode::None ? QString() : errorText(out.error));
        break;
    }
    // a download stored, or another slot selected: the keeper is told
    const bool changed = m->state.slot != slotBefore ||
                         (dispId == static_cast<int>(Op::TaskEnd) && out.kind == core::Outcome::Number && out.value == 0);
    // Result and `changed` are settled by now: while events are delivered, another call may alter
    // the state.
    m->flush(lock);
    lock.unlock();
    // Called without the lock, so the keeper may fetch storedPrograms() right here.
    if (changed && m->options.storeChanged)
        m->options.storeChanged();
    return result;
}

void VirtualBrick::brakeImmediateMotors()
{
    std::unique_lock lock(m->mutex);
    m->catchUp();
    if (m->options.arrived)
        m->options.arrived({Arrival::Kind::BrakeImmediate, m->ports.time});
    core::brakeImmediateMotors(m->state, m->ports);
    m->flush(lock);
}

void VirtualBrick::sessionEnded()
{
    // Statements from a later session must act, not land in a download nobody finishes.
    std::lock_guard lock(m->mutex);
    // No catching up here: the time given is that of the last unit stepped.
    if (m->options.arrived)
        m->options.arrived({Arrival::Kind::SessionEnded, m->ports.time});
    core::sessionEnded(m->state);
}

// Holds the lock for the whole action, so no unit runs meanwhile. The action must be short and
// must not call the brick's locking methods.
void VirtualBrick::betweenUnits(const std::function<void(Units)>& action)
{
    std::unique_lock lock(m->mutex);
    action(m->ports.time);
}

void VirtualBrick::setEventSink(dravik::EventSink sink)
{
    std::lock_guard lock(m->mutex);
    m->sink = std::move(sink);
}

void VirtualBrick::setTraceHook(std::function<void(const TraceEvent&)> hook)
{
    std::lock_guard lock(m->mutex);
    // Read before the hook is moved from, as its state afterwards is unspecified. An empty hook
    // turns tracing off in the core.
    m->state.traced = static_cast<bool>(hook);
    m->ports.hook = std::move(hook);
}

// Does nothing on a brick with a running clock. The units come on top of the clock's: from 0,
// advance(5) leaves the brick at 5, and catching up then steps nothing until the clock passes 5.
void VirtualBrick::advance(int units)
{
    if (!m->stepped())
        return;
    std::unique_lock lock(m->mutex);
    m->catchUp();
    for (int i = 0; i < units; ++i)
        m->stepOne();
    m->flush(lock);
}

StoredPrograms VirtualBrick::storedPrograms() const
{
    std::lock_guard lock(m->mutex);
    StoredPrograms store;
    store.slot = m->state.slot;
    core::Statement statements[kMaxStatements];
    for (int sl = 0; sl < kSlotCount; ++sl)
        for (int t = 0; t < kTaskCount; ++t) {
            std::uint16_t count = 0;
            // Places without a program are left out; the loops give the order by slot, then task.
            if (!core::programStatements(m->state, sl, t, statements, kMaxStatements, &count))
                continue;
            StoredTask task{sl, t, {}};
            for (std::uint16_t i = 0; i < count; ++i)
                task.statements.push_back(fromCore(statements[i]));
            store.tasks.push_back(std::move(task));
        }
    return store;
}

dravik::Result<> VirtualBrick::restorePrograms(const StoredPrograms& store)
{
    // Checked before anything is cleared, so a refused store leaves the brick's programs as they
    // were.
    if (dravik::Result<> checked = checkStore(store); !checked.ok())
        return checked;
    std::unique_lock lock(m->mutex);
    m->catchUp();
    // Everything stored goes first, so tasks the store does not name are gone afterwards.
    // storeChanged is not called for a restore.
    core::clearPrograms(m->state, m->ports);
    for (const StoredTask& t : store.tasks) {
        std::vector<core::Statement> statements;
        for (const Statement& st : t.statements)
            statements.push_back(toCore(st));
        core::addProgram(m->state, t.slot, t.task, statements.data(), static_cast<std::uint16_t>(statements.size()));
    }
    core::selectSlot(m->state, store.slot);
    m->flush(lock);
    return dravik::success();
}

// Copies everything under one lock, so the parts fit together. It does not catch up: the time is
// that of the last unit stepped, and the sensors are read through the ports at that time.
BrickSnapshot VirtualBrick::snapshot() const
{
    std::lock_guard lock(m->mutex);
    core::State& st = m->state;
    BrickSnapshot s;
    s.time = m->ports.time;
    s.behind = m->behind;
    for (int i = 0; i < kMotorCount; ++i) {
        const core::MotorState& mo = st.motors[i].state;
        s.motors[static_cast<std::size_t>(i)] = {mo.on, mo.forward, mo.brake, mo.power, mo.byTask};
    }
    // Left empty without stamping, so a reader can tell "not measured" from a stamp of 0.
    if (m->options.stampMotorStarts)
        s.motorOnAtNs = m->ports.onAtNs;
    for (int i = 0; i < kSensorCount; ++i) {
        const core::Sensor& in = st.sensors[i];
        s.sensors[static_cast<std::size_t>(i)] = {in.type, in.mode, in.slope, core::sensorRaw(st, m->ports, i),
                                                  core::sensorValue(st, m->ports, i)};
    }
    std::copy(std::begin(st.variables), std::end(st.variables), s.variables.begin());
    s.slot = st.slot;
    s.soundDeviceMissing = (m->options.sound ? *m->options.sound : *m->ownSound).deviceMissing();
    for (int sl = 0; sl < kSlotCount; ++sl)
        for (int t = 0; t < kTaskCount; ++t) {
            const core::ProgramInfo p = core::programInfo(st, sl, t);
            if (p.present)
                s.programs[static_cast<std::size_t>(sl)].push_back({t, p.steps, p.bytes});
        }
    for (int t = 0; t < kTaskCount; ++t) {
        std::uint8_t slot = 0;
        std::uint16_t step = 0;
        // Only running tasks get an entry, so the list's index is not the task number; the entry
        // names it.
        if (core::runningTask(st, t, &slot, &step))
            s.running.push_back({slot, t, step});
    }
    s.battery = core::batteryLevel(st, m->ports);
    s.charge = st.charge;
    s.sounds = core::soundCount(st);
    s.tone = core::soundingFrequency(st);
    std::uint8_t recSlot = 0, recTask = 0;
    std::uint16_t recSteps = 0;
    // Stays empty unless a download is being recorded.
    if (core::recordingInfo(st, &recSlot, &recTask, &recSteps))
        s.recording = RunningTask{recSlot, recTask, recSteps};
    std::copy(std::begin(st.aux), std::end(st.aux), s.aux.begin());
    return s;
}

QByteArray VirtualBrick::stateJson() const
{
    // The JSON is built from this copy, so the brick's lock is not held meanwhile.
    const BrickSnapshot s = snapshot();
    QJsonObject o;
    o["time"] = static_cast<qint64>(s.time);
    QJsonArray motors;
    for (std::size_t i = 0; i < s.motors.size(); ++i) {
        const auto& mo = s.motors[i];
        QJsonObject motor{{"on", mo.on}, {"forward", mo.forward}, {"power", mo.power}, {"task", mo.byTask}, {"brake", mo.brake}};
        if (s.motorOnAtNs)
            motor["onAtNs"] = static_cast<qint64>((*s.motorOnAtNs)[i]);
        motors.append(motor);
    }
    o["motors"] = motors;
    QJsonArray sensors;
    for (const auto& se : s.sensors)
        sensors.append(QJsonObject{{"type", se.type}, {"mode", se.mode}, {"slope", se.slope}, {"raw", se.raw}, {"value", se.value}});
    o["sensors"] = sensors;
    QJsonArray vars;
    for (auto v : s.variables)
        vars.append(v);
    o["variables"] = vars;
    o["slot"] = s.slot;
    QJsonArray programs;
    // The place in the outer array is the slot number, so a slot without programs still gives an
    // empty array.
    for (const auto& slot : s.programs) {
        QJsonArray tasks;
        for (const auto& p : slot)
            tasks.append(QJsonObject{{"task", p.task}, {"steps", p.steps}, {"bytes", p.bytes}});
        programs.append(tasks);
    }
    o["programs"] = programs;
    QJsonArray running;
    for (const auto& r : s.running)
        running.append(QJsonObject{{"slot", r.slot}, {"task", r.task}, {"step", r.step}});
    o["running"] = running;
    o["battery"] = s.battery;
    o["sounds"] = s.sounds;
    // The key is there in either case, null while nothing is recorded.
    o["recording"] = s.recording ? QJsonValue(QJsonObject{{"slot", s.recording->slot}, {"task", s.recording->task}, {"steps", s.recording->step}})
                                 : QJsonValue(QJsonValue::Null);
    QJsonArray aux;
    for (auto v : s.aux)
        aux.append(v);
    o["aux"] = aux;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace brick

#include "brick/VirtualBrick.h"

#include "brick/Machine.h"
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

struct VirtualBrick::Impl {
    explicit Impl(const BrickOptions& o)
        : options(o),
          ownSound(o.sound ? nullptr : makeSound(o.clock && o.clock->stepped())),
          machine(o.environment ? *o.environment : o.sharedEnvironment ? *o.sharedEnvironment : quiet, o.sound ? *o.sound : *ownSound, o.seed)
    {
        machine.stampStarts = o.stampMotorStarts;
    }

    static std::unique_ptr<SoundOutput> makeSound(bool stepped)
    {
        // stepped time has nothing to do with the wall clock the speaker runs on
        std::unique_ptr<SoundOutput> qt = stepped ? nullptr : QtSoundOutput::createIfDevice();
        return qt ? std::move(qt) : std::make_unique<SilentOutput>();
    }

    CallResult dispatch(const dravik::OperationInfo& info, const std::vector<Value>& args);
    CallResult statement(const dravik::OperationInfo& info, const std::vector<Value>& args);
    CallResult taskEnd();
    void flush(std::unique_lock<std::mutex>& lock);
    bool stepped() const { return options.clock && options.clock->stepped(); }
    void catchUp();
    void catchUpWithin(Units target, std::chrono::steady_clock::duration budget);
    void run();

    BrickOptions options;
    QuietEnvironment quiet;
    std::unique_ptr<SoundOutput> ownSound;
    mutable std::mutex mutex;  // guards machine and sink
    Machine machine;
    dravik::EventSink sink;
    RealClock ownClock;
    std::condition_variable wake;
    bool quit = false;
    bool storeChanged = false;  // since the last call's end: tell options.storeChanged
    Units behind = 0;           // units let go by: the brick's time is its clock's less these
    std::thread thread;
};

namespace {

QString opName(const dravik::OperationInfo& info) { return QString::fromLatin1(info.name); }

std::int16_t number(const Value& v) { return static_cast<std::int16_t>(v.toInt()); }

} // namespace

VirtualBrick::VirtualBrick(BrickOptions options) : m(std::make_unique<Impl>(options))
{
    if (!m->stepped())
        m->thread = std::thread([this] { m->run(); });
}

VirtualBrick::~VirtualBrick()
{
    if (m->thread.joinable()) {
        {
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
    const Units target = (options.clock ? options.clock->now() : ownClock.now()) - behind;
    if (stepped()) {  // a stepped run gets every unit, however long it takes
        while (machine.time < target)
            machine.step();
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
    while (machine.time < target) {
        machine.step();
        if (machine.time < target && std::chrono::steady_clock::now() >= until) {
            behind += target - machine.time;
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
        if (quit)
            break;
        // sleep until the next unit is due; a destructor wakes us early
        wake.wait_for(lock, std::chrono::milliseconds(kUnitMs));
    }
}

void VirtualBrick::Impl::flush(std::unique_lock<std::mutex>& lock)
{
    if (machine.events.empty() || !sink) {
        machine.events.clear();
        return;
    }
    auto events = std::move(machine.events);
    machine.events.clear();
    auto target = sink;
    lock.unlock();  // the sink may call back into the brick
    for (const auto& e : events)
        target(e.id, e.args);
    lock.lock();
}

CallResult VirtualBrick::call(int dispId, dravik::CallKind, const std::vector<Value>& args)
{
    const auto* info = dravik::findOperation(dispId);
    if (!info)
        return CallResult::fault(status::MemberNotFound, QStringLiteral("Der Baustein kennt die Operation %1 nicht.").arg(dispId));
    std::unique_lock lock(m->mutex);
    m->catchUp();
    if (m->options.arrived)
        m->options.arrived({Arrival::Kind::Call, m->machine.time, dispId, &args});
    CallResult result;
    if (auto refused = dravik::checkArguments(*info, args)) {
        // a statement refused for its arguments leaves a hole in the program, as a bad value does
        if (info->statement() && m->machine.recording)
            m->machine.recording->rejected = true;
        result = std::move(*refused);
    } else {
        result = m->dispatch(*info, args);
    }
    m->flush(lock);
    const bool changed = std::exchange(m->storeChanged, false);
    lock.unlock();
    if (changed && m->options.storeChanged)
        m->options.storeChanged();
    return result;
}

CallResult VirtualBrick::Impl::statement(const dravik::OperationInfo& info, const std::vector<Value>& args)
{
    Statement st{info.op};
    const std::optional<QString> why = decodeStatement(info, args, st);
    if (machine.recording) {
        auto& rec = *machine.recording;
        if (why) {
            rec.rejected = true;  // so that TaskEnd cannot keep a program with a hole in it
            return CallResult::fault(status::Exception, *why);
        }
        if (rec.statements.size() >= static_cast<std::size_t>(kMaxStatements))
            rec.overflow = true;  // keep memory bounded; TaskEnd reports it
        else
            rec.statements.push_back(st);
        return CallResult::of(Value::flag(true));
    }
    if (why)
        return CallResult::fault(status::Exception, *why);
    if (info.programOnly())
        return CallResult::fault(status::Unexpected,
                                 QStringLiteral("%1 gilt nur in einem Programm, zwischen TaskBegin und TaskEnd.").arg(opName(info)));
    if (auto refused = machine.execute(st))
        return CallResult::fault(status::Exception, *refused);
    return CallResult::of(Value::flag(true));
}

CallResult VirtualBrick::Impl::taskEnd()
{
    if (!machine.recording)
        return CallResult::of(Value::int16(download_error::NotRecording));
    const Machine::Recording rec = std::move(*machine.recording);
    machine.recording.reset();
    int error = rec.rejected ? download_error::Rejected : rec.overflow ? download_error::TooLarge : download_error::None;
    std::shared_ptr<const Program> program;
    if (!error) {
        auto compiled = compile(rec.statements);
        if (auto* e = std::get_if<int>(&compiled))
            error = *e;
        else
            program = std::make_shared<const Program>(std::move(std::get<Program>(compiled)));
    }
    if (program) {
        storeChanged = true;
        machine.stopSlot(rec.slot);
        machine.programs[static_cast<std::size_t>(rec.slot)][static_cast<std::size_t>(rec.task)] = program;
        machine.events.push_back({dravik::event::DownloadSize, {Value::int32(program->bytes)}});
    }
    machine.events.push_back({dravik::event::DownloadDone,
                              {Value::int16(static_cast<std::int16_t>(error)), Value::int16(static_cast<std::int16_t>(rec.task))}});
    return CallResult::of(Value::int16(static_cast<std::int16_t>(error)));
}

CallResult VirtualBrick::Impl::dispatch(const dravik::OperationInfo& info, const std::vector<Value>& args)
{
    if (info.statement())
        return statement(info, args);

    const auto yes = CallResult::of(Value::flag(true));
    const auto no = CallResult::of(Value::flag(false));
    switch (info.op) {
    case Op::OpenLink:
    case Op::CloseLink:
        // a new download frame, or the end of the link: a download left open is abandoned
        machine.recording.reset();
        return yes;
    case Op::Probe37:
    case Op::Probe77:
    case Op::Probe79: return yes;
    case Op::BatteryLevel: return CallResult::of(Value::int16(static_cast<std::int16_t>(machine.batteryLevel())));
    case Op::EmergencyStop: machine.emergencyStop(); return yes;
    case Op::TaskBegin: {
        const int task = number(args[0]);
        // The caller ends its download on false, so no half-open one may stay behind.
        machine.recording.reset();
        if (task < 0 || task >= kTaskCount)
            return no;
        machine.recording = Machine::Recording{machine.slot, task, {}};
        return yes;
    }
    case Op::TaskEnd: return taskEnd();
    default: break;
    }

    if (machine.recording)
        return CallResult::fault(status::Unexpected,
                                 QStringLiteral("%1 ist während der Aufzeichnung eines Programms nicht erlaubt.").arg(opName(info)));
    switch (info.op) {
    case Op::SelectSlot: {
        const int s = number(args[0]);
        if (s < 0 || s >= kSlotCount)
            return no;
        storeChanged = storeChanged || s != machine.slot;
        machine.slot = s;
        return yes;
    }
    case Op::TaskStart: {
        const int task = number(args[0]);
        if (task < 0 || task >= kTaskCount)
            return no;
        return CallResult::of(Value::flag(machine.startTask(machine.slot, task)));
    }
    case Op::TaskStop: {
        const int task = number(args[0]);
        if (task < 0 || task >= kTaskCount)
            return no;
        machine.stopTask(task, true);
        return yes;
    }
    default: return CallResult::fault(status::MemberNotFound);
    }
}

void VirtualBrick::brakeImmediateMotors()
{
    std::unique_lock lock(m->mutex);
    m->catchUp();
    if (m->options.arrived)
        m->options.arrived({Arrival::Kind::BrakeImmediate, m->machine.time});
    m->machine.brakeImmediateMotors();
    m->flush(lock);
}

void VirtualBrick::sessionEnded()
{
    // Statements from a later session must act, not land in a download nobody finishes.
    std::lock_guard lock(m->mutex);
    if (m->options.arrived)
        m->options.arrived({Arrival::Kind::SessionEnded, m->machine.time});
    m->machine.recording.reset();
}

void VirtualBrick::betweenUnits(const std::function<void(Units)>& action)
{
    std::unique_lock lock(m->mutex);
    action(m->machine.time);
}

void VirtualBrick::setEventSink(dravik::EventSink sink)
{
    std::lock_guard lock(m->mutex);
    m->sink = std::move(sink);
}

void VirtualBrick::setTraceHook(std::function<void(const TraceEvent&)> hook)
{
    std::lock_guard lock(m->mutex);
    m->machine.trace = std::move(hook);
}

void VirtualBrick::advance(int units)
{
    if (!m->stepped())
        return;
    std::unique_lock lock(m->mutex);
    m->catchUp();
    for (int i = 0; i < units; ++i)
        m->machine.step();
    m->flush(lock);
}

StoredPrograms VirtualBrick::storedPrograms() const
{
    std::lock_guard lock(m->mutex);
    StoredPrograms store;
    store.slot = m->machine.slot;
    for (int sl = 0; sl < kSlotCount; ++sl)
        for (int t = 0; t < kTaskCount; ++t)
            if (const auto& p = m->machine.programs[static_cast<std::size_t>(sl)][static_cast<std::size_t>(t)])
                store.tasks.push_back({sl, t, p->source});
    return store;
}

std::optional<QString> VirtualBrick::restorePrograms(const StoredPrograms& store)
{
    if (auto why = checkStore(store))
        return why;
    decltype(Machine::programs) programs{};
    for (const StoredTask& t : store.tasks)
        programs[static_cast<std::size_t>(t.slot)][static_cast<std::size_t>(t.task)] =
            std::make_shared<const Program>(std::get<Program>(compile(t.statements)));
    std::unique_lock lock(m->mutex);
    m->catchUp();
    for (int sl = 0; sl < kSlotCount; ++sl)
        m->machine.stopSlot(sl);
    m->machine.recording.reset();
    m->machine.programs = std::move(programs);
    m->machine.slot = store.slot;
    m->flush(lock);
    return std::nullopt;
}

BrickSnapshot VirtualBrick::snapshot() const
{
    std::lock_guard lock(m->mutex);
    Machine& mc = m->machine;
    BrickSnapshot s;
    s.time = mc.time;
    s.behind = m->behind;
    for (int i = 0; i < kMotorCount; ++i)
        s.motors[static_cast<std::size_t>(i)] = mc.motors[static_cast<std::size_t>(i)].state;
    if (mc.stampStarts) {
        s.motorOnAtNs.emplace();
        for (int i = 0; i < kMotorCount; ++i)
            (*s.motorOnAtNs)[static_cast<std::size_t>(i)] = mc.motors[static_cast<std::size_t>(i)].onAtNs;
    }
    for (int i = 0; i < kSensorCount; ++i) {
        const auto& in = mc.sensors[static_cast<std::size_t>(i)];
        s.sensors[static_cast<std::size_t>(i)] = {in.type, in.mode, in.slope, mc.sensorRaw(i), mc.sensorValue(i)};
    }
    s.variables = mc.variables;
    s.slot = mc.slot;
    for (int sl = 0; sl < kSlotCount; ++sl)
        for (int t = 0; t < kTaskCount; ++t)
            if (const auto& p = mc.programs[static_cast<std::size_t>(sl)][static_cast<std::size_t>(t)])
                s.programs[static_cast<std::size_t>(sl)].push_back({t, static_cast<int>(p->code.size()), p->bytes});
    for (int t = 0; t < kTaskCount; ++t) {
        const auto& k = mc.tasks[static_cast<std::size_t>(t)];
        if (k.running)
            s.running.push_back({k.slot, t, k.pc});
    }
    s.battery = mc.batteryLevel();
    s.charge = mc.charge;
    s.sounds = static_cast<int>(mc.soundQueue.size());
    s.tone = mc.soundingFrequency();
    if (mc.recording)
        s.recording = RunningTask{mc.recording->slot, mc.recording->task, static_cast<int>(mc.recording->statements.size())};
    s.aux = mc.aux;
    return s;
}

QByteArray VirtualBrick::stateJson() const
{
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
    o["recording"] = s.recording ? QJsonValue(QJsonObject{{"slot", s.recording->slot}, {"task", s.recording->task}, {"steps", s.recording->step}})
                                 : QJsonValue(QJsonValue::Null);
    QJsonArray aux;
    for (auto v : s.aux)
        aux.append(v);
    o["aux"] = aux;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace brick

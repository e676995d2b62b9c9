/*
 * Turns typed C++ calls into invocations of the control by dispatch ID, and the control's events
 * back into typed callbacks. An outgoing call packs its arguments into variants in parameter
 * order, goes through flagCall or numberCall to the inherited invoke, and returns the result as a
 * bool or a 16-bit number. The link settings take the inherited enum property calls instead. An
 * event enters at eventFired, which unpacks its arguments by position and calls the matching
 * std::function member if one is set.
 */
#include "wrapper/SPIRITLib_TLB.h"

using dravik::CallKind;
using ole::Variant;

// A const at namespace scope is local to its file by default; the extern declarations in the
// header give these three external linkage, so that include has to stay.
const ole::Guid CLASS_Spirit = spirit::kClassId;
const ole::Guid IID__DSpirit = spirit::kDispatchIid;
const ole::Guid DIID__DSpiritEvents = spirit::kEventsIid;

namespace {
// A wider argument has already been narrowed at the wrapper method's own parameter: 40000 arrives
// here as -25536.
Variant n(std::int16_t v) { return Variant::int16(v); }
Variant m(const QString& motors) { return Variant::text(motors); }
} // namespace

TSpirit::TSpirit(QWidget* parent) : ole::TOleControl(CLASS_Spirit, parent) {}

ole::Guid TSpirit::dispatchInterfaceId() const { return IID__DSpirit; }

// A failed call throws out of invoke, so false is read from a returned value and never stands for
// a failed invocation.
bool TSpirit::flagCall(int dispId, std::vector<Variant> args)
{
    // Operations without arguments ask for a result: method or property get.
    const CallKind kind = args.empty() ? CallKind::MethodOrGet : CallKind::Method;
    // args is given away here, so kind has to be settled before: a moved-from vector may read as
    // empty, which would turn TaskStart with its one argument into MethodOrGet.
    return invoke(dispId, kind, std::move(args)).toFlag();
}

// Keeps the low 16 bits of the result: 65537 would come back as 1.
std::int16_t TSpirit::numberCall(int dispId)
{
    return static_cast<std::int16_t>(invoke(dispId, CallKind::MethodOrGet, {}).toInt());
}

bool TSpirit::OpenLink() { return flagCall(SpiritDispId::OpenLink); }
bool TSpirit::CloseLink() { return flagCall(SpiritDispId::CloseLink); }
bool TSpirit::Probe37() { return flagCall(SpiritDispId::Probe37); }
bool TSpirit::Probe77() { return flagCall(SpiritDispId::Probe77); }
bool TSpirit::Probe79() { return flagCall(SpiritDispId::Probe79); }
bool TSpirit::EmergencyStop() { return flagCall(SpiritDispId::EmergencyStop); }
// TaskEnd answers with a code, not a flag: the core's tests expect 0 for a stored download, so it
// must not be read like the bool methods.
std::int16_t TSpirit::TaskEnd() { return numberCall(SpiritDispId::TaskEnd); }
std::int16_t TSpirit::BatteryLevel() { return numberCall(SpiritDispId::BatteryLevel); }
bool TSpirit::TaskStart(std::int16_t task) { return flagCall(SpiritDispId::TaskStart, {n(task)}); }
bool TSpirit::TaskStop(std::int16_t task) { return flagCall(SpiritDispId::TaskStop, {n(task)}); }
bool TSpirit::TaskBegin(std::int16_t task) { return flagCall(SpiritDispId::TaskBegin, {n(task)}); }
bool TSpirit::SelectSlot(std::int16_t slot) { return flagCall(SpiritDispId::SelectSlot, {n(slot)}); }
// A motor list is text with one digit per output, such as "21" for outputs 1 and 2. It is passed
// on as given, with no check here.
bool TSpirit::MotorsOn(const QString& motorList) { return flagCall(SpiritDispId::MotorsOn, {m(motorList)}); }
bool TSpirit::MotorsOff(const QString& motorList) { return flagCall(SpiritDispId::MotorsOff, {m(motorList)}); }
bool TSpirit::MotorsForward(const QString& motorList) { return flagCall(SpiritDispId::MotorsForward, {m(motorList)}); }
bool TSpirit::MotorsBackward(const QString& motorList) { return flagCall(SpiritDispId::MotorsBackward, {m(motorList)}); }
bool TSpirit::MotorsToggle(const QString& motorList) { return flagCall(SpiritDispId::MotorsToggle, {m(motorList)}); }
bool TSpirit::MotorsPower(const QString& motorList, std::int16_t source, std::int16_t value)
{
    // The control sees positions, not names. Swapping source and value would still compile, as
    // both are 16-bit numbers.
    return flagCall(SpiritDispId::MotorsPower, {m(motorList), n(source), n(value)});
}
bool TSpirit::SoundTone(std::int16_t frequency, std::int16_t duration)
{
    return flagCall(SpiritDispId::SoundTone, {n(frequency), n(duration)});
}
bool TSpirit::SoundSystem(std::int16_t sound) { return flagCall(SpiritDispId::SoundSystem, {n(sound)}); }
bool TSpirit::VariableSet(std::int16_t variable, std::int16_t source, std::int16_t value)
{
    return flagCall(SpiritDispId::VariableSet, {n(variable), n(source), n(value)});
}
bool TSpirit::Command32(std::int16_t first, std::int16_t second) { return flagCall(SpiritDispId::Command32, {n(first), n(second)}); }
bool TSpirit::SensorType(std::int16_t sensor, std::int16_t type) { return flagCall(SpiritDispId::SensorType, {n(sensor), n(type)}); }
bool TSpirit::SensorMode(std::int16_t sensor, std::int16_t mode, std::int16_t slope)
{
    return flagCall(SpiritDispId::SensorMode, {n(sensor), n(mode), n(slope)});
}
// The wrapper keeps no record of open blocks; only the order of the calls ties these to the
// IfBegin, LoopBegin or WhileBegin before them.
bool TSpirit::IfElse() { return flagCall(SpiritDispId::IfElse); }
bool TSpirit::IfEnd() { return flagCall(SpiritDispId::IfEnd); }
bool TSpirit::LoopEnd() { return flagCall(SpiritDispId::LoopEnd); }
bool TSpirit::WhileEnd() { return flagCall(SpiritDispId::WhileEnd); }
bool TSpirit::IfBegin(std::int16_t source1, std::int16_t value1, std::int16_t relation, std::int16_t source2, std::int16_t value2)
{
    // Two source and value pairs around a relation: 0, 1, 2, 2, 0 asks whether variable 1 equals
    // the constant 0.
    return flagCall(SpiritDispId::IfBegin, {n(source1), n(value1), n(relation), n(source2), n(value2)});
}
bool TSpirit::WhileBegin(std::int16_t source1, std::int16_t value1, std::int16_t relation, std::int16_t source2, std::int16_t value2)
{
    return flagCall(SpiritDispId::WhileBegin, {n(source1), n(value1), n(relation), n(source2), n(value2)});
}
bool TSpirit::WaitFor(std::int16_t source, std::int16_t value) { return flagCall(SpiritDispId::WaitFor, {n(source), n(value)}); }
bool TSpirit::LoopBegin(std::int16_t source, std::int16_t count) { return flagCall(SpiritDispId::LoopBegin, {n(source), n(count)}); }

ole::TOleEnum TSpirit::ComPortNo() { return getEnumProperty(SpiritDispId::ComPortNo); }
void TSpirit::SetComPortNo(ole::TOleEnum value) { setEnumProperty(SpiritDispId::ComPortNo, value); }
ole::TOleEnum TSpirit::LinkType() { return getEnumProperty(SpiritDispId::LinkType); }
void TSpirit::SetLinkType(ole::TOleEnum value) { setEnumProperty(SpiritDispId::LinkType, value); }
ole::TOleEnum TSpirit::PBrick() { return getEnumProperty(SpiritDispId::PBrick); }
void TSpirit::SetPBrick(ole::TOleEnum value) { setEnumProperty(SpiritDispId::PBrick, value); }

void TSpirit::eventFired(int eventId, const std::vector<Variant>& args)
{
    // An argument the event did not bring reads as 0, so a short list never indexes past its end.
    auto i16 = [&](std::size_t i) { return static_cast<std::int16_t>(i < args.size() ? args[i].toInt() : 0); };
    auto i32 = [&](std::size_t i) { return i < args.size() ? args[i].toInt() : 0; };
    switch (eventId) {
    case SpiritDispId::OnInputChange:
        if (OnInputChange) OnInputChange(this, i16(0), i16(1));
        break;
    case SpiritDispId::OnVariableChange:
        if (OnVariableChange) OnVariableChange(this, i16(0), i16(1));
        break;
    case SpiritDispId::OnRetransmitInfo:
        if (OnRetransmitInfo) OnRetransmitInfo(this, i16(0));
        break;
    case SpiritDispId::OnDownloadDone:
        if (OnDownloadDone) OnDownloadDone(this, i16(0), i16(1));
        break;
    case SpiritDispId::OnDownloadTime:
        if (OnDownloadTime) OnDownloadTime(this, i32(0));
        break;
    case SpiritDispId::OnAsyncronBrickError:
        if (OnAsyncronBrickError) {
            // The callback takes a non-const reference while args is const, so it gets a local
            // copy; what it writes there is dropped on return.
            QString description = args.size() > 1 ? args[1].toText() : QString();
            OnAsyncronBrickError(this, i16(0), description);
        }
        break;
    case SpiritDispId::OnDownloadSize:
        if (OnDownloadSize) OnDownloadSize(this, i32(0));
        break;
    case SpiritDispId::OnDownloadTimeAndSize:
        if (OnDownloadTimeAndSize) OnDownloadTimeAndSize(this, i32(0), i32(1));
        break;
    // An alias with the same value as OnDownloadStatus, so a second case under that name would not
    // compile.
    case SpiritDispId::OndownloadStatus:
        if (OndownloadStatus) OndownloadStatus(this, i32(0), i32(1), i16(2));
        break;
    default:
        break;  // an event this wrapper does not know: nothing handles it
    }
}

#include "brick/VirtualBrick.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>

namespace brick {

using dravik::CallResult;
using dravik::Value;
using dravik::ValueKind;
namespace status = dravik::status;

struct VirtualBrick::Impl {
    BrickOptions options;
    mutable std::mutex mutex;
    Units time = 0;
};

VirtualBrick::VirtualBrick(BrickOptions options) : m(std::make_unique<Impl>())
{
    m->options = options;
}

VirtualBrick::~VirtualBrick() = default;

CallResult VirtualBrick::call(int dispId, dravik::CallKind, const std::vector<Value>& args)
{
    const auto* info = dravik::findOperation(dispId);
    if (!info)
        return CallResult::fault(status::MemberNotFound, QStringLiteral("Unbekannte Operation %1.").arg(dispId));
    if (static_cast<int>(args.size()) != info->argCount())
        return CallResult::fault(status::BadParamCount);
    for (int i = 0; i < info->argCount(); ++i) {
        const auto want = info->args[i] == 'M' ? ValueKind::Text : ValueKind::Int16;
        if (args[static_cast<std::size_t>(i)].kind() != want)
            return CallResult::fault(status::TypeMismatch);
    }
    if (info->op == dravik::Op::BatteryLevel)
        return CallResult::of(Value::int16(5));
    if (info->result == dravik::ResultKind::Number)
        return CallResult::of(Value::int16(0));
    return CallResult::of(Value::flag(true));
}

QByteArray VirtualBrick::stateJson() const
{
    QJsonObject o;
    o["time"] = static_cast<qint64>(m->time);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void VirtualBrick::brakeImmediateMotors() {}
void VirtualBrick::setEventSink(dravik::EventSink) {}
void VirtualBrick::advance(int units)
{
    std::lock_guard lock(m->mutex);
    if (units > 0)
        m->time += units;
}
BrickSnapshot VirtualBrick::snapshot() const
{
    std::lock_guard lock(m->mutex);
    BrickSnapshot s;
    s.time = m->time;
    return s;
}
void VirtualBrick::setTraceHook(std::function<void(const TraceEvent&)>) {}

} // namespace brick

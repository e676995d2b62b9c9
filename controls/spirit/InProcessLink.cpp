#include "InProcessLink.h"

namespace spirit {

using dravik::CallKind;
using dravik::CallResult;
using dravik::Op;
using dravik::Value;

InProcessLink::InProcessLink(std::unique_ptr<dravik::BrickCalls> brick)
    : m_brick(std::move(brick)), m_host(dynamic_cast<dravik::BrickHost*>(m_brick.get()))
{
}

InProcessLink::~InProcessLink()
{
    if (m_open && m_host)
        m_host->brakeImmediateMotors();
}

CallResult InProcessLink::open()
{
    CallResult r = m_brick->call(int(Op::OpenLink), CallKind::MethodOrGet, {});
    if (r.ok() && r.value.toFlag())
        m_open = true;
    return r;
}

CallResult InProcessLink::call(int dispId, CallKind kind, const std::vector<Value>& args)
{
    const auto* info = dravik::findOperation(dispId);
    if (!info)
        return m_brick->call(dispId, kind, args);

    switch (info->op) {
    case Op::OpenLink:
        return open();
    case Op::EmergencyStop:
        if (!m_open)
            open();  // stops the vehicle whether or not the link could be opened
        return m_brick->call(dispId, kind, args);
    case Op::CloseLink: {
        if (!m_open)
            return CallResult::of(Value::flag(false));
        CallResult r = m_brick->call(dispId, kind, args);
        if (r.ok()) {
            m_open = false;
            if (m_host)
                m_host->brakeImmediateMotors();
        }
        return r;
    }
    default:
        break;
    }
    if (m_open)
        return m_brick->call(dispId, kind, args);
    if (info->result == dravik::ResultKind::Flag)
        return CallResult::of(Value::flag(false));
    return CallResult::fault(dravik::status::Exception,
                             QStringLiteral("%1: die Verbindung zum Baustein ist nicht geöffnet (zuerst OpenLink).")
                                 .arg(QLatin1String(info->name)));
}

} // namespace spirit

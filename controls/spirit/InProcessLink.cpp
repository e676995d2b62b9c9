/*
 * Puts an open or closed state in front of a brick in this process and decides from it whether a
 * call reaches the brick. The state follows the brick's own answers to OpenLink and CloseLink.
 */
#include "InProcessLink.h"

#include "common/CallRules.h"

namespace spirit {

using dravik::CallKind;
using dravik::CallResult;
using dravik::Op;
using dravik::Value;

InProcessLink::InProcessLink(std::unique_ptr<dravik::BrickHost> brick) : m_brick(std::move(brick)) {}

InProcessLink::~InProcessLink()
{
    // After a successful CloseLink the brick has already braked, so only a link still open needs
    // it here.
    if (m_open)
        m_brick->brakeImmediateMotors();
}

void InProcessLink::setEventSink(dravik::EventSink sink) { m_brick->setEventSink(std::move(sink)); }

CallResult InProcessLink::open()
{
    CallResult r = m_brick->call(int(Op::OpenLink), CallKind::MethodOrGet, {});
    // An OpenLink that succeeds but answers false leaves the link closed.
    if (r.ok() && r.value.toFlag())
        m_open = true;
    return r;
}

CallResult InProcessLink::call(const dravik::OperationInfo& op, CallKind kind, const std::vector<Value>& args)
{
    const auto* info = &op;
    if (info->op == Op::OpenLink)
        return open();
    if (!m_open) {
        if (!info->opensLink())
            return dravik::answerWithoutLink(
                *info, false, QStringLiteral("Die Verbindung zum Baustein ist nicht geöffnet (zuerst OpenLink)."));
        open();  // EmergencyStop: stops the vehicle whether or not the link could be opened
    }
    CallResult r = m_brick->call(op, kind, args);
    if (info->op == Op::CloseLink && r.ok()) {
        m_open = false;
        m_brick->brakeImmediateMotors();
    }
    return r;
}

} // namespace spirit

#pragma once
// The link to a brick in this process. It adds what a link to a real brick has:
// it is open or closed, and closed it answers as the operation table's
// WhenClosed column says, exactly as the link client does. OpenLink opens it;
// EmergencyStop opens it when needed and always acts. Closing brakes what
// immediate commands switched on, as a brick does when its session ends.

#include "common/Link.h"

#include <memory>

namespace spirit {

class InProcessLink final : public dravik::Link {
public:
    explicit InProcessLink(std::unique_ptr<dravik::BrickHost> brick);
    ~InProcessLink() override;

    using dravik::BrickCalls::call;
    dravik::CallResult call(const dravik::OperationInfo& op, dravik::CallKind kind, const std::vector<dravik::Value>& args) override;
    bool isOpen() const override { return m_open; }
    void setEventSink(dravik::EventSink sink) override;
    QString lastError() const override { return {}; }  // a brick in this process is always there

private:
    dravik::CallResult open();

    std::unique_ptr<dravik::BrickHost> m_brick;
    bool m_open = false;
};

} // namespace spirit

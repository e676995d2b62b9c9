#pragma once
// The link to a brick in this process. It adds what a link to a real brick has:
// it is open or closed. Closed, the probes and every flag operation report false
// without an error, number operations fail, and CloseLink reports false;
// OpenLink opens it; EmergencyStop opens it when needed and always acts.
// Closing brakes what immediate commands switched on, as a brick does when its
// session ends.

#include "common/BrickCalls.h"

#include <memory>

namespace spirit {

class InProcessLink final : public dravik::BrickCalls {
public:
    explicit InProcessLink(std::unique_ptr<dravik::BrickCalls> brick);
    ~InProcessLink() override;

    dravik::CallResult call(int dispId, dravik::CallKind kind, const std::vector<dravik::Value>& args) override;
    bool isOpen() const { return m_open; }
    dravik::BrickHost* host() const { return m_host; }  // nullptr when the brick is no host
    dravik::BrickCalls* brick() const { return m_brick.get(); }

private:
    dravik::CallResult open();

    std::unique_ptr<dravik::BrickCalls> m_brick;
    dravik::BrickHost* m_host = nullptr;
    bool m_open = false;
};

} // namespace spirit

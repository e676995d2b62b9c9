#pragma once
// What executes a brick operation: the virtual brick, or the link client that
// forwards it to a brick elsewhere. Arguments arrive as the dispatch interface
// passes them: motor lists as text, numbers as 16-bit values.

#include "common/CallResult.h"
#include "common/EventTable.h"
#include "common/Operations.h"

#include <QByteArray>
#include <functional>
#include <vector>

namespace dravik {

class BrickCalls {
public:
    virtual ~BrickCalls() = default;
    // One operation, its table row resolved once where the call entered; the row
    // travels with it from there on.
    virtual CallResult call(const OperationInfo& op, CallKind kind, const std::vector<Value>& args) = 0;
    // For callers holding a dispatch ID (a peer's frame, a test): resolves the row, or
    // answers that the brick knows no such operation.
    CallResult call(int dispId, CallKind kind, const std::vector<Value>& args);
};

// Events of the control (dispatch IDs 1 to 9) as a brick produces them.
using EventSink = std::function<void(int eventId, const std::vector<Value>& args)>;

// A brick that a server can host: calls, plus what the link needs of it besides.
class BrickHost : public BrickCalls {
public:
    virtual QByteArray stateJson() const = 0;       // the STATE query's JSON object
    virtual void brakeImmediateMotors() = 0;        // the link fell silent: stop what immediate commands run
    virtual void setEventSink(EventSink sink) = 0;  // events the brick produces, from any thread
    // The controlling session ended: nothing half-received (a program download) may outlive it.
    virtual void sessionEnded() {}
};

namespace event {
#define DRAVIK_EVENT_ID(name, id) constexpr int name = id;
DRAVIK_EVENTS(DRAVIK_EVENT_ID)
#undef DRAVIK_EVENT_ID
}

} // namespace dravik

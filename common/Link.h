#pragma once
// The control's seam to a brick: a link that is open or closed, passes the
// brick's events on, and keeps why it last failed. The in-process link and the
// link client implement it; the control needs nothing else of them.

#include "common/BrickCalls.h"

#include <QString>

namespace dravik {

class Link : public BrickCalls {
public:
    virtual bool isOpen() const = 0;
    virtual void setEventSink(EventSink sink) = 0;  // events may arrive on any thread
    // Why the link last failed, in words for the user (what to do included); empty
    // while nothing is wrong. Any thread.
    virtual QString lastError() const = 0;
};

} // namespace dravik

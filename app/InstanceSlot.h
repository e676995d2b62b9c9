#pragma once
// Which of the user's running Dravik windows this one is: 0 for the first, 1 for
// a second started beside it, and so on, so that each opens one frame further down
// and right, the way desktops cascade windows. Held by a lock file in the user's
// runtime folder for the program's life; the lock of a program that has ended
// without freeing it is taken over.

#include <QLockFile>

#include <memory>

namespace app {

class InstanceSlot final {
public:
    InstanceSlot();
    int index() const { return m_index; }

private:
    std::unique_ptr<QLockFile> m_lock;
    int m_index = 0;
};

} // namespace app

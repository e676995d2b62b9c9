#include "InstanceSlot.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

namespace {
constexpr int kSlots = 10;   // more windows than that start at the tenth place
}

InstanceSlot::InstanceSlot()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return;
    const QString folder = runtime + QStringLiteral("/dravik");
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < kSlots; ++i) {
        auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/window-%1.lock").arg(i));
        lock->setStaleLockTime(0);   // stale only when its program has gone
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            m_index = i;
            return;
        }
    }
    m_index = kSlots - 1;
}

} // namespace app

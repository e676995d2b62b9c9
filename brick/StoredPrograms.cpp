/*
 * Checks a program store before a brick takes it back, and stops at the first thing wrong, naming
 * it in German. Ranges come first, then duplicates, then whether the statements form a program; an
 * empty task list passes if the selected slot is in range.
 */
#include "brick/StoredPrograms.h"

#include "brick/core/Config.h"


namespace brick {

using core::kSlotCount;
using core::kTaskCount;

dravik::Result<> checkStore(const StoredPrograms& store)
{
    if (store.slot < 0 || store.slot >= kSlotCount)
        return dravik::Result<>::failure(
            QStringLiteral("Der gewählte Slot %1 liegt nicht in 0 bis %2.").arg(store.slot).arg(kSlotCount - 1));
    for (std::size_t i = 0; i < store.tasks.size(); ++i) {
        const StoredTask& t = store.tasks[i];
        if (t.slot < 0 || t.slot >= kSlotCount || t.task < 0 || t.task >= kTaskCount)
            return dravik::Result<>::failure(
                QStringLiteral("Slot %1, Aufgabe %2 gibt es nicht (Slots 0 bis %3, Aufgaben 0 bis %4).")
                    .arg(t.slot).arg(t.task).arg(kSlotCount - 1).arg(kTaskCount - 1));
        // Compares with the earlier entries only, so a pair named twice is reported at its second
        // place.
        for (std::size_t j = 0; j < i; ++j)
            if (store.tasks[j].slot == t.slot && store.tasks[j].task == t.task)
                return dravik::Result<>::failure(QStringLiteral("Slot %1, Aufgabe %2 steht doppelt da.").arg(t.slot).arg(t.task));
        // 0 means accepted; another value is the TaskEnd number, passed on in the text.
        if (const int error = checkProgram(t.statements))
            return dravik::Result<>::failure(QStringLiteral("Slot %1, Aufgabe %2 ist kein gültiges Programm (TaskEnd meldete %3).")
                                                 .arg(t.slot).arg(t.task).arg(error));
    }
    return dravik::success();
}

} // namespace brick

#pragma once
// The brick's program store as plain data: the selected slot and each task's
// statements as recorded. What a real brick keeps while it has power, so a
// server can keep it across its own restarts.

#include "brick/Program.h"
#include "common/Result.h"

#include <QString>
#include <vector>

namespace brick {

struct StoredTask {
    int slot = 0;
    int task = 0;
    std::vector<Statement> statements;
    bool operator==(const StoredTask&) const = default;
};

struct StoredPrograms {
    int slot = 0;                  // the selected one
    std::vector<StoredTask> tasks; // by slot, then task
    bool operator==(const StoredPrograms&) const = default;
};

// Whether a brick can take the store back: the slot and every task in range and
// named once, every task compiling as at TaskEnd. The German reason when not.
dravik::Result<> checkStore(const StoredPrograms& store);

} // namespace brick

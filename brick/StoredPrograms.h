#pragma once
// The brick's program store as plain data: the selected slot and each task's
// statements as recorded. What a real brick keeps while it has power, so a
// server can keep it across its own restarts.

#include "brick/Program.h"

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

} // namespace brick

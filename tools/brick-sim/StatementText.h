#pragma once
// A program's statements as the panel says them ("solange Variable 1 < 45"),
// and what the view takes from a running task: the statement it is at, read as
// a person would ("wartet, solange Eingang 1 < 45" for a loop that only reads
// the input), and the threshold it compares the light input with.

#include "brick/Program.h"

#include <QString>
#include <vector>

namespace brickSim {

QString statementText(const brick::Statement& statement);
// The statement at `step` of a task; a wait loop that only reads an input is said as the wait.
QString runningText(const std::vector<brick::Statement>& task, int step);
// The constant the task compares input `input` with (directly, or a variable set from it),
// in the comparison nearest to `step`; -1 when it compares the input with none.
int thresholdFor(const std::vector<brick::Statement>& task, int step, int input);

} // namespace brickSim

/*
 * Turns a step into its operation's argument list; an operation the table does not know gives an
 * empty list.
 */
#include "programs/Step.h"

#include "common/CallRules.h"

namespace programs {

std::vector<dravik::Value> arguments(const Step& step)
{
    const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(step.op));
    if (!info)
        return {};
    return dravik::argumentsInOrder(*info, step.motors ? QString::fromLatin1(step.motors) : QString(), step.n);
}

} // namespace programs

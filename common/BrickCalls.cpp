/*
 * Turns a dispatch ID into its table row before the virtual call; an unknown ID becomes a fault.
 */
#include "common/BrickCalls.h"

#include "common/CallRules.h"

namespace dravik {

CallResult BrickCalls::call(int dispId, CallKind kind, const std::vector<Value>& args)
{
    if (const OperationInfo* op = findOperation(dispId))
        return call(*op, kind, args);
    return unknownOperation(dispId);
}

} // namespace dravik

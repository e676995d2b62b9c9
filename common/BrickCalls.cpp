#include "common/BrickCalls.h"

namespace dravik {

CallResult BrickCalls::call(int dispId, CallKind kind, const std::vector<Value>& args)
{
    if (const OperationInfo* op = findOperation(dispId))
        return call(*op, kind, args);
    return CallResult::fault(status::MemberNotFound, QStringLiteral("Der Baustein kennt keine Operation Nr. %1.").arg(dispId));
}

} // namespace dravik

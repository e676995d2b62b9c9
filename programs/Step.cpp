#include "programs/Step.h"

namespace programs {

std::vector<dravik::Value> arguments(const Step& step)
{
    std::vector<dravik::Value> args;
    const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(step.op));
    if (!info)
        return args;
    std::size_t next = 0;
    for (const char* kind = info->args; *kind; ++kind) {
        if (*kind == 'M')
            args.push_back(dravik::Value::text(step.motors ? QString::fromLatin1(step.motors) : QString()));
        else if (next < step.n.size())
            args.push_back(dravik::Value::int16(step.n[next++]));
    }
    return args;
}

} // namespace programs

#include "common/Operations.h"

#include <array>
#include <cstring>

namespace dravik {

namespace {
constexpr bool S = true;
constexpr bool I = false;
constexpr ResultKind Flag = ResultKind::Flag;
constexpr ResultKind Number = ResultKind::Number;

constexpr std::array kTable{
#define DRAVIK_OP_ROW(name, id, args, result, where) OperationInfo{Op::name, id, #name, args, result, where},
    DRAVIK_OPERATIONS(DRAVIK_OP_ROW)
#undef DRAVIK_OP_ROW
};
} // namespace

int OperationInfo::argCount() const { return static_cast<int>(std::strlen(args)); }

std::span<const OperationInfo> operations() { return kTable; }

const OperationInfo* findOperation(int dispId)
{
    for (const auto& info : kTable)
        if (info.dispId == dispId)
            return &info;
    return nullptr;
}

const OperationInfo* findOperation(const QString& name)
{
    for (const auto& info : kTable)
        if (name == QLatin1String(info.name))
            return &info;
    return nullptr;
}

} // namespace dravik

/*
 * Expands the operation rows into one constant array and answers lookups over it. Both
 * findOperation forms scan it in order and return a pointer into it, valid as long as the program
 * runs, or null when no row matches. operationIndex depends on getting such a pointer, because it
 * recovers the row number from the address.
 */
#include "common/Operations.h"

#include <array>
#include <cstring>
#include <functional>

namespace dravik {

namespace {
// The rows write I, Flag or Quiet unqualified, so these names must exist for the expansion below
// to compile.
constexpr Placement I = Placement::Immediate;
constexpr Placement S = Placement::Statement;
constexpr Placement P = Placement::ProgramOnly;
constexpr ResultKind Flag = ResultKind::Flag;
constexpr ResultKind Number = ResultKind::Number;
constexpr WhenClosed Open = WhenClosed::Open;
constexpr WhenClosed OpenAndAct = WhenClosed::OpenAndAct;
constexpr WhenClosed Probe = WhenClosed::Probe;
constexpr WhenClosed Quiet = WhenClosed::Quiet;
constexpr WhenClosed Release = WhenClosed::Release;
constexpr WhenClosed Raise = WhenClosed::Raise;

constexpr std::array kTable{
#define DRAVIK_OP_ROW(name, id, args, result, where, closed) \
    OperationInfo{Op::name, id, #name, args, result, where, closed},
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

int operationIndex(const OperationInfo& op)
{
    // std::less: a total order even for an address outside the table
    const std::less<const OperationInfo*> before;
    // Only the address counts: a copy of a row lies outside the array and gives -1, however equal
    // its fields.
    if (before(&op, kTable.data()) || !before(&op, kTable.data() + kTable.size()))
        return -1;
    return static_cast<int>(&op - kTable.data());
}

const OperationInfo* findOperation(const QString& name)
{
    for (const auto& info : kTable)
        if (name == QLatin1String(info.name))
            return &info;
    return nullptr;
}

} // namespace dravik

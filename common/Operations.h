#pragma once
// The brick control's operation table: one row per operation, the single source
// for the control, the brick and the link. Columns: name, dispatch ID, argument
// kinds (M: motor list as text, N: 16-bit number), result kind, where the
// operation may appear (I: immediate only, S: also as a program statement,
// P: only as a program statement), and what it does while the link is closed
// (every kind of link reads that column, so every brick answers alike):
//   Open        makes the link; reports false when no brick can be reached
//   OpenAndAct  makes the link and acts; raises why when no brick can be reached
//   Probe       reports its part of the link (false, or what the last attempt got to)
//   Quiet       reports false without an error: a key release before the check stays harmless
//   Release     nothing to close: reports false without an error, so a window can always close
//   Raise       raises why the link is not open

#include "common/OperationTable.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace dravik {

enum class Op : std::uint8_t {
#define DRAVIK_OP_ENUM(name, id, args, result, where, closed) name = id,
    DRAVIK_OPERATIONS(DRAVIK_OP_ENUM)
#undef DRAVIK_OP_ENUM
};

enum class ResultKind : std::uint8_t { Flag, Number };
enum class Placement : std::uint8_t { Immediate, Statement, ProgramOnly };
enum class WhenClosed : std::uint8_t { Open, OpenAndAct, Probe, Quiet, Release, Raise };

// Kind of a dispatch call: a method, or a method-or-property-get for operations without
// arguments; property get and put for the control's link-setting properties.
enum class CallKind : std::uint8_t { Method = 1, PropertyGet = 2, MethodOrGet = 3, PropertyPut = 4 };

struct OperationInfo {
    Op op;
    std::uint8_t dispId;
    const char* name;
    const char* args;        // one letter per argument: M motor list, N number
    ResultKind result;
    Placement placement;
    WhenClosed whenClosed;
    bool statement() const { return placement != Placement::Immediate; }  // may be recorded into a program
    bool programOnly() const { return placement == Placement::ProgramOnly; }
    bool opensLink() const { return whenClosed == WhenClosed::Open || whenClosed == WhenClosed::OpenAndAct; }
    int argCount() const;
};

std::span<const OperationInfo> operations();
const OperationInfo* findOperation(int dispId);
const OperationInfo* findOperation(const QString& name);
// Where a row found above stands in operations() (the list's order, which the brick
// core's own table shares), found from its address; -1 for a row from elsewhere.
int operationIndex(const OperationInfo& op);

} // namespace dravik

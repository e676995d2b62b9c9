#pragma once
// The rules of one call that follow from the operation table, written once for
// the control, both kinds of link and the brick: whether the arguments fit the
// operation, how a list of them is laid out, and what an operation answers while
// the link is closed.

#include "common/CallResult.h"
#include "common/Operations.h"

#include <cstdint>
#include <span>
#include <vector>

namespace dravik {

// The answer to a dispatch ID that is no row of the table.
CallResult unknownOperation(int dispId);

// The count and kinds of the arguments: motor lists as text, numbers as 16 bits.
// Success when they fit; else the failure to report.
Result<> checkArguments(const OperationInfo& info, const std::vector<Value>& args);

// The arguments laid out as the operation takes them: `motors` where it takes a
// motor list, the numbers in turn elsewhere (no more than there are).
std::vector<Value> argumentsInOrder(const OperationInfo& info, const QString& motors, std::span<const std::int16_t> numbers);

// The answer of an operation when there is no link to use (closed, and for the
// operations that open it, not to be made), by its WhenClosed column: probePart is
// what a probe reports, why the reason given by a raising operation.
CallResult answerWithoutLink(const OperationInfo& info, bool probePart, const QString& why);

} // namespace dravik

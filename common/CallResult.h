#pragma once
// The outcome of one operation: a result value, or a failure status with a description.

#include "common/Result.h"
#include "common/Value.h"

namespace dravik {

using CallResult = Result<Value>;

} // namespace dravik

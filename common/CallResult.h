#pragma once
// The outcome of one operation: a result value, or a failure status with a description.

#include "common/Status.h"
#include "common/Value.h"

namespace dravik {

struct CallResult {
    std::uint32_t status = status::Ok;
    Value value;          // the result on success
    QString description;  // why, on failure; may be empty

    bool ok() const { return status == status::Ok; }  // any other status is a failure
    static CallResult of(Value v) { return {status::Ok, std::move(v), {}}; }
    static CallResult fault(std::uint32_t s, QString why = {}) { return {s, {}, std::move(why)}; }
};

} // namespace dravik

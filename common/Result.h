#pragma once
// The one shape of everything that can fail with a reason for the user: a status
// (the dispatch interface's codes, so the hosting layer passes it on unchanged),
// a value on success, and on failure a German text saying why and what to do.
//
//   Result<int> r = parse(...);          // r.ok(), r.value, r.description
//   Result<> done = save(...);           // nothing to return but whether and why
//   return Result<>::failure(tr("..."));  // status::Exception with the text
//
// The hosting layer maps a failed Result to its error report in one place
// (controls/spirit's raise, the dispatch's ExcepInfo).

#include "common/Status.h"

#include <QString>
#include <cstdint>
#include <utility>

namespace dravik {

struct NoValue {};

template <typename T = NoValue>
struct Result {
    std::uint32_t status = status::Ok;
    T value{};            // the result on success
    QString description;  // why, on failure; may be empty

    bool ok() const { return status == status::Ok; }  // any other status is a failure
    static Result of(T v) { return {status::Ok, std::move(v), {}}; }
    static Result fault(std::uint32_t s, QString why = {}) { return {s, T{}, std::move(why)}; }
    // The usual failure: the operation failed, the text says why.
    static Result failure(QString why) { return fault(status::Exception, std::move(why)); }

    // The same failure in another result's shape, for passing a reason up.
    template <typename U>
    Result<U> as() const { return Result<U>::fault(status, description); }
};

inline Result<> success() { return {}; }

} // namespace dravik

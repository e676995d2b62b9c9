#pragma once
// A failed Result as the dispatch interface reports it, written once for the Spirit
// control and its recording stand-in: the status is what invoke returns, and the
// description travels in ExcepInfo under the control's name ("Spirit"). The window's
// wrapper turns the two into its exceptions (hosting.md, "Failure texts").

#include "common/Result.h"
#include "ole/Interfaces.h"

#include <cstdint>

namespace spirit {

template <typename T>
ole::ExcepInfo excepInfoOf(const dravik::Result<T>& failed)
{
    return {QStringLiteral("Spirit"), failed.description, failed.status};
}

// Fills `excep` (when given) and gives the status to return.
template <typename T>
std::uint32_t reportFailure(const dravik::Result<T>& failed, ole::ExcepInfo* excep)
{
    if (excep)
        *excep = excepInfoOf(failed);
    return failed.status;
}

} // namespace spirit

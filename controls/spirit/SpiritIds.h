#pragma once
// The Spirit control's own identity, as its interface description declares it: the
// control and the window's wrapper (src/wrapper/SPIRITLib_TLB.h) both take it from here.

#include "ole/Guid.h"

namespace spirit {

inline constexpr ole::Guid kClassId{0xF1018E83, 0xA196, 0x11CF, {0xB6, 0xFA, 0x80, 0xD8, 0xE6, 0xF3, 0x00, 0x00}};
inline constexpr ole::Guid kDispatchIid{0xD6CD40C1, 0xA522, 0x11D0, {0x98, 0x00, 0xD3, 0xC9, 0xB3, 0x5D, 0x2C, 0x47}};
inline constexpr ole::Guid kEventsIid{0xD6CD40C2, 0xA522, 0x11D0, {0x98, 0x00, 0xD3, 0xC9, 0xB3, 0x5D, 0x2C, 0x47}};

// Properties of the dispatch interface.
inline constexpr int kComPortNo = 1, kLinkType = 2, kPBrick = 3;

} // namespace spirit

#pragma once
// Status codes shared by the dispatch interface, the control and the brick link.
// The values follow the automation conventions so that a peer written from the
// link design reads them the same way.

#include <cstdint>

namespace dravik::status {

constexpr std::uint32_t Ok = 0;
constexpr std::uint32_t Exception = 0x80020009;       // failed; the description says why
constexpr std::uint32_t MemberNotFound = 0x80020003;  // unknown dispatch ID
constexpr std::uint32_t BadParamCount = 0x8002000E;
constexpr std::uint32_t TypeMismatch = 0x80020005;
constexpr std::uint32_t Unexpected = 0x8000FFFF;      // not allowed now
constexpr std::uint32_t Busy = 0x80070020;            // brick held by another client
constexpr std::uint32_t NoCommonVersion = 0x80004021;
constexpr std::uint32_t NoInterface = 0x80004002;
constexpr std::uint32_t ClassNotRegistered = 0x80040154;
constexpr std::uint32_t Fail = 0x80004005;
constexpr std::uint32_t InvalidArg = 0x80070057;
constexpr std::uint32_t Pointer = 0x80004003;
constexpr std::uint32_t OutOfMemory = 0x8007000E;

constexpr bool failed(std::uint32_t s) { return (s & 0x80000000u) != 0; }

} // namespace dravik::status

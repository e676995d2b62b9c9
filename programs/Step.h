#pragma once
// One call of a built-in program's body: the operation, a motor list where it
// takes one, and its numbers. Data only; whoever sends it decides how.

#include "common/Operations.h"
#include "common/Value.h"

#include <array>
#include <cstdint>
#include <vector>

namespace programs {

struct Step {
    dravik::Op op;
    const char* motors = nullptr;
    std::array<std::int16_t, 5> n{};
};

constexpr Step call(dravik::Op op) { return {op, nullptr, {}}; }
constexpr Step call(dravik::Op op, const char* motors) { return {op, motors, {}}; }
constexpr Step call(dravik::Op op, std::int16_t a, std::int16_t b) { return {op, nullptr, {a, b}}; }
constexpr Step call(dravik::Op op, std::int16_t a, std::int16_t b, std::int16_t c) { return {op, nullptr, {a, b, c}}; }
constexpr Step call(dravik::Op op, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d, std::int16_t e)
{
    return {op, nullptr, {a, b, c, d, e}};
}

// The step's arguments in the order and kinds of the operation table (motor
// lists as text, numbers as 16 bits), as a brick or a link takes them.
std::vector<dravik::Value> arguments(const Step& step);

} // namespace programs

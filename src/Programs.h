#pragma once
// The six built-in brick programs: constant bodies, each a list of calls of the
// brick control, sent between TaskBegin and TaskEnd by the download frame.

#include "common/Operations.h"

#include <array>
#include <cstdint>
#include <span>

class TSpirit;

namespace programs {

// One call of a body: the operation, a motor list where it takes one, and its numbers.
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

struct Program {
    const char* caption;
    std::int16_t slot;
    std::span<const Step> body;
};

extern const Program ZweiMalVor;        // "2 x VOR", slot 0
extern const Program Quadrat;           // "QUADRAT", slot 1
extern const Program BisHindernis;      // "BIS HINDERNIS FAHREN (5 x)", slot 2
extern const Program AufBlatt;          // "AUF BLATT FAHREN", slot 3
extern const Program SpurRechtsHerum;   // "AUF SPUR FAHREN  (rechts herum)", slot 4
extern const Program SpurEgalWieRum;    // "AUF SPUR FAHREN     (egal wie rum)", slot 4

// Sends one step as its call of the brick control; the result is not examined.
void send(TSpirit& spirit, const Step& step);

} // namespace programs

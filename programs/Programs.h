#pragma once
// The six built-in brick programs: constant bodies, each a list of steps, sent
// between TaskBegin and TaskEnd by the window's download frame.

#include "programs/Step.h"

#include <cstdint>
#include <span>

namespace programs {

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

// All six, in the order above.
std::span<const Program* const> builtIn();

} // namespace programs

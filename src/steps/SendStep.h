#pragma once
// A built-in program's step sent as its typed call of the brick control.

#include "programs/Step.h"

class TSpirit;

// The result is not examined: the download frame asks the brick at TaskEnd.
void sendStep(TSpirit& spirit, const programs::Step& step);

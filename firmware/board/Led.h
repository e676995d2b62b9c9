#pragma once
// The status LED on D13 (PB7): on while a session lives.

namespace board {

void ledBegin();
void ledSet(bool on);

} // namespace board

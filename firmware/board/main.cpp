// The brick on an ATmega2560 board: sets up the board, puts the kept programs
// back, and then runs one loop that never waits: bytes from the line into the
// session, the brick's time unit every 10 ms, events out, the LED, the
// sensors, and the EEPROM brought up to date a byte at a time.

#include "../brick/CoreBrick.h"
#include "../brick/StoreImage.h"
#include "../link/Decimal.h"
#include "../link/Flash.h"
#include "../link/Session.h"
#include "BoardPorts.h"
#include "Buzzer.h"
#include "Eeprom.h"
#include "Inputs.h"
#include "Led.h"
#include "Motors.h"
#include "Tick.h"
#include "Uart.h"

#include <avr/interrupt.h>

namespace {

namespace core = brick::core;

const char kFirmware[] FW_FLASH = "dravik-brick 0.1";
constexpr uint8_t kUnitMs = 10;
constexpr uint32_t kRandomSeed = 1;
constexpr uint8_t kMaxCatchUp = 4;  // units made up at once after a slow turn; more are let go

// The brick's whole state; its first field is the time in units (the emulator harness
// reads it by this symbol, so it stays at namespace scope under this name).
// The big objects are not cleared by the C runtime (.noinit): core::init and the session's
// constructor set all they read, and the line is ready 2 ms sooner after a reset.
core::State state __attribute__((section(".noinit")));
board::BoardPorts ports;
board::BoardEeprom eeprom;
fw::CoreBrick brickPort(state, ports);
char bootId[11];
// At namespace scope, so that their buffers count in the static RAM the size check sees.
fw::Session session __attribute__((section(".noinit")))(brickPort, board::uart, kFirmware, bootId);
uint32_t boot;
const fw::StoreImage image(state, boot);
fw::EepromSync sync;

} // namespace

int main()
{
    // The line first: the client's HELLO may follow the reset within milliseconds.
    board::motorsBegin();
    board::tickBegin();
    board::uart.begin();
    sei();
    board::ledBegin();
    board::buzzerBegin();
    board::inputsBegin();

    boot = fw::readBootCounter(eeprom) + 1;
    bootId[fw::decimalDigits(boot, bootId)] = 0;
    // Seeded as a fresh virtual brick is (its default seed), so a program's random draws after a
    // reset are the same on both.
    core::init(state, kRandomSeed);
    fw::restoreStore(eeprom, board::BoardEeprom::kSize, state, ports);

    uint32_t nextUnit = board::millis();
    uint16_t callsSeen = 0;
    for (;;) {
        uint8_t byte;
        while (board::uart.read(byte))
            session.receive(byte, board::millis());
        const uint32_t now = board::millis();
        session.poll(now);

        for (uint8_t n = 0; static_cast<int32_t>(now - nextUnit) >= 0; ++n) {
            if (n == kMaxCatchUp) {
                nextUnit = now + kUnitMs;
                break;
            }
            core::step(state, ports);
            nextUnit += kUnitMs;
        }
        brickPort.passEvents(session, now);

        // After the reply went out: a call may have changed the programs or the slot.
        if (session.counters().calls != callsSeen) {
            callsSeen = session.counters().calls;
            sync.markDirty();
        }
        sync.poll(eeprom, image);
        board::inputsPoll();
        board::ledSet(session.active());
    }
}

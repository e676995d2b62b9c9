// The link alone, for a tree whose brick core has no bodies yet: HELLO, PING
// and STATE are answered, every CALL fails as an unknown operation.

#include "../link/Flash.h"
#include "../link/Session.h"
#include "Inputs.h"
#include "Led.h"
#include "Motors.h"
#include "Tick.h"
#include "Uart.h"

#include <avr/interrupt.h>
#include <string.h>

namespace {

const char kFirmware[] FW_FLASH = "dravik-brick 0.1";

class NoCore final : public fw::BrickPort {
public:
    void call(uint8_t, uint8_t, const fw::WireValue*, uint8_t, fw::CallReply& reply) override
    {
        reply.fault(fw::status::MemberNotFound);
    }
    void brakeImmediateMotors() override {}
    void sessionEnded() override {}
    void snapshot(fw::StateSnapshot& s) override
    {
        memset(&s, 0, sizeof s);
        s.battery = 5;
    }
};

NoCore noCore;
char bootId[] = "1";
fw::Session session(noCore, board::uart, kFirmware, bootId);

} // namespace

int main()
{
    board::motorsBegin();
    board::tickBegin();
    board::uart.begin();
    sei();
    board::ledBegin();
    board::inputsBegin();
    for (;;) {
        uint8_t byte;
        while (board::uart.read(byte))
            session.receive(byte, board::millis());
        session.poll(board::millis());
        board::inputsPoll();
        board::ledSet(session.active());
    }
}

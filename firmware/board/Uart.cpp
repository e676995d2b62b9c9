#include "Uart.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

namespace board {

Uart uart;

namespace {
// The rings are not cleared at start (.noinit): only what lies between their indices is read.
volatile uint8_t rxBuf[Uart::kRxSize] __attribute__((section(".noinit")));
volatile uint8_t rxHead, rxTail;  // 8-bit: read and written whole by the interrupt and the loop
volatile uint16_t rxOverruns;
volatile uint8_t txBuf[Uart::kTxSize] __attribute__((section(".noinit")));
volatile uint16_t txHead, txTail;  // 16-bit: the loop reads the interrupt's index with interrupts off
static_assert(Uart::kRxSize <= 256 && (Uart::kRxSize & (Uart::kRxSize - 1)) == 0, "receive ring: power of two");
}

ISR(USART0_RX_vect)
{
    const uint8_t b = UDR0;
    const uint8_t next = static_cast<uint8_t>((rxHead + 1) & (Uart::kRxSize - 1));
    if (next == rxTail) {
        ++rxOverruns;
        return;
    }
    rxBuf[rxHead] = b;
    rxHead = next;
}

ISR(USART0_UDRE_vect)
{
    if (txTail == txHead) {
        UCSR0B &= static_cast<uint8_t>(~_BV(UDRIE0));
        return;
    }
    UDR0 = txBuf[txTail];
    txTail = static_cast<uint16_t>(txTail + 1 == Uart::kTxSize ? 0 : txTail + 1);
}

void Uart::begin()
{
    // U2X before UBRR: the byte time is fixed when UBRR is written (so it is in simulation).
    UCSR0A = _BV(U2X0);
    UBRR0 = static_cast<uint16_t>((F_CPU / 8 + 115200 / 2) / 115200 - 1);  // 16: 2.1 % fast, within 8N1's margin
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXCIE0) | _BV(RXEN0) | _BV(TXEN0);
}

bool Uart::read(uint8_t& byte)
{
    if (rxTail == rxHead)
        return false;
    byte = rxBuf[rxTail];
    rxTail = static_cast<uint8_t>((rxTail + 1) & (kRxSize - 1));
    return true;
}

uint16_t Uart::room() const
{
    uint16_t tail;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { tail = txTail; }
    const uint16_t used = txHead >= tail ? txHead - tail : kTxSize - tail + txHead;
    return static_cast<uint16_t>(kTxSize - 1 - used);
}

void Uart::put(uint8_t byte)
{
    txBuf[txHead] = byte;
    const uint16_t next = static_cast<uint16_t>(txHead + 1 == kTxSize ? 0 : txHead + 1);
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        txHead = next;
        UCSR0B |= _BV(UDRIE0);
    }
}

uint16_t Uart::overruns() const
{
    uint16_t n;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { n = rxOverruns; }
    return n;
}

} // namespace board

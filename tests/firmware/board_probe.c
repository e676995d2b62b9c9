/* A tiny firmware for testing the emulator harness itself, on the brick's pin map:
 * says "hi\n" at boot, echoes every byte on USART0 (115200 baud) except its
 * command letters, and drives the pins on command:
 *   f / r   output 0 forward / backward at duty 127     k   all outputs braked
 *   g       output 1 from brake to forward by two writes 5 us apart (a glitch the harness hides)
 *   s / q   buzzer 440 Hz / silent                     ?   "b<bumper> <adc0> <adc1> <adc2>\n"
 *   e       EEPROM byte 0 counts up                    E   "e<EEPROM byte 0>\n"
 *   p       "p<unit> <unit>\n": the unit in which the bumper was first read pressed, and now
 * Its clock, probe_units, counts 10 ms units from a Timer5 interrupt; the bumper is read once a unit. */

#include <avr/eeprom.h>
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdio.h>
#include <util/delay.h>

static volatile uint8_t rx[128];
static volatile uint8_t rx_head, rx_tail;

volatile uint16_t probe_units;
static volatile uint16_t pressed_at = 0xFFFF;

ISR(TIMER5_COMPA_vect)
{
    ++probe_units;
    if (pressed_at == 0xFFFF && !(PINE & _BV(4)))
        pressed_at = probe_units;
}

ISR(USART0_RX_vect)
{
    const uint8_t b = UDR0;
    const uint8_t next = (uint8_t)((rx_head + 1) & 127);
    if (next != rx_tail) {
        rx[rx_head] = b;
        rx_head = next;
    }
}

static void put(uint8_t b)
{
    while (!(UCSR0A & _BV(UDRE0)))
        ;
    UDR0 = b;
}

static void puts_uart(const char* s)
{
    while (*s)
        put((uint8_t)*s++);
}

static uint16_t adc(uint8_t channel)
{
    ADMUX = _BV(REFS0) | channel;  /* AVcc */
    ADCSRA |= _BV(ADSC);
    while (ADCSRA & _BV(ADSC))
        ;
    return ADC;
}

int main(void)
{
    UCSR0A = _BV(U2X0);  /* before UBRR: the emulator takes the byte time when UBRR is written */
    UBRR0 = 16;
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    DDRA = 0x3F;
    PORTA = 0x3F;  /* all braked */
    DDRH = _BV(3) | _BV(4) | _BV(5);
    TCCR4A = _BV(COM4A1) | _BV(COM4B1) | _BV(COM4C1) | _BV(WGM40);
    TCCR4B = _BV(WGM42) | _BV(CS41);
    OCR4A = OCR4B = OCR4C = 255;
    PORTE |= _BV(4);  /* the bumper's pull-up */
    ADCSRA = _BV(ADEN) | 7;
    OCR5A = 2499;  /* 16 MHz / 64 / 2500 = 100 Hz */
    TCCR5B = _BV(WGM52) | _BV(CS51) | _BV(CS50);
    TIMSK5 = _BV(OCIE5A);
    sei();
    puts_uart("hi\n");
    char line[32];
    for (;;) {
        if (rx_head == rx_tail)
            continue;
        const uint8_t c = rx[rx_tail];
        rx_tail = (uint8_t)((rx_tail + 1) & 127);
        switch (c) {
        case 'f': OCR4A = 127; PORTA = (PORTA & ~0x03) | 0x01; break;
        case 'r': OCR4A = 127; PORTA = (PORTA & ~0x03) | 0x02; break;
        case 'k': PORTA |= 0x3F; OCR4A = OCR4B = OCR4C = 255; break;
        case 'g':
            PORTA &= ~0x08;
            _delay_us(5);
            OCR4B = 127;
            break;
        case 's':
            DDRB |= _BV(5);
            OCR1A = 2272;
            TCCR1A = _BV(COM1A0);
            TCCR1B = _BV(WGM12) | _BV(CS11);
            break;
        case 'q': TCCR1A = 0; break;
        case '?':
            snprintf(line, sizeof line, "b%d %u %u %u\n", (PINE >> 4) & 1, adc(0), adc(1), adc(2));
            puts_uart(line);
            break;
        case 'e': eeprom_write_byte((uint8_t*)0, (uint8_t)(eeprom_read_byte((uint8_t*)0) + 1)); break;
        case 'E':
            snprintf(line, sizeof line, "e%u\n", eeprom_read_byte((uint8_t*)0));
            puts_uart(line);
            break;
        case 'p':
            cli();
            snprintf(line, sizeof line, "p%u %u\n", pressed_at, probe_units);
            sei();
            puts_uart(line);
            break;
        default: put(c);
        }
    }
}

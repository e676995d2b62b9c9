/*
 * Decodes the simulated chip's registers into motor and buzzer states and writes their changes as
 * JSON lines. timeline_sample compares each fresh reading with the last one seen, and a state that
 * stays the same for kSettleUs goes to show_output or show_buzzer, stamped with the time and unit
 * at which it began. The first forward or backward state shown while the anchor is armed also sets
 * the anchor and calls anchor_met. timeline_flush writes the states still pending at the end.
 * Lines come out in order of reporting, so an event can precede a state that began before it.
 */
#include "timeline.h"

#include <simavr/sim_avr.h>

/* ATmega2560 data-space addresses of the registers behind the pin map. */
enum {
    kPORTA = 0x22, kDDRA = 0x21,
    kPORTB = 0x25, kDDRB = 0x24,
    kPORTH = 0x102, kDDRH = 0x101,
    kTCCR1A = 0x80, kTCCR1B = 0x81, kOCR1AL = 0x88, kOCR1AH = 0x89,
    kTCCR4A = 0xA0, kOCR4AL = 0xA8, kOCR4BL = 0xAA, kOCR4CL = 0xAC,
};

/* Per output: its PWM pin on port H, its compare register, the COM4x1 bit, IN1 and IN2 on port A. */
static const struct {
    /* The same bit number serves in DDRH and PORTH. */
    uint8_t pwm_bit;
    /* Only this low byte of the compare register is read, so the duty runs from 0 to 255. */
    uint16_t ocr;
    uint8_t com_bit;
    uint8_t in1, in2;
} kWiring[kOutputs] = {
    {3, kOCR4AL, 7, 0, 1},
    {4, kOCR4BL, 5, 2, 3},
    {5, kOCR4CL, 3, 4, 5},
};

static const char* dir_name(char dir)
{
    switch (dir) {
    case 'f': return "fwd";
    case 'b': return "bwd";
    case 'k': return "brake";
    default: return "free";
    }
}

/* Clears the whole struct, so callbacks, their context and the unit's address and size must be set
   after this call. */
void timeline_init(timeline* t, FILE* out)
{
    *t = (timeline){0};
    t->out = out;
    /* '-' is what read_output gives for a free output; a zero byte would match no reading. The
       first state is reported even if it is free, because ever_shown starts at 0. */
    for (int i = 0; i < kOutputs; ++i)
        t->outputs[i].seen.dir = t->outputs[i].shown.dir = '-';
    t->anchor_us = -1;
    t->anchor_armed = 1;
}

void timeline_arm_anchor(timeline* t)
{
    t->anchor_us = -1;
    t->anchor_armed = 1;
}

/* Opens the JSON object and leaves it to the caller to close. The unit is a parameter because a
   settled state carries the one it began in, not the current one. */
static void stamp(timeline* t, uint64_t us, uint32_t unit)
{
    fprintf(t->out, "{\"t\":%llu,", (unsigned long long)us);
    if (t->unit_bytes)
        fprintf(t->out, "\"u\":%lu,", (unsigned long)unit);
}

void timeline_event(timeline* t, uint64_t now_us, const char* name)
{
    stamp(t, now_us, t->unit);
    fprintf(t->out, "\"event\":\"%s\"}\n", name);
    fflush(t->out);
}

static int bit(const avr_t* avr, uint16_t addr, int b) { return (avr->data[addr] >> b) & 1; }

static output_state read_output(const avr_t* avr, int i)
{
    output_state s;
    /* A direction pin that is not an output floats: the driver sees it low. */
    const int in1 = bit(avr, kPORTA, kWiring[i].in1) & bit(avr, kDDRA, kWiring[i].in1);
    const int in2 = bit(avr, kPORTA, kWiring[i].in2) & bit(avr, kDDRA, kWiring[i].in2);
    s.dir = in1 && in2 ? 'k' : in1 ? 'f' : in2 ? 'b' : '-';
    /* The pin carries nothing unless it is an output. With the timer connected the compare value
       is the duty; otherwise the port bit holds the pin fully on or off. */
    if (!bit(avr, kDDRH, kWiring[i].pwm_bit))
        s.duty = 0;
    else if (bit(avr, kTCCR4A, kWiring[i].com_bit))
        s.duty = avr->data[kWiring[i].ocr];
    else
        s.duty = bit(avr, kPORTH, kWiring[i].pwm_bit) ? 255 : 0;
    return s;
}

/* Timer1 in CTC mode toggling OC1A (PB5): f = F_CPU / (2 * prescaler * (OCR1A + 1)). */
static uint32_t read_buzzer_tenths(const avr_t* avr)
{
    /* Indexed by the clock select bits. 0 marks a stopped timer or an external clock, for which no
       frequency is computed. */
    static const uint32_t kPrescaler[8] = {0, 1, 8, 64, 256, 1024, 0, 0};
    const uint8_t a = avr->data[kTCCR1A], b = avr->data[kTCCR1B];
    const int com1a = (a >> 6) & 3;
    /* The mode number is split over two registers: bits 0 and 1 come from TCCR1A, bits 2 and 3
       from bits 3 and 4 of TCCR1B. Mode 4 is CTC with OCR1A as the top. */
    const int wgm = (a & 3) | ((b >> 1) & 0x0C);
    const uint32_t n = kPrescaler[b & 7];
    if (com1a != 1 || wgm != 4 || n == 0 || !bit(avr, kDDRB, 5))
        return 0;
    const uint32_t ocr = avr->data[kOCR1AL] | (uint32_t)avr->data[kOCR1AH] << 8;
    /* Adding half the divisor rounds to the nearest tenth. At 16 MHz with prescaler 8 and OCR1A
       2272, denom is 36368 and the result 4399, that is 439.9 Hz. */
    const uint64_t denom = 2ull * n * (ocr + 1);
    return (uint32_t)((avr->frequency * 10ull + denom / 2) / denom);
}

static void show_output(timeline* t, int i, uint64_t since)
{
    output_track* o = &t->outputs[i];
    o->shown = o->seen;
    o->ever_shown = 1;
    stamp(t, since, o->seen_unit);
    fprintf(t->out, "\"out\":%d,\"dir\":\"%s\",\"duty\":%u}\n", i, dir_name(o->shown.dir), o->shown.duty);
    if (t->anchor_armed && (o->shown.dir == 'f' || o->shown.dir == 'b')) {
        /* The anchor is disarmed and its time and unit are stored before the callback runs, so
           anchor_met finds them complete. */
        t->anchor_armed = 0;
        t->anchor_us = (int64_t)since;
        t->anchor_unit = o->seen_unit;
        stamp(t, since, o->seen_unit);
        fputs("\"event\":\"anchor\"}\n", t->out);
        if (t->anchor_met)
            t->anchor_met(t->anchor_ctx, since);
    }
    fflush(t->out);
}

static void show_buzzer(timeline* t, uint64_t since)
{
    t->buzzer.shown_tenths = t->buzzer.seen_tenths;
    stamp(t, since, t->buzzer.seen_unit);
    fprintf(t->out, "\"buzzer\":%u.%u}\n", t->buzzer.shown_tenths / 10, t->buzzer.shown_tenths % 10);
    fflush(t->out);
}

static int same(output_state a, output_state b) { return a.dir == b.dir && a.duty == b.duty; }

void timeline_sample(timeline* t, const avr_t* avr, uint64_t now_us)
{
    /* The unit is read before the outputs, so a change found in this same sample is stamped with
       the new unit. */
    if (t->unit_bytes) {
        uint32_t u = 0;
        /* The counter is little-endian, so it is built from its top byte down: bytes 34 12 in hex
           give 1234. */
        for (int i = t->unit_bytes - 1; i >= 0; --i)
            u = u << 8 | avr->data[t->unit_addr + i];
        if (u != t->unit) {
            t->unit = u;
            if (t->unit_changed)
                t->unit_changed(t->anchor_ctx, u, now_us);
        }
    }
    for (int i = 0; i < kOutputs; ++i) {
        output_track* o = &t->outputs[i];
        const output_state s = read_output(avr, i);
        /* Any change restarts the wait. A state first seen at 100 is reported by the sample at 120
           with time 100; if the old state returns before that, seen equals shown again and nothing
           is written. */
        if (!same(s, o->seen)) {
            o->seen = s;
            o->seen_since_us = now_us;
            o->seen_unit = t->unit;
        } else if ((!o->ever_shown || !same(o->seen, o->shown)) && now_us - o->seen_since_us >= kSettleUs) {
            show_output(t, i, o->seen_since_us);
        }
    }
    buzzer_track* z = &t->buzzer;
    const uint32_t f = read_buzzer_tenths(avr);
    if (f != z->seen_tenths) {
        z->seen_tenths = f;
        z->seen_since_us = now_us;
        z->seen_unit = t->unit;
    } else if (z->seen_tenths != z->shown_tenths && now_us - z->seen_since_us >= kSettleUs) {
        show_buzzer(t, z->seen_since_us);
    }
}

void timeline_flush(timeline* t, uint64_t now_us)
{
    for (int i = 0; i < kOutputs; ++i) {
        output_track* o = &t->outputs[i];
        /* Settling is not required here, but an output state that began at now_us itself has
           lasted no time and is left out. */
        if ((!o->ever_shown || !same(o->seen, o->shown)) && now_us > o->seen_since_us)
            show_output(t, i, o->seen_since_us);
    }
    if (t->buzzer.seen_tenths != t->buzzer.shown_tenths)
        show_buzzer(t, t->buzzer.seen_since_us);
}

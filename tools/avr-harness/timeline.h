#pragma once
/* The board's outputs as seen on its pins: per motor output its direction and
 * PWM duty, and the buzzer's frequency. Sampled every microsecond of simulated
 * time; a state is reported once it has lasted kSettleUs, with the time it began,
 * so the glitch of a change made by two register writes never shows. */

#include <stdint.h>
#include <stdio.h>

struct avr_t;

enum { kOutputs = 3, kSettleUs = 20 };

typedef struct {
    char dir;      /* 'f' forward, 'b' backward, 'k' brake (both inputs high), '-' free */
    uint8_t duty;  /* what the PWM pin carries: the compare value, or 0/255 when disconnected */
} output_state;

typedef struct {
    output_state shown, seen;
    uint64_t seen_since_us;
    uint32_t seen_unit;  /* the firmware's unit when it began */
    int ever_shown;
} output_track;

typedef struct {
    uint32_t shown_tenths, seen_tenths;  /* buzzer Hz x 10; 0 silent */
    uint64_t seen_since_us;
    uint32_t seen_unit;
} buzzer_track;

typedef struct {
    FILE* out;
    output_track outputs[kOutputs];
    buzzer_track buzzer;
    /* The anchor: the time of the first drive (forward or backward) of any output
     * reported after it was armed; -1 while armed and not yet met. */
    int64_t anchor_us;
    int anchor_armed;
    void (*anchor_met)(void* ctx, uint64_t us);
    void* anchor_ctx;
    /* The firmware's own clock, where its ELF names it: a counter of 10 ms units in RAM.
     * Every line then carries it as "u"; unit_changed is told each new value. */
    uint16_t unit_addr;
    int unit_bytes;  /* 0: not watched */
    uint32_t unit, anchor_unit;
    void (*unit_changed)(void* ctx, uint32_t unit, uint64_t us);
} timeline;

void timeline_init(timeline* t, FILE* out);
void timeline_arm_anchor(timeline* t);
/* Reads the pins' registers at simulated time now_us. */
void timeline_sample(timeline* t, const struct avr_t* avr, uint64_t now_us);
/* Reports what has not settled yet, at the end of a run. */
void timeline_flush(timeline* t, uint64_t now_us);
void timeline_event(timeline* t, uint64_t now_us, const char* name);

#pragma once
/* The harness's commands, one a line, from a file or stdin:
 *
 *   [at TIME] COMMAND
 *   TIME     N[us|ms|s|u]        simulated time since the harness started (u: units of 10 ms)
 *            anchor+N[...]        after the anchor (the first drive of a motor output after
 *                                 it was armed; armed at start, by every reset and by `anchor`)
 *            unit+N               with --unit-symbol: half a unit before the firmware's clock
 *                                 reaches the anchor's unit + N, so the firmware reads it in unit N
 *   COMMAND  bumper pressed|released   input 0 (PE4, pressed pulls it low)
 *            light INPUT LEVEL         input 1 or 2, light 0..100 as the ADC's raw reading of it
 *            adc CHANNEL MILLIVOLTS    any ADC channel
 *            battery MILLIVOLTS        ADC0, at the pin (after the divider)
 *            reset                     the board's reset; EEPROM kept
 *            anchor                    arm the anchor again
 *            say WORD                  a line {"event":"WORD"} in the timeline, to mark a time
 *            quit
 *
 * Without `at` a command runs when it is read. Blank lines and lines from # on are ignored. */

#include <stdint.h>

typedef enum { cmd_bumper, cmd_light, cmd_adc, cmd_reset, cmd_anchor, cmd_say, cmd_quit } command_kind;

typedef struct {
    command_kind kind;
    int channel;
    int value;  /* bumper: 1 pressed; light: the raw reading; adc: millivolts */
    char word[32];  /* say */
} command;

typedef enum {
    at_absolute,     /* us: board time */
    at_anchor,       /* us: after the anchor */
    at_anchor_unit,  /* us: units after the anchor's unit */
    at_unit,         /* us: the firmware's unit after which it is due */
} time_base;

typedef struct {
    time_base base;
    uint64_t us;
    command what;
} scheduled;

/* Parses one line. Returns 1 and fills *out, 0 for a line with nothing to do,
 * -1 with a reason in err for a bad line. */
int script_parse(const char* line, scheduled* out, char* err, int errlen);

/* The raw reading the virtual brick gives for a light level. */
int light_raw(int level);

/* Pending commands in time order. */
typedef struct {
    scheduled* items;
    int count, capacity;
} schedule;

void schedule_add(schedule* s, scheduled item);
/* Resolves every command relative to the anchor, met at anchor_us in the firmware's anchor_unit. */
void schedule_anchor(schedule* s, uint64_t anchor_us, uint32_t anchor_unit);
/* The firmware's clock reached unit at now_us: what waits for it is due half a unit later. */
void schedule_unit(schedule* s, uint32_t unit, uint64_t now_us);
/* Takes the earliest absolute command due at or before now_us; 1 if one was taken. */
int schedule_take_due(schedule* s, uint64_t now_us, command* out);
/* The time of the earliest absolute command, or UINT64_MAX. */
uint64_t schedule_next(const schedule* s);

/*
 * Turns script lines into commands with a due time and holds them until simulated time gets there.
 * script_parse fills one scheduled item, which schedule_add appends to the array. An item relative
 * to the anchor has no absolute time yet, so schedule_next and schedule_take_due pass over it
 * until schedule_anchor, and for most unit times schedule_unit after that, rewrites its base to
 * at_absolute. The array stays in the order of adding and is searched from the front for the
 * earliest item.
 */
#include "script.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Splits a time word into its base and a number. anchor+1.5ms gives at_anchor and 1500
   microseconds, but unit+3 gives at_anchor_unit and the bare count 3. A negative or malformed
   number returns -1. */
static int parse_time(const char* word, time_base* base, uint64_t* us)
{
    *base = at_absolute;
    if (strncmp(word, "anchor+", 7) == 0) {
        *base = at_anchor;
        word += 7;
    } else if (strncmp(word, "unit+", 5) == 0) {
        char* end = NULL;
        const long n = strtol(word + 5, &end, 10);
        if (end == word + 5 || *end || n < 0)
            return -1;
        *base = at_anchor_unit;
        *us = (uint64_t)n;
        return 0;
    }
    char* end = NULL;
    const double n = strtod(word, &end);
    if (end == word || n < 0)
        return -1;
    /* The factor to microseconds. The product is rounded to the nearest one, so 0.0016ms becomes
       2. */
    double scale;
    if (*end == 0 || strcmp(end, "us") == 0)
        scale = 1;
    else if (strcmp(end, "ms") == 0)
        scale = 1e3;
    else if (strcmp(end, "s") == 0)
        scale = 1e6;
    else if (strcmp(end, "u") == 0)
        scale = 1e4;
    else
        return -1;
    *us = (uint64_t)(n * scale + 0.5);
    return 0;
}

/* Takes a whole decimal number from lo to hi, both included; on failure *out keeps its old value. */
static int parse_int(const char* word, long lo, long hi, int* out)
{
    if (!word)
        return -1;
    char* end = NULL;
    const long v = strtol(word, &end, 10);
    if (end == word || *end || v < lo || v > hi)
        return -1;
    *out = (int)v;
    return 0;
}

/* More light gives a lower reading, rounded to the nearest: level 0 is 1023, 50 is 512 and 100 is
   0. */
int light_raw(int level) { return ((100 - level) * 1023 + 50) / 100; }

int script_parse(const char* line, scheduled* out, char* err, int errlen)
{
    char buf[256];
    /* strtok writes into its input, so it gets a copy and the error messages can still quote the
       line as given. */
    snprintf(buf, sizeof buf, "%s", line);
    char* hash = strchr(buf, '#');
    if (hash)
        *hash = 0;
    char* words[8] = {0};
    int n = 0;
    /* The longest valid line has five words, so stopping at eight still leaves too many arguments
       for an overlong line to pass. */
    for (char* w = strtok(buf, " \t\r\n"); w && n < 8; w = strtok(NULL, " \t\r\n"))
        words[n++] = w;
    if (n == 0)
        return 0;
    *out = (scheduled){0};
    int i = 0;
    if (strcmp(words[0], "at") == 0) {
        if (n < 3 || parse_time(words[1], &out->base, &out->us) != 0) {
            snprintf(err, errlen, "bad time in: %s", line);
            return -1;
        }
        i = 2;
    } else {
        out->us = 0;  /* now: the earliest time there is */
    }
    const char* verb = words[i];
    /* For "at 5ms light 1 50" n is 5 and i is 2, which leaves 2 arguments. */
    const int args = n - i - 1;
    command* c = &out->what;
    int ok = 0;
    if (strcmp(verb, "bumper") == 0 && args == 1) {
        c->kind = cmd_bumper;
        if (strcmp(words[i + 1], "pressed") == 0 || strcmp(words[i + 1], "1") == 0)
            c->value = 1, ok = 1;
        else if (strcmp(words[i + 1], "released") == 0 || strcmp(words[i + 1], "0") == 0)
            c->value = 0, ok = 1;
    } else if (strcmp(verb, "light") == 0 && args == 2) {
        int input, level;
        if (parse_int(words[i + 1], 1, 2, &input) == 0 && parse_int(words[i + 2], 0, 100, &level) == 0) {
            c->kind = cmd_light;
            c->channel = input;
            c->value = light_raw(level);
            ok = 1;
        }
    } else if (strcmp(verb, "adc") == 0 && args == 2) {
        c->kind = cmd_adc;
        ok = parse_int(words[i + 1], 0, 15, &c->channel) == 0 && parse_int(words[i + 2], 0, 5000, &c->value) == 0;
    } else if (strcmp(verb, "battery") == 0 && args == 1) {
        c->kind = cmd_adc;
        c->channel = 0;
        ok = parse_int(words[i + 1], 0, 5000, &c->value) == 0;
    } else if (strcmp(verb, "say") == 0 && args == 1) {
        c->kind = cmd_say;
        /* The word goes between JSON quotes without escaping, hence the narrow set of characters.
           It may have at most 31, to leave room for the terminator. */
        ok = strlen(words[i + 1]) < sizeof c->word && strspn(words[i + 1], "abcdefghijklmnopqrstuvwxyz"
                                                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") ==
                                                              strlen(words[i + 1]);
        if (ok)
            snprintf(c->word, sizeof c->word, "%s", words[i + 1]);
    } else if (args == 0) {
        ok = 1;
        if (strcmp(verb, "reset") == 0)
            c->kind = cmd_reset;
        else if (strcmp(verb, "anchor") == 0)
            c->kind = cmd_anchor;
        else if (strcmp(verb, "quit") == 0)
            c->kind = cmd_quit;
        else
            ok = 0;
    }
    if (!ok) {
        snprintf(err, errlen, "bad command: %s", line);
        return -1;
    }
    return 1;
}

void schedule_add(schedule* s, scheduled item)
{
    if (s->count == s->capacity) {
        /* A zeroed schedule is a valid empty one: the first add allocates 64 items, later ones
           double that. Growing may move the array, so pointers into it do not outlast an add. */
        s->capacity = s->capacity ? 2 * s->capacity : 64;
        s->items = realloc(s->items, (size_t)s->capacity * sizeof *s->items);
        if (!s->items) {
            perror("avr-harness");
            exit(2);
        }
    }
    s->items[s->count++] = item;
}

enum { kUnitUs = 10000 };

void schedule_anchor(schedule* s, uint64_t anchor_us, uint32_t anchor_unit)
{
    /* Each item is resolved once, as its base changes here. Relative items added later wait for
       the next call. */
    for (int i = 0; i < s->count; ++i) {
        scheduled* it = &s->items[i];
        if (it->base == at_anchor) {
            it->base = at_absolute;
            it->us += anchor_us;
        } else if (it->base == at_anchor_unit) {
            if (it->us == 0) {
                it->base = at_absolute;  /* unit 0 has begun: at once */
                it->us = anchor_us;
            } else {
                /* Waits for the unit before the wanted one. With anchor_unit 120, unit+3 becomes
                   122, and schedule_unit then adds half a unit, which ends 5 ms before unit 123
                   starts. */
                it->base = at_unit;
                it->us += anchor_unit - 1;
            }
        }
    }
}

void schedule_unit(schedule* s, uint32_t unit, uint64_t now_us)
{
    for (int i = 0; i < s->count; ++i) {
        scheduled* it = &s->items[i];
        /* The comparison is <= so that an item is still released if the sampled clock jumps past
           its unit. */
        if (it->base == at_unit && it->us <= unit) {
            it->base = at_absolute;
            it->us = now_us + kUnitUs / 2;
        }
    }
}

static int earliest(const schedule* s)
{
    /* Ties go to the one added first, so a script's order holds. */
    int best = -1;
    for (int i = 0; i < s->count; ++i)
        if (s->items[i].base == at_absolute && (best < 0 || s->items[i].us < s->items[best].us))
            best = i;
    return best;
}

uint64_t schedule_next(const schedule* s)
{
    const int i = earliest(s);
    return i < 0 ? UINT64_MAX : s->items[i].us;
}

int schedule_take_due(schedule* s, uint64_t now_us, command* out)
{
    const int i = earliest(s);
    if (i < 0 || s->items[i].us > now_us)
        return 0;
    *out = s->items[i].what;
    /* Closing the gap keeps the order of adding, on which earliest() relies for ties; moving the
       last item into the hole would break it. */
    memmove(&s->items[i], &s->items[i + 1], (size_t)(s->count - i - 1) * sizeof *s->items);
    --s->count;
    return 1;
}

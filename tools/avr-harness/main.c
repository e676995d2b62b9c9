/* avr-harness: runs a firmware ELF on an emulated ATmega2560 board (libsimavr),
 * its USART0 on a pseudo-terminal, its pins as a timeline of JSON lines, its
 * sensors and reset driven by a script. See docs/firmware.md, "The emulator harness". */

#define _GNU_SOURCE
#include "board.h"
#include "pty.h"
#include "script.h"
#include "timeline.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kChunkUs = 1000, kMaxLagUs = 20000 };

static volatile sig_atomic_t g_stop;
static void on_signal(int sig) { (void)sig; g_stop = 1; }

typedef struct {
    board* board;
    timeline timeline;
    pty_line pty;
    schedule schedule;
    uint64_t run_until_us;  /* where the current run is planned to end */
    int line_busy;          /* bytes moved on the serial line in this turn */
    int schedule_moved;     /* the pins resolved commands during the run */
    int quit;
} harness;

static void uart_out(void* ctx, uint8_t byte)
{
    harness* h = ctx;
    pty_queue(&h->pty, byte);
    h->line_busy = 1;
}
/* Stops the run when the pins made a command due sooner than the run was planned to end
 * (the anchor met, the firmware's unit reached), so it happens on time. */
static int sample(void* ctx)
{
    harness* h = ctx;
    timeline_sample(&h->timeline, board_avr(h->board), board_us(h->board));
    if (!h->schedule_moved)
        return 0;
    h->schedule_moved = 0;
    return schedule_next(&h->schedule) < h->run_until_us;
}
static void anchor_met(void* ctx, uint64_t us)
{
    harness* h = ctx;
    schedule_anchor(&h->schedule, us, h->timeline.anchor_unit);
    h->schedule_moved = 1;
}
static void unit_changed(void* ctx, uint32_t unit, uint64_t us)
{
    harness* h = ctx;
    schedule_unit(&h->schedule, unit, us);
    h->schedule_moved = 1;
}

static void reset_board(harness* h, const char* why)
{
    board_reset(h->board);
    timeline_event(&h->timeline, board_us(h->board), why);
    timeline_arm_anchor(&h->timeline);
}

static void run_command(harness* h, const command* c)
{
    switch (c->kind) {
    case cmd_bumper: board_set_bumper(h->board, c->value); break;
    case cmd_light: board_set_adc_raw(h->board, c->channel, c->value); break;
    case cmd_adc: board_set_adc_mv(h->board, c->channel, c->value); break;
    case cmd_reset: reset_board(h, "reset"); break;
    case cmd_anchor: timeline_arm_anchor(&h->timeline); break;
    case cmd_say: timeline_event(&h->timeline, board_us(h->board), c->word); break;
    case cmd_quit: h->quit = 1; break;
    }
}

/* A line of the script: "now" commands run at once, the rest wait their time. */
static int take_line(harness* h, const char* line)
{
    scheduled s;
    char err[300];
    const int r = script_parse(line, &s, err, sizeof err);
    if (r < 0) {
        fprintf(stderr, "avr-harness: %s\n", err);
        return -1;
    }
    if (r == 0)
        return 0;
    if (s.base == at_anchor_unit && !h->timeline.unit_bytes) {
        fprintf(stderr, "avr-harness: unit+N needs --unit-symbol: %s", line);
        return -1;
    }
    schedule_add(&h->schedule, s);
    if (h->timeline.anchor_us >= 0 && s.base != at_absolute)
        schedule_anchor(&h->schedule, (uint64_t)h->timeline.anchor_us, h->timeline.anchor_unit);
    return 0;
}

static int64_t wall_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static int parse_time_option(const char* text, uint64_t* us)
{
    scheduled s;
    char line[128], err[200];
    snprintf(line, sizeof line, "at %s quit", text);
    if (script_parse(line, &s, err, sizeof err) != 1 || s.base != at_absolute)
        return -1;
    *us = s.us;
    return 0;
}

static void usage(FILE* f)
{
    fputs("usage: avr-harness [options] FIRMWARE.elf\n"
          "  --speed F          paced at F times real time (default 1)\n"
          "  --unpaced          as fast as the emulator goes\n"
          "  --script FILE      commands to schedule at start (see docs/firmware.md)\n"
          "  --eeprom FILE      the board's EEPROM, kept across resets and runs\n"
          "  --reset-on-open    reset the board when the pty's other side opens it (DTR)\n"
          "  --boot-delay MS    time the boot loader holds the firmware after a reset (default 0)\n"
          "  --until TIME       end at that simulated time (e.g. 12s)\n"
          "  --timeline FILE    the pin timeline there instead of stdout\n"
          "  --unit-symbol NAME[:BYTES]  the firmware's 10 ms unit counter in RAM (default 2 bytes)\n"
          "  --mcu NAME, --freq HZ   default atmega2560 at 16000000\n"
          "The first line on stdout is the pty's path; commands are read from stdin too.\n",
          f);
}

int main(int argc, char** argv)
{
    board_options o = {.mcu = "atmega2560", .frequency = 16000000};
    double speed = 1.0;
    int paced = 1, reset_on_open = 0;
    const char* script_file = NULL;
    const char* timeline_file = NULL;
    char unit_symbol[128] = "";
    int unit_bytes = 2;
    uint64_t until_us = UINT64_MAX;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(a, "--help") == 0) {
            usage(stdout);
            return 0;
        } else if (strcmp(a, "--unpaced") == 0) {
            paced = 0;
        } else if (strcmp(a, "--reset-on-open") == 0) {
            reset_on_open = 1;
        } else if (v && strcmp(a, "--speed") == 0) {
            speed = atof(v), ++i;
            if (!(speed > 0)) {
                fprintf(stderr, "avr-harness: --speed needs a factor above 0\n");
                return 2;
            }
        } else if (v && strcmp(a, "--script") == 0) {
            script_file = v, ++i;
        } else if (v && strcmp(a, "--eeprom") == 0) {
            o.eeprom_file = v, ++i;
        } else if (v && strcmp(a, "--boot-delay") == 0) {
            o.boot_delay_us = (uint64_t)(atof(v) * 1000), ++i;
        } else if (v && strcmp(a, "--until") == 0) {
            if (parse_time_option(v, &until_us) != 0) {
                fprintf(stderr, "avr-harness: bad time for --until: %s\n", v);
                return 2;
            }
            ++i;
        } else if (v && strcmp(a, "--unit-symbol") == 0) {
            snprintf(unit_symbol, sizeof unit_symbol, "%s", v), ++i;
            char* colon = strchr(unit_symbol, ':');
            if (colon) {
                *colon = 0;
                unit_bytes = atoi(colon + 1);
                if (unit_bytes != 1 && unit_bytes != 2 && unit_bytes != 4) {
                    fprintf(stderr, "avr-harness: --unit-symbol NAME[:1|2|4]\n");
                    return 2;
                }
            }
        } else if (v && strcmp(a, "--timeline") == 0) {
            timeline_file = v, ++i;
        } else if (v && strcmp(a, "--mcu") == 0) {
            o.mcu = v, ++i;
        } else if (v && strcmp(a, "--freq") == 0) {
            o.frequency = (uint32_t)strtoul(v, NULL, 10), ++i;
        } else if (a[0] != '-' && !o.firmware) {
            o.firmware = a;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (!o.firmware || o.frequency < 1000000) {
        usage(stderr);
        return 2;
    }

    static harness h;
    FILE* out = stdout;
    if (timeline_file && !(out = fopen(timeline_file, "w"))) {
        perror(timeline_file);
        return 2;
    }
    timeline_init(&h.timeline, out);
    h.timeline.anchor_met = anchor_met;
    h.timeline.anchor_ctx = &h;
    o.uart_out = uart_out;
    o.ctx = &h;
    if (!(h.board = board_open(&o)))
        return 2;
    if (unit_symbol[0]) {
        const long addr = board_ram_symbol(h.board, unit_symbol);
        if (addr < 0) {
            fprintf(stderr, "avr-harness: the firmware has no RAM variable %s\n", unit_symbol);
            return 2;
        }
        h.timeline.unit_addr = (uint16_t)addr;
        h.timeline.unit_bytes = unit_bytes;
        h.timeline.unit_changed = unit_changed;
    }
    if (script_file) {
        FILE* f = fopen(script_file, "r");
        if (!f) {
            perror(script_file);
            return 2;
        }
        char line[512];
        while (fgets(line, sizeof line, f))
            if (take_line(&h, line) != 0)
                return 2;
        fclose(f);
    }

    if (pty_open(&h.pty) != 0) {
        perror("avr-harness: pty");
        return 2;
    }
    printf("%s\n", h.pty.path);
    fflush(stdout);

    /* Paced waits of 50 us mean little under the default 50 us of timer slack. */
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    signal(SIGPIPE, SIG_IGN);
    int stdin_open = 1;
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    char line[512];
    size_t line_len = 0;

    const uint64_t per_us = o.frequency / 1000000u;
    int64_t wall_start = wall_ns();
    int64_t line_busy_at = -1000000000;
    int rc = 0;
    while (!g_stop && !h.quit) {
        /* Runs of at most 1 ms of board time, so the line is served that often. Paced, the
         * board keeps to the wall clock; one that fell behind (a loaded machine) catches up
         * by at most kMaxLagUs and then goes on from there, slower, never in a burst faster
         * than F that would outrun what the host times on the wall clock. */
        const uint64_t now = board_cycles(h.board);
        uint64_t target = now + kChunkUs * per_us;
        int behind = !paced;
        if (paced) {
            const int64_t wall = wall_ns();
            const uint64_t due = (uint64_t)((double)(wall - wall_start) * speed * o.frequency / 1e9);
            if (due > now + kMaxLagUs * per_us)
                wall_start += (int64_t)((double)(due - now - kMaxLagUs * per_us) * 1e9 / (speed * o.frequency));
            if (due < target)
                target = due;
            else
                behind = 1;
        }
        const uint64_t next = schedule_next(&h.schedule);
        if (next != UINT64_MAX && next * per_us < target)
            target = next * per_us;
        if (until_us != UINT64_MAX && until_us * per_us < target)
            target = until_us * per_us;
        h.run_until_us = target / per_us;
        if (target > board_cycles(h.board) && board_run(h.board, target, sample, &h) != 0) {
            timeline_event(&h.timeline, board_us(h.board), "crashed");
            rc = 3;
            break;
        }
        command c;
        while (!h.quit && schedule_take_due(&h.schedule, board_us(h.board), &c))
            run_command(&h, &c);
        if (until_us != UINT64_MAX && board_us(h.board) >= until_us)
            break;

        if (pty_check_peer(&h.pty) && reset_on_open)
            reset_board(&h, "reset-on-open");
        pty_flush(&h.pty);
        uint8_t buf[256];
        const size_t room = 4096 - board_uart_pending(h.board);
        const size_t got = pty_read(&h.pty, buf, room < sizeof buf ? room : sizeof buf);
        if (got)
            board_uart_in(h.board, buf, got);
        if (got || h.line_busy || board_uart_pending(h.board) || h.pty.out_len)
            line_busy_at = wall_ns();
        h.line_busy = 0;

        struct pollfd fds[2];
        nfds_t nfds = 0;
        if (stdin_open)
            fds[nfds++] = (struct pollfd){.fd = 0, .events = POLLIN};
        if (h.pty.peer_open)
            fds[nfds++] = (struct pollfd){.fd = h.pty.fd, .events = POLLIN};
        /* Paced: wait for input or the next half millisecond, or while the line is busy
         * (and a little after) the next 10 us, so bytes cross the pty about when the board
         * moves them (a byte takes 94 us: a reply's last byte then waits little for its
         * turn); unpaced: only look. */
        const int busy = wall_ns() - line_busy_at < 20000000;
        const struct timespec wait = {0, behind ? 0 : busy ? 10000 : 500000};
        ppoll(fds, nfds, &wait, NULL);
        if (stdin_open && (fds[0].revents & (POLLIN | POLLHUP))) {
            for (;;) {
                const ssize_t n = read(0, line + line_len, 1);
                if (n == 0) {
                    stdin_open = 0;
                    break;
                }
                if (n < 0)
                    break;
                if (line[line_len] == '\n' || line_len + 2 >= sizeof line) {
                    line[line_len + 1] = 0;
                    take_line(&h, line);  /* a bad line is reported and skipped */
                    line_len = 0;
                } else {
                    ++line_len;
                }
            }
        }
    }
    timeline_flush(&h.timeline, board_us(h.board));
    timeline_event(&h.timeline, board_us(h.board), "end");
    board_close(h.board);
    return rc;
}

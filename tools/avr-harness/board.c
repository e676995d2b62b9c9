#include "board.h"

#include <simavr/avr_adc.h>
#include <simavr/avr_eeprom.h>
#include <simavr/avr_ioport.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_irq.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kRefMv = 5000, kAdcChannels = 16, kInQueue = 4096 };

struct board {
    board_options o;
    avr_t* avr;
    elf_firmware_t fw;
    uint64_t base_cycles;  /* board time at the CPU's cycle 0 of its current run */
    uint64_t hold_until;   /* board time at which the boot loader lets the firmware run */
    int xoff;
    uint8_t in[kInQueue];
    size_t in_head, in_count;
    int bumper_pressed;
    int adc_mv[kAdcChannels];
    uint8_t* eeprom;        /* what the firmware's EEPROM holds, as last saved */
    uint32_t eeprom_size;
    avr_irq_t* uart_input;
};

static void quiet_logger(avr_t* avr, const int level, const char* format, va_list ap)
{
    (void)avr;
    if (level == LOG_ERROR) {
        fputs("simavr: ", stderr);
        vfprintf(stderr, format, ap);
    }
}

/* The harness paces the board itself: a sleeping CPU only skips ahead in cycles. */
static void no_sleep(avr_t* avr, avr_cycle_count_t how_long)
{
    (void)avr;
    (void)how_long;
}

static void feed(board* b)
{
    while (!b->xoff && b->in_count > 0 && !board_booting(b)) {
        const uint8_t byte = b->in[b->in_head];
        b->in_head = (b->in_head + 1) % kInQueue;
        --b->in_count;
        avr_raise_irq(b->uart_input, byte);
    }
}

static void on_xon(avr_irq_t* irq, uint32_t value, void* param)
{
    (void)irq;
    (void)value;
    board* b = param;
    b->xoff = 0;
    feed(b);
}

static void on_xoff(avr_irq_t* irq, uint32_t value, void* param)
{
    (void)irq;
    (void)value;
    ((board*)param)->xoff = 1;
}

static void on_uart_out(avr_irq_t* irq, uint32_t value, void* param)
{
    (void)irq;
    board* b = param;
    if (b->o.uart_out)
        b->o.uart_out(b->o.ctx, (uint8_t)value);
}

static void eeprom_io(board* b, int set)
{
    /* avr_ioctl reports -1 here even when the EEPROM's handler took the call. */
    avr_eeprom_desc_t d = {.ee = b->eeprom, .offset = 0, .size = b->eeprom_size};
    avr_ioctl(b->avr, set ? AVR_IOCTL_EEPROM_SET : AVR_IOCTL_EEPROM_GET, &d);
}

static void load_eeprom_file(board* b)
{
    if (!b->o.eeprom_file)
        return;
    FILE* f = fopen(b->o.eeprom_file, "rb");
    if (!f)
        return;  /* a new board: erased, or what the ELF's .eeprom section holds */
    memset(b->eeprom, 0xFF, b->eeprom_size);
    const size_t n = fread(b->eeprom, 1, b->eeprom_size, f);
    fclose(f);
    if (n > 0)
        eeprom_io(b, 1);
}

void board_save_eeprom(board* b)
{
    if (!b->o.eeprom_file)
        return;
    eeprom_io(b, 0);
    /* Whole or not at all: written beside it, then renamed over it. */
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.new", b->o.eeprom_file);
    FILE* f = fopen(tmp, "wb");
    if (!f) {
        perror(tmp);
        return;
    }
    const int ok = fwrite(b->eeprom, 1, b->eeprom_size, f) == b->eeprom_size;
    if (fclose(f) != 0 || !ok || rename(tmp, b->o.eeprom_file) != 0)
        perror(b->o.eeprom_file);
}

/* What the outside holds at the pins; the reset of the AVR forgets it. */
static void apply_inputs(board* b)
{
    avr_raise_irq(avr_io_getirq(b->avr, AVR_IOCTL_IOPORT_GETIRQ('E'), 4), b->bumper_pressed ? 0 : 1);
    for (int c = 0; c < kAdcChannels; ++c)
        avr_raise_irq(avr_io_getirq(b->avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0 + c), (uint32_t)b->adc_mv[c]);
}

static void quiet_uart(board* b)
{
    /* No console lines from the UART, and no real-time sleeps while the firmware polls it. */
    uint32_t flags = 0;
    avr_ioctl(b->avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(uint32_t)(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(b->avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
}

board* board_open(const board_options* options)
{
    avr_global_logger_set(quiet_logger);
    board* b = calloc(1, sizeof *b);
    if (!b)
        return NULL;
    b->o = *options;
    if (elf_read_firmware(b->o.firmware, &b->fw) != 0) {
        fprintf(stderr, "avr-harness: cannot read the firmware %s\n", b->o.firmware);
        free(b);
        return NULL;
    }
    b->avr = avr_make_mcu_by_name(b->o.mcu);
    if (!b->avr) {
        fprintf(stderr, "avr-harness: no core for %s\n", b->o.mcu);
        free(b);
        return NULL;
    }
    avr_init(b->avr);
    b->avr->log = LOG_WARNING;
    b->avr->sleep = no_sleep;
    b->fw.frequency = b->o.frequency;
    b->avr->vcc = b->avr->avcc = b->avr->aref = kRefMv;
    avr_load_firmware(b->avr, &b->fw);
    b->avr->frequency = b->o.frequency;

    b->uart_input = avr_io_getirq(b->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(b->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), on_uart_out, b);
    avr_irq_register_notify(avr_io_getirq(b->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), on_xon, b);
    avr_irq_register_notify(avr_io_getirq(b->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), on_xoff, b);
    quiet_uart(b);

    b->eeprom_size = (uint32_t)(b->avr->e2end + 1);
    b->eeprom = malloc(b->eeprom_size);
    if (!b->eeprom) {
        avr_terminate(b->avr);
        free(b);
        return NULL;
    }
    eeprom_io(b, 0);
    load_eeprom_file(b);

    b->adc_mv[0] = 4500;  /* the battery, full, through its 1:2 divider */
    /* Light inputs read 100 (raw 0, 0 mV) until told otherwise, as the virtual brick's script does. */
    apply_inputs(b);
    b->hold_until = b->o.boot_delay_us * (b->o.frequency / 1000000u);
    return b;
}

void board_close(board* b)
{
    if (!b)
        return;
    board_save_eeprom(b);
    avr_terminate(b->avr);
    free(b->eeprom);
    free(b);
}

avr_t* board_avr(board* b) { return b->avr; }
uint64_t board_cycles(const board* b) { return b->base_cycles + b->avr->cycle; }
uint64_t board_us(const board* b) { return board_cycles(b) / (b->o.frequency / 1000000u); }
int board_booting(const board* b) { return board_cycles(b) < b->hold_until; }

int board_run(board* b, uint64_t until, int (*sample)(void* ctx), void* ctx)
{
    const uint64_t per_us = b->o.frequency / 1000000u;
    uint64_t next_sample = (board_cycles(b) / per_us + 1) * per_us;
    while (board_cycles(b) < until) {
        if (board_booting(b)) {
            /* The boot loader runs; time passes without the firmware. */
            const uint64_t to = b->hold_until < until ? b->hold_until : until;
            b->base_cycles += to - board_cycles(b);
            next_sample = to;
            if (!board_booting(b))
                feed(b);
            continue;
        }
        const int state = avr_run(b->avr);
        if (state == cpu_Done || state == cpu_Crashed)
            return -1;
        if (board_cycles(b) >= next_sample) {
            if (sample(ctx))
                return 0;
            next_sample = (board_cycles(b) / per_us + 1) * per_us;
        }
    }
    return 0;
}

size_t board_uart_in(board* b, const uint8_t* bytes, size_t n)
{
    if (board_booting(b))
        return n;  /* the boot loader takes them and they are gone */
    size_t taken = 0;
    while (taken < n && b->in_count < kInQueue) {
        b->in[(b->in_head + b->in_count) % kInQueue] = bytes[taken++];
        ++b->in_count;
    }
    feed(b);
    return taken;
}

size_t board_uart_pending(const board* b) { return b->in_count; }

void board_set_bumper(board* b, int pressed)
{
    b->bumper_pressed = pressed;
    apply_inputs(b);
}

void board_set_adc_mv(board* b, int channel, int millivolts)
{
    if (channel < 0 || channel >= kAdcChannels)
        return;
    b->adc_mv[channel] = millivolts;
    apply_inputs(b);
}

void board_set_adc_raw(board* b, int channel, int raw)
{
    /* The ADC reads floor(mV * 1023 / ref): the smallest mV that gives raw. */
    board_set_adc_mv(b, channel, (raw * kRefMv + 1022) / 1023);
}

void board_reset(board* b)
{
    /* The EEPROM survives a reset as on the real part; the file gets it too. */
    board_save_eeprom(b);
    const uint64_t now = board_cycles(b);
    avr_reset(b->avr);
    b->base_cycles = now - b->avr->cycle;
    eeprom_io(b, 1);
    b->xoff = 0;
    b->in_count = 0;
    quiet_uart(b);
    apply_inputs(b);
    b->hold_until = now + b->o.boot_delay_us * (b->o.frequency / 1000000u);
}

long board_ram_symbol(const board* b, const char* name)
{
    for (uint32_t i = 0; i < b->fw.symbolcount; ++i) {
        const avr_symbol_t* sym = b->fw.symbol[i];
        /* The linker puts RAM at 0x800000 of its flat address space. */
        if (strcmp(sym->symbol, name) == 0 && sym->addr >= 0x800000 && sym->addr < 0x810000)
            return (long)(sym->addr - 0x800000);
    }
    return -1;
}

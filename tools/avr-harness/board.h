#pragma once
/* The emulated board: an AVR running the firmware, with USART0's bytes in and out,
 * the bumper and the ADC inputs held at what the script last set, its EEPROM
 * kept in a file, and a reset that holds the CPU for the boot loader's delay.
 * Time here is the board's own: cycles since the harness started, the cycles
 * spent held in reset included. */

#include <simavr/sim_avr.h>
#include <stddef.h>
#include <stdint.h>

typedef struct board board;

typedef struct {
    const char* firmware;     /* ELF file */
    const char* mcu;
    uint32_t frequency;
    const char* eeprom_file;  /* NULL: EEPROM lives as long as the harness */
    uint64_t boot_delay_us;   /* after each reset, before the firmware runs; bytes in then are lost */
    void (*uart_out)(void* ctx, uint8_t byte);
    void* ctx;
} board_options;

board* board_open(const board_options* options);  /* NULL (reason on stderr) when it cannot load */
void board_close(board* b);                       /* saves the EEPROM */

avr_t* board_avr(board* b);
uint64_t board_cycles(const board* b);
uint64_t board_us(const board* b);
int board_booting(const board* b);  /* held by the boot loader's delay */

/* Runs until the board's time reaches cycle `until` (or a little past: instructions are whole),
 * or until sample(ctx), called once per microsecond of board time, returns nonzero (something
 * is due earlier than planned). Returns 0, or -1 when the CPU stopped. */
int board_run(board* b, uint64_t until, int (*sample)(void* ctx), void* ctx);

/* Bytes for USART0: taken as fast as the UART's flow control lets them in.
 * Returns how many were taken (0 while the board boots: the boot loader eats them). */
size_t board_uart_in(board* b, const uint8_t* bytes, size_t n);
size_t board_uart_pending(const board* b);

void board_set_bumper(board* b, int pressed);
void board_set_adc_mv(board* b, int channel, int millivolts);
void board_set_adc_raw(board* b, int channel, int raw);
void board_reset(board* b);
/* The data-space address of a RAM variable named in the ELF's symbol table, or -1. */
long board_ram_symbol(const board* b, const char* name);
void board_save_eeprom(board* b);

#pragma once
// Constant texts and tables that the AVR keeps in program memory (its RAM is
// 8 KB); on the desktop they are ordinary constants.

#if defined(__AVR__)
#include <avr/pgmspace.h>
#define FW_FLASH PROGMEM
#define FW_FLASH_BYTE(p) pgm_read_byte(p)
#define FW_FLASH_WORD(p) pgm_read_word(p)
#define FW_FLASH_DWORD(p) pgm_read_dword(p)
#define FW_FLASH_STRLEN(p) strlen_P(p)
#else
#include <string.h>
#define FW_FLASH
#define FW_FLASH_BYTE(p) (*(p))
#define FW_FLASH_WORD(p) (*(p))
#define FW_FLASH_DWORD(p) (*(p))
#define FW_FLASH_STRLEN(p) strlen(p)
#endif

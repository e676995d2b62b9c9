#pragma once
// The brick core's sizes. One set for the desktop, where every limit is what
// the virtual brick has always had, and one for a small target (define
// BRICK_CORE_SMALL, as the firmware does), where the program pool, the sound
// queue and the pending events must fit in a few kilobytes of RAM. Everything
// a program can observe besides those three bounds is the same on both.
//
// BRICK_FLASH marks a constant table that a microcontroller keeps in program
// memory; BRICK_FLASH_BYTE/WORD read one of its bytes or 16-bit words.

#include <stdint.h>

#if defined(__AVR__)
#include <avr/pgmspace.h>
#define BRICK_FLASH PROGMEM
#define BRICK_FLASH_BYTE(p) pgm_read_byte(p)
#define BRICK_FLASH_WORD(p) pgm_read_word(p)
#define BRICK_FLASH_PTR(p) reinterpret_cast<const char*>(pgm_read_ptr(p))
#else
#define BRICK_FLASH
#define BRICK_FLASH_BYTE(p) (*(p))
#define BRICK_FLASH_WORD(p) (*(p))
#define BRICK_FLASH_PTR(p) (*(p))
#endif

namespace brick {
namespace core {

constexpr int kMotorCount = 3;
constexpr int kMinPower = 0;               // a motor's power range, both included
constexpr int kMaxPower = 7;
constexpr int kSensorCount = 3;
constexpr int kSlotCount = 5;
constexpr int kTaskCount = 10;
constexpr int kVariableCount = 32;
constexpr int kAuxCount = 8;             // Command32's registers
constexpr int kMaxStatements = 256;      // per task
constexpr int kMaxNesting = 16;          // open blocks at once
constexpr int kStatementsPerUnit = 32;   // a task's share of one time unit
constexpr int kMaxInstructionBytes = 10; // the largest opcode with its operands
constexpr int kProgramHeaderBytes = 6;   // slot, task, steps, bytes: before each program in the pool
constexpr int32_t kFullCharge = 20000000;  // battery charge when full

#ifdef BRICK_CORE_SMALL
constexpr int kSoundQueueBound = 16;    // items, the playing one included
constexpr int kPendingEventLimit = 8;   // running faults beyond this, between two pops, are dropped
constexpr uint32_t kProgramPoolBytes = 2048;
typedef uint16_t PoolSize;
#else
constexpr int kSoundQueueBound = 512;   // minutes of tones, a few kilobytes
constexpr int kPendingEventLimit = 1024;
// Every task of every slot at its largest, and one more being recorded beside
// them: a download never finds the pool full.
constexpr uint32_t kProgramPoolBytes =
    (kSlotCount * kTaskCount + 1) * (kProgramHeaderBytes + kMaxStatements * kMaxInstructionBytes);
typedef uint32_t PoolSize;
// Each running task keeps the statement index of every byte offset of its
// program (5 KB a task), so traces and the state read it at once; a small
// target counts it along instead and walks the code after a jump.
#define BRICK_CORE_STEP_INDEX 1
#endif

// The two download events of a TaskEnd always find room beside the faults.
constexpr int kEventQueueSize = kPendingEventLimit + 2;

} // namespace core
} // namespace brick

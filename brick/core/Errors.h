#pragma once
// What went wrong, as a code and up to three numbers, and ONE table of German
// texts for the codes. The desktop and the firmware make their texts from the
// same rows, so a refusal reads the same whichever brick gives it.
//
// Placeholders in a text:
//   %1 %2 %3  Error::values[0..2], in decimal
//   %o        the name of the operation Error::op (its dispatch ID)
//   %t        Error::text, an argument's UTF-8 text (the caller's, valid while its arguments are)
//   %c        the part of Error::text that starts at byte values[0] and is values[1] bytes long
// The table lies in flash on a microcontroller (BRICK_FLASH): read a row with
// copyErrorFormat, or format it whole with formatError.

#include "brick/core/Config.h"

#include <stddef.h>

#define BRICK_ERRORS(X)                                                                                   \
    X(None,                 "")                                                                           \
    X(UnknownOperation,     "Der Baustein kennt die Operation %1 nicht.")                                \
    X(ArgumentCount,        "%o erwartet %1 Argumente, nicht %2.")                                        \
    X(ArgumentNotMotorList, "%o: Argument %1 muss eine Motorliste (Text) sein.")                          \
    X(ArgumentNotNumber,    "%o: Argument %1 muss eine 16-Bit-Zahl sein.")                                \
    X(MotorListEmpty,       "Die Motorliste ist leer.")                                                   \
    X(MotorListTooLong,     "Die Motorliste „%t“ ist zu lang (höchstens „012“).")                         \
    X(MotorListBadDigit,    "Die Motorliste „%t“ enthält „%c“; erlaubt sind die Ziffern 0, 1 und 2.")     \
    X(MotorListTwice,       "Die Motorliste „%t“ nennt Motor %c doppelt.")                                \
    X(VariableRange,        "Variable %1 liegt nicht in %2 bis %3.")                                      \
    X(PowerRange,           "Leistung %1 liegt nicht in %2 bis %3.")                                      \
    X(SensorRange,          "Sensor %1 liegt nicht in %2 bis %3.")                                        \
    X(FrequencyRange,       "Frequenz %1 liegt nicht in %2 bis %3.")                                      \
    X(DurationRange,        "Tondauer %1 liegt nicht in %2 bis %3.")                                      \
    X(SoundRange,           "Klang %1 liegt nicht in %2 bis %3.")                                         \
    X(RegisterRange,        "Register %1 liegt nicht in %2 bis %3.")                                      \
    X(SlopeRange,           "Steigung %1 liegt nicht in %2 bis %3.")                                      \
    X(RandomBoundNegative,  "Die Obergrenze %1 einer Zufallszahl ist negativ.")                           \
    X(UnknownSource,        "Quelle %1 ist unbekannt (erlaubt sind 0, 2, 4, 9 und 13).")                  \
    X(UnknownRelation,      "Vergleich %1 ist unbekannt (0 größer, 1 kleiner, 2 gleich, 3 ungleich).")    \
    X(UnknownSensorType,    "Sensortyp %1 ist unbekannt (erlaubt sind 0, 1 und 3).")                      \
    X(UnknownSensorMode,    "Sensormodus %1 ist unbekannt (erlaubt sind 0, 1 und 4).")                    \
    X(WaitNegative,         "Die Wartezeit %1 ist negativ.")                                              \
    X(CountNegative,        "Die Anzahl %1 ist negativ.")                                                 \
    X(SoundQueueFull,       "Die Klangwarteschlange des Bausteins ist voll (%1 Klänge); dieser Klang entfällt.") \
    X(ProgramOnly,          "%o gilt nur in einem Programm, zwischen TaskBegin und TaskEnd.")             \
    X(NotWhileRecording,    "%o ist während der Aufzeichnung eines Programms nicht erlaubt.")             \
    X(PowerHeld,            "Leistung %1 liegt nicht in 0 bis 7, %2 gilt.")                               \
    X(AtStep,               "Aufgabe %1, Schritt %2: ")

namespace brick {
namespace core {

enum class ErrorCode : uint8_t {
#define BRICK_ERROR_ENUM(name, text) name,
    BRICK_ERRORS(BRICK_ERROR_ENUM)
#undef BRICK_ERROR_ENUM
};

struct Error {
    ErrorCode code;
    uint8_t op;           // %o: a dispatch ID
    int32_t values[3];    // %1 %2 %3
    const char* text;     // %t, %c: not owned
    uint16_t textLength;  // bytes
};

// Status codes of a refused call, as common/Status.h has them (HRESULT-style).
namespace status {
constexpr uint32_t Ok = 0;
constexpr uint32_t Exception = 0x80020009;       // refused; the error says why
constexpr uint32_t MemberNotFound = 0x80020003;  // unknown dispatch ID
constexpr uint32_t BadParamCount = 0x8002000E;
constexpr uint32_t TypeMismatch = 0x80020005;
constexpr uint32_t Unexpected = 0x8000FFFF;      // not allowed now
} // namespace status

// The row's text, NUL-terminated and cut to `capacity` - 1 bytes; its length.
size_t copyErrorFormat(ErrorCode code, char* out, size_t capacity);

// The name of an operation (e.g. "MotorsPower"), NUL-terminated; its length (0: unknown).
size_t copyOperationName(uint8_t dispId, char* out, size_t capacity);

// The error's German text in UTF-8, NUL-terminated. A text longer than the
// buffer is cut on a character boundary. Returns the length written.
size_t formatError(const Error& error, char* out, size_t capacity);

} // namespace core
} // namespace brick

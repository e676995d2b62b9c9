#pragma once
// Recorded statements, their checks, and the compiled program the interpreter
// runs: one instruction per statement (so a step index is a statement index),
// with every jump target resolved when the task is closed.

#include "brick/Opcodes.h"
#include "common/Operations.h"
#include "common/Value.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace brick {

constexpr int kMaxStatements = 256;  // per task
constexpr int kMaxNesting = 16;      // open blocks at once

// Codes of the source, relation, sensor type and mode arguments.
namespace source {
constexpr int Variable = 0, Literal = 2, Random = 4, Light = 9, Contact = 13;
}
namespace relation {
constexpr int Greater = 0, Less = 1, Equal = 2, NotEqual = 3;
}
namespace sensor_type {
constexpr int None = 0, Contact = 1, Light = 3;
}
namespace sensor_mode {
constexpr int Raw = 0, Boolean = 1, Percent = 4;
}

// Why TaskEnd refused a program (0: accepted).
namespace download_error {
constexpr int None = 0;
constexpr int NotRecording = 1;   // TaskEnd with no TaskBegin before it
constexpr int Unclosed = 2;       // a block is still open at TaskEnd
constexpr int StrayCloser = 3;    // a closer with no block open
constexpr int WrongCloser = 4;    // a closer of another kind than the innermost block
constexpr int MisplacedElse = 5;  // IfElse outside an if-block, or a second one
constexpr int Rejected = 6;       // a statement was refused while recording
constexpr int TooLarge = 7;       // more than kMaxStatements statements
constexpr int TooDeep = 8;        // more than kMaxNesting blocks open at once
}

// One statement as recorded: the operation and its checked arguments.
struct Statement {
    dravik::Op op;
    std::uint8_t motors = 0;       // bit n: motor output n
    std::int16_t n[5] = {};        // the numeric arguments in order
    bool operator==(const Statement&) const = default;
};

// Checks the arguments of a statement operation (kinds already checked) and
// fills `out`; on a bad value returns the German reason.
std::optional<QString> decodeStatement(const dravik::OperationInfo& info, const std::vector<dravik::Value>& args,
                                       Statement& out);

// The arguments a statement was recorded from, as the operation table orders
// them (a motor list in ascending order): decodeStatement gives it back.
std::vector<dravik::Value> statementArguments(const Statement& statement);

// Motor list text to mask; the reason when malformed.
std::variant<std::uint8_t, QString> parseMotorList(const QString& text);

struct Instr {
    Opcode op;
    std::uint8_t mask = 0;
    std::int16_t a = 0, b = 0, c = 0, d = 0, e = 0;  // operands; conditions: src1, val1, rel, src2, val2
    std::int32_t target = 0;                         // jump target, a step index
};

struct Program {
    std::vector<Instr> code;
    int bytes = 0;
    std::vector<Statement> source;  // as recorded: what a kept program store holds
};

// A compiled program, or one of download_error.
std::variant<Program, int> compile(const std::vector<Statement>& statements);

} // namespace brick

#pragma once
// Recorded statements as the desktop sees them, and their checks: the codes,
// the TaskEnd numbers and the rules all come from the brick's core
// (brick/core/), which records, compiles and runs them.

#include "brick/Opcodes.h"
#include "brick/core/Core.h"
#include "common/Operations.h"
#include "common/Result.h"
#include "common/Value.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace brick {

using core::kMaxNesting;     // open blocks at once
using core::kMaxStatements;  // per task

// Codes of the source, relation, sensor type and mode arguments; why TaskEnd refused a program.
namespace source = core::source;
namespace relation = core::relation;
namespace sensor_type = core::sensor_type;
namespace sensor_mode = core::sensor_mode;
namespace download_error = core::download_error;

// One statement as recorded: the operation and its checked arguments.
struct Statement {
    dravik::Op op;
    std::uint8_t motors = 0;       // bit n: motor output n
    std::int16_t n[5] = {};        // the numeric arguments in order
    bool operator==(const Statement&) const = default;
};

// Checks the arguments of a statement operation (kinds already checked) and
// gives the statement; on a bad value the German reason.
dravik::Result<Statement> decodeStatement(const dravik::OperationInfo& info, const std::vector<dravik::Value>& args);

// The arguments a statement was recorded from, as the operation table orders
// them (a motor list in ascending order): decodeStatement gives it back.
std::vector<dravik::Value> statementArguments(const Statement& statement);

// Motor list text to mask; the reason when malformed.
dravik::Result<std::uint8_t> parseMotorList(const QString& text);

// Whether the statements form a program: what TaskEnd would answer for them (0: accepted).
int checkProgram(const std::vector<Statement>& statements);

// The core's statement and back.
core::Statement toCore(const Statement& statement);
Statement fromCore(const core::Statement& statement);

// The German text of a core error.
QString errorText(const core::Error& error);

// Values as the core takes them: the arguments, with their texts in UTF-8 kept
// alive as long as this lives.
class CoreArguments final {
public:
    explicit CoreArguments(const std::vector<dravik::Value>& args);
    const core::Arg* data() const { return m_args.data(); }
    std::uint16_t count() const;

private:
    std::vector<QByteArray> m_texts;
    std::vector<core::Arg> m_args;
};

} // namespace brick

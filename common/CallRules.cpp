/*
 * Derives argument checks, argument order and closed-link answers from an operation's table row,
 * without naming any single operation. The functions keep no state and work from their parameters
 * alone. checkArguments takes its failure texts from the brick core's formatter through refusal;
 * the other failures are worded here.
 */
#include "common/CallRules.h"

#include "brick/core/Errors.h"

namespace dravik {

namespace {
// The texts are the brick core's, so the control refuses a call in the brick's words.
QString refusal(const OperationInfo& info, brick::core::ErrorCode code, std::int32_t a, std::int32_t b = 0)
{
    // The callers pass the expected and given count in a and b, or a position counted from 1 in a.
    brick::core::Error e{code, info.dispId, {a, b, 0}, nullptr, 0};
    char text[256];
    const std::size_t n = brick::core::formatError(e, text, sizeof(text));
    return QString::fromUtf8(text, static_cast<qsizetype>(n));
}
} // namespace

CallResult unknownOperation(int dispId)
{
    return CallResult::fault(status::MemberNotFound, QStringLiteral("Der Baustein kennt keine Operation Nr. %1.").arg(dispId));
}

Result<> checkArguments(const OperationInfo& info, const std::vector<Value>& args)
{
    using brick::core::ErrorCode;
    if (static_cast<int>(args.size()) != info.argCount())
        return Result<>::fault(status::BadParamCount, refusal(info, ErrorCode::ArgumentCount, info.argCount(),
                                                              static_cast<std::int32_t>(args.size())));
    // The count already matches, so i indexes both the letters and args. With "MNN", a number in
    // first place fails as ArgumentNotMotorList with position 1.
    for (int i = 0; i < info.argCount(); ++i) {
        const bool motors = info.args[i] == 'M';
        if (args[static_cast<std::size_t>(i)].kind() != (motors ? ValueKind::Text : ValueKind::Int16))
            return Result<>::fault(status::TypeMismatch,
                                   refusal(info, motors ? ErrorCode::ArgumentNotMotorList : ErrorCode::ArgumentNotNumber, i + 1));
    }
    return success();
}

std::vector<Value> argumentsInOrder(const OperationInfo& info, const QString& motors, std::span<const std::int16_t> numbers)
{
    std::vector<Value> args;
    std::size_t next = 0;
    // With "MNN" and the single number 5 the result is the motor text and 5. Missing numbers leave
    // the list short, which checkArguments then reports as a wrong count; surplus numbers are
    // dropped.
    for (const char* kind = info.args; *kind; ++kind) {
        if (*kind == 'M')
            args.push_back(Value::text(motors));
        else if (next < numbers.size())
            args.push_back(Value::int16(numbers[next++]));
    }
    return args;
}

CallResult answerWithoutLink(const OperationInfo& info, bool probePart, const QString& why)
{
    switch (info.whenClosed) {
    case WhenClosed::Probe: return CallResult::of(Value::flag(probePart));
    case WhenClosed::Open:
    case WhenClosed::Quiet:
    case WhenClosed::Release: return CallResult::of(Value::flag(false));
    case WhenClosed::OpenAndAct: return CallResult::fault(status::Exception, why);
    // Breaks instead of returning, so that the return below also covers a value outside the enum.
    case WhenClosed::Raise: break;
    }
    return CallResult::fault(status::Exception, QStringLiteral("%1: %2").arg(QLatin1String(info.name), why));
}

} // namespace dravik

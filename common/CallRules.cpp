#include "common/CallRules.h"

namespace dravik {

std::optional<CallResult> checkArguments(const OperationInfo& info, const std::vector<Value>& args)
{
    const QString name = QLatin1String(info.name);
    if (static_cast<int>(args.size()) != info.argCount())
        return CallResult::fault(status::BadParamCount, QStringLiteral("%1 erwartet %2 Argumente, nicht %3.")
                                                            .arg(name)
                                                            .arg(info.argCount())
                                                            .arg(args.size()));
    for (int i = 0; i < info.argCount(); ++i) {
        const bool motors = info.args[i] == 'M';
        if (args[static_cast<std::size_t>(i)].kind() != (motors ? ValueKind::Text : ValueKind::Int16))
            return CallResult::fault(status::TypeMismatch,
                                     QStringLiteral("%1: Argument %2 muss %3 sein.")
                                         .arg(name)
                                         .arg(i + 1)
                                         .arg(motors ? QStringLiteral("eine Motorliste (Text)")
                                                     : QStringLiteral("eine 16-Bit-Zahl")));
    }
    return std::nullopt;
}

std::vector<Value> argumentsInOrder(const OperationInfo& info, const QString& motors, std::span<const std::int16_t> numbers)
{
    std::vector<Value> args;
    std::size_t next = 0;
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
    case WhenClosed::Raise: break;
    }
    return CallResult::fault(status::Exception, QStringLiteral("%1: %2").arg(QLatin1String(info.name), why));
}

} // namespace dravik

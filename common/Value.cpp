/*
 * Reads a Value back as a flag, a number or a text, giving a neutral result instead of an error
 * when the kind does not fit. Each std::get relies on kind() being the variant's index, so
 * ValueKind and the variant's alternatives must stay in the same order.
 */
#include "common/Value.h"

namespace dravik {

bool Value::toFlag() const
{
    switch (kind()) {
    case ValueKind::Flag: return std::get<bool>(m_v);
    case ValueKind::Int16: return std::get<std::int16_t>(m_v) != 0;
    case ValueKind::Int32: return std::get<std::int32_t>(m_v) != 0;
    default: return false;
    }
}

std::int32_t Value::toInt() const
{
    switch (kind()) {
    case ValueKind::Flag: return std::get<bool>(m_v) ? 1 : 0;
    case ValueKind::Int16: return std::get<std::int16_t>(m_v);
    case ValueKind::Int32: return std::get<std::int32_t>(m_v);
    default: return 0;
    }
}

QString Value::toText() const
{
    return kind() == ValueKind::Text ? std::get<QString>(m_v) : QString();
}

QString Value::debugString() const
{
    switch (kind()) {
    case ValueKind::Empty: return QStringLiteral("empty");
    case ValueKind::Flag: return std::get<bool>(m_v) ? QStringLiteral("true") : QStringLiteral("false");
    case ValueKind::Int16: return QString::number(std::get<std::int16_t>(m_v));
    // The suffix tells the two widths apart: int32(5) prints as 5L, int16(5) as 5.
    case ValueKind::Int32: return QString::number(std::get<std::int32_t>(m_v)) + QLatin1Char('L');
    case ValueKind::Text: return QLatin1Char('"') + std::get<QString>(m_v) + QLatin1Char('"');
    }
    return {};
}

} // namespace dravik

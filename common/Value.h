#pragma once
// A value as it crosses the control's dispatch interface and the brick link:
// empty, a flag, a 16-bit or 32-bit signed number, or a text.

#include <QString>
#include <cstdint>
#include <variant>

namespace dravik {

enum class ValueKind : std::uint8_t { Empty = 0, Flag = 1, Int16 = 2, Int32 = 3, Text = 4 };

class Value final {
public:
    Value() = default;
    static Value flag(bool b) { Value v; v.m_v = b; return v; }
    static Value int16(std::int16_t n) { Value v; v.m_v = n; return v; }
    static Value int32(std::int32_t n) { Value v; v.m_v = n; return v; }
    static Value text(const QString& s) { Value v; v.m_v = s; return v; }

    ValueKind kind() const { return static_cast<ValueKind>(m_v.index()); }
    bool isEmpty() const { return kind() == ValueKind::Empty; }
    bool toFlag() const;            // false unless a true flag or a non-zero number
    std::int32_t toInt() const;     // numbers as they are, a flag as 0 or 1, else 0
    QString toText() const;         // a text as it is, else empty
    QString debugString() const;    // for test failure output: ("012"), 5, true, empty

    bool operator==(const Value& o) const = default;

private:
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, QString> m_v;
};

} // namespace dravik

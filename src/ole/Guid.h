#pragma once
// A 128-bit class or interface identity, written as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
// An aggregate, so that identity tables are constant-initialised (no start-up order).

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

namespace ole {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Accepts the braced form, or the same without braces; anything else gives the null identity.
    static Guid fromString(QStringView text);
    QString toString() const;  // braced, upper case
    bool isNull() const { return *this == Guid{}; }
    bool operator==(const Guid&) const = default;
};

} // namespace ole

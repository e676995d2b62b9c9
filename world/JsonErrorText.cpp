/*
 * Looks a Qt parse error up in a fixed table of German phrases and falls back to its number for a
 * code the table lacks.
 */
#include "world/JsonErrorText.h"

#include <array>
#include <utility>

namespace world {

namespace {

using E = QJsonParseError;

// The phrases are fragments without a capital or full stop, so a caller can set them into a longer
// message. They hold non-ASCII characters, which is why they are decoded as UTF-8.
constexpr std::array<std::pair<E::ParseError, const char*>, 14> kTexts = {{
    {E::UnterminatedObject, "ein Objekt ist nicht geschlossen, es fehlt „}“"},
    {E::MissingNameSeparator, "nach einem Schlüssel fehlt „:“"},
    {E::UnterminatedArray, "eine Liste ist nicht geschlossen, es fehlt „]“"},
    {E::MissingValueSeparator, "zwischen zwei Werten fehlt „,“"},
    {E::IllegalValue, "ein Wert ist ungültig"},
    {E::TerminationByNumber, "der Text endet mitten in einer Zahl"},
    {E::IllegalNumber, "eine Zahl ist ungültig"},
    {E::IllegalEscapeSequence, "ein Text enthält ein ungültiges Zeichen nach „\\“"},
    {E::IllegalUTF8String, "ein Text ist kein gültiges UTF-8"},
    {E::UnterminatedString, "ein Text ist nicht geschlossen, es fehlt „\"“"},
    {E::MissingObject, "hier wird ein Objekt erwartet"},
    {E::DeepNesting, "zu tief verschachtelt"},
    {E::DocumentTooLarge, "zu groß"},
    {E::GarbageAtEnd, "nach dem Ende folgt noch etwas"},
}};

} // namespace

QString jsonErrorText(QJsonParseError::ParseError error)
{
    for (const auto& [code, text] : kTexts)
        if (code == error)
            return QString::fromUtf8(text);
    // NoError has no entry either, so it yields "Fehler 0".
    return QStringLiteral("Fehler %1").arg(static_cast<int>(error));
}

} // namespace world

/*
 * Turns a status code into the German sentence that EOleSysError carries as its message when it is
 * built from a status alone. Known codes have a fixed text; the rest share one text that shows the
 * number.
 */
#include "ole/Errors.h"

#include "common/Status.h"

namespace ole {

QString messageFor(std::uint32_t status)
{
    namespace s = dravik::status;
    switch (status) {
    case s::Ok: return QStringLiteral("Kein Fehler.");
    case s::ClassNotRegistered: return QStringLiteral("Die Klasse des Steuerelements ist nicht registriert.");
    case s::NoInterface: return QStringLiteral("Die Schnittstelle wird nicht unterstützt.");
    case s::MemberNotFound: return QStringLiteral("Das Element wurde nicht gefunden.");
    case s::BadParamCount: return QStringLiteral("Die Anzahl der Parameter ist ungültig.");
    case s::TypeMismatch: return QStringLiteral("Typen unverträglich.");
    case s::Unexpected: return QStringLiteral("Unerwarteter Fehler: der Aufruf ist jetzt nicht erlaubt.");
    case s::Fail: return QStringLiteral("Nicht näher bezeichneter Fehler.");
    case s::Exception: return QStringLiteral("Ausnahmefehler im Steuerelement.");
    case s::Busy: return QStringLiteral("Der Baustein wird gerade von einem anderen Programm benutzt.");
    case s::NoCommonVersion: return QStringLiteral("Keine gemeinsame Protokollversion mit dem Baustein.");
    case s::InvalidArg: return QStringLiteral("Ein Argument ist ungültig.");
    case s::Pointer: return QStringLiteral("Ungültiger Zeiger.");
    case s::OutOfMemory: return QStringLiteral("Nicht genügend Speicher.");
    default: break;
    }
    // The code is padded to eight hex digits, so 0x1F appears as 0x0000001F. Only the digits are
    // put in upper case; the 0x belongs to the surrounding text and stays as written.
    return QStringLiteral("Unbekannter Fehler (Code 0x%1).").arg(QString::number(status, 16).rightJustified(8, u'0').toUpper());
}

} // namespace ole

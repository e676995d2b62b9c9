/*
 * Turns errno values, Qt file errors and JSON parse errors into short German phrases that callers
 * can set into a longer message. Two constant tables are searched from front to back, and a code
 * missing from its table comes out with its number, not as an empty text. A file error goes by its
 * errno first and falls back to Qt's coarser kind only when that number is 0. Nothing here reads
 * errno itself, so a caller must save it before another call overwrites it.
 */
#include "common/SystemError.h"

#include <array>
#include <utility>

#include <cerrno>
#include <iterator>

namespace dravik {

namespace {
// One errno and its phrase. The phrases hold umlauts in UTF-8, so they must be read with fromUtf8;
// fromLatin1 would garble them.
struct Words {
    int error;
    const char* text;
};
// The errors a file, a folder or a device here can give; anything else is named by number.
constexpr Words kWords[] = {
    {EPERM, "nicht erlaubt"},
    {ENOENT, "die Datei oder der Ordner fehlt"},
    {EIO, "Ein- oder Ausgabefehler des Datenträgers"},
    {ENXIO, "das Gerät ist nicht da"},
    {EBADF, "ungültiger Dateizugriff"},
    {EAGAIN, "das Gerät nimmt gerade nichts an"},
    {ENOMEM, "nicht genug Speicher"},
    {EACCES, "keine Berechtigung"},
    {EBUSY, "das Gerät ist belegt"},
    {EEXIST, "die Datei gibt es schon"},
    {ENODEV, "kein solches Gerät"},
    {ENOTDIR, "ein Teil des Pfads ist kein Ordner"},
    {EISDIR, "das ist ein Ordner, keine Datei"},
    {EINVAL, "ungültiger Aufruf"},
    {ENFILE, "zu viele offene Dateien im System"},
    {EMFILE, "zu viele offene Dateien"},
    {ENOTTY, "das ist kein Terminal und passt nicht zu diesem Zugriff"},
    {ETXTBSY, "die Datei wird gerade ausgeführt"},
    {EFBIG, "die Datei würde zu groß"},
    {ENOSPC, "kein Platz mehr auf dem Datenträger"},
    {ESPIPE, "das ist eine Pipe oder ein Socket, keine Datei"},
    {EROFS, "das Dateisystem ist nur lesbar"},
    {EMLINK, "zu viele Verknüpfungen"},
    {EPIPE, "die Gegenseite hat geschlossen"},
    {ENAMETOOLONG, "der Name ist zu lang"},
    {ELOOP, "ein symbolischer Link, dem hier nicht gefolgt wird"},
    {ENOTEMPTY, "der Ordner ist nicht leer"},
    {EDQUOT, "das Speicherkontingent ist erschöpft"},
    {EXDEV, "auf einem anderen Dateisystem"},
    {ETIMEDOUT, "Zeitüberschreitung"},
    {ECONNREFUSED, "niemand nimmt die Verbindung an"},
    {ECONNRESET, "die Verbindung wurde getrennt"},
};
} // namespace

QString systemErrorText(int error)
{
    // The first match wins, so a second entry under a number already listed would never be
    // reached. That matters for names that share a value, as EAGAIN and EWOULDBLOCK do on Linux.
    for (const Words& w : kWords)
        if (w.error == error)
            return QString::fromUtf8(w.text);
    // 0 has no entry either and would read "Systemfehler 0", so callers check for it first, as
    // fileErrorText does.
    return QStringLiteral("Systemfehler %1").arg(error);
}

QString fileErrorText(QFileDevice::FileError kind, int error)
{
    // The errno is the more exact reason: OpenError with EACCES gives "keine Berechtigung", while
    // OpenError with 0 gives only "lässt sich nicht öffnen".
    if (error != 0)
        return systemErrorText(error);
    switch (kind) {
    case QFileDevice::NoError: return QStringLiteral("kein Fehler");
    case QFileDevice::ReadError: return QStringLiteral("Lesefehler");
    case QFileDevice::WriteError: return QStringLiteral("Schreibfehler");
    case QFileDevice::FatalError: return QStringLiteral("schwerer Fehler");
    case QFileDevice::ResourceError: return QStringLiteral("kein Platz oder kein Speicher mehr");
    case QFileDevice::OpenError: return QStringLiteral("lässt sich nicht öffnen");
    case QFileDevice::AbortError: return QStringLiteral("abgebrochen");
    case QFileDevice::TimeOutError: return QStringLiteral("Zeitüberschreitung");
    case QFileDevice::UnspecifiedError: return QStringLiteral("unbekannter Fehler");
    case QFileDevice::RemoveError: return QStringLiteral("lässt sich nicht entfernen");
    case QFileDevice::RenameError: return QStringLiteral("lässt sich nicht umbenennen");
    case QFileDevice::PositionError: return QStringLiteral("Positionierfehler");
    case QFileDevice::ResizeError: return QStringLiteral("Größe lässt sich nicht ändern");
    case QFileDevice::PermissionsError: return QStringLiteral("keine Berechtigung");
    case QFileDevice::CopyError: return QStringLiteral("lässt sich nicht kopieren");
    }
    // Reached only by a value that matches no case, such as a number cast to the enum; the
    // function must still return a text then.
    return QStringLiteral("unbekannter Fehler");
}

namespace {

using E = QJsonParseError;

// Keep the size in step with the entries. One entry too many does not compile, but one too few
// leaves a zeroed pair at the end, whose null text would then match code 0, NoError.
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

// Meant for a parse that failed: NoError is not in the table and would come out as "Fehler 0".
QString jsonErrorText(QJsonParseError::ParseError error)
{
    for (const auto& [code, text] : kTexts)
        if (code == error)
            return QString::fromUtf8(text);
    return QStringLiteral("Fehler %1").arg(static_cast<int>(error));
}


} // namespace dravik

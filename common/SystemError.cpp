#include "common/SystemError.h"

#include <cerrno>
#include <iterator>

namespace dravik {

namespace {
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
    for (const Words& w : kWords)
        if (w.error == error)
            return QString::fromUtf8(w.text);
    return QStringLiteral("Systemfehler %1").arg(error);
}

QString fileErrorText(QFileDevice::FileError kind, int error)
{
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
    return QStringLiteral("unbekannter Fehler");
}

QString jsonErrorText(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::NoError: return QStringLiteral("kein Fehler");
    case QJsonParseError::UnterminatedObject: return QStringLiteral("ein Objekt ohne schließende Klammer");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("ein fehlender Doppelpunkt nach einem Namen");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("eine Liste ohne schließende Klammer");
    case QJsonParseError::MissingValueSeparator: return QStringLiteral("ein fehlendes Komma zwischen Werten");
    case QJsonParseError::IllegalValue: return QStringLiteral("ein ungültiger Wert");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("ein Ende mitten in einer Zahl");
    case QJsonParseError::IllegalNumber: return QStringLiteral("eine ungültige Zahl");
    case QJsonParseError::IllegalEscapeSequence: return QStringLiteral("eine ungültige Escape-Folge");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("ungültiges UTF-8 in einer Zeichenkette");
    case QJsonParseError::UnterminatedString: return QStringLiteral("eine Zeichenkette ohne schließendes Anführungszeichen");
    case QJsonParseError::MissingObject: return QStringLiteral("ein fehlendes Objekt oder eine fehlende Liste");
    case QJsonParseError::DeepNesting: return QStringLiteral("zu tief verschachtelt");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("zu groß für den JSON-Leser");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("weiterer Text nach dem Ende");
    }
    return QStringLiteral("ein unbekannter Fehler");
}

} // namespace dravik

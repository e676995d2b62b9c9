#pragma once
// German words for what the system or Qt says went wrong with a file, from one
// table: the system's and Qt's own texts are English and never reach a message.

#include <QFileDevice>
#include <QJsonParseError>
#include <QString>

namespace dravik {

// The reason for errno `error`, e.g. "kein Platz mehr auf dem Datenträger".
QString systemErrorText(int error);
// The same for what a QFileDevice reports; `error` is its errno where one is known (0: none).
QString fileErrorText(QFileDevice::FileError kind, int error = 0);

// What the JSON reader found wrong, e.g. "ein ungültiger Wert".
QString jsonErrorText(QJsonParseError::ParseError error);

} // namespace dravik

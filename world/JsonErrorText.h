#pragma once
// What went wrong in a JSON text, in German words: Qt's own texts for its parse
// errors are English, and a German message must not quote them.

#include <QJsonParseError>
#include <QString>

namespace world {

QString jsonErrorText(QJsonParseError::ParseError error);

} // namespace world

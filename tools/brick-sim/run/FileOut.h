#pragma once
// Writing a file the user named (a run log, an export) whole or not at all: a new
// file renamed over the old one, so a failure leaves the old one as it was. A file
// the user made read-only is not replaced behind their back, though the rename would.

#include "common/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

namespace brickSim::run {

// `what` names the file for the message ("Die Aufnahme", "Die CSV-Datei"); a failure says why, in German.
dravik::Result<> writeWhole(const QString& path, const QByteArray& bytes, const QString& what);
// The same, written piece by piece by `produce` (false: a write failed), for what is too long to hold whole.
dravik::Result<> writeWhole(const QString& path, const std::function<bool(QIODevice&)>& produce, const QString& what);

} // namespace brickSim::run

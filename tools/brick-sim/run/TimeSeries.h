#pragma once
// A run as a table, one row per brick unit (10 ms): the vehicle's pose, its wheel
// speeds, what the sensors read, the motors' states and what happened at that unit.
// CSV with a header line (the columns in docs/brick-sim.md), numbers with a point and
// as many digits as give the value back exactly, so two equal runs give equal bytes.

#include "Replay.h"
#include "common/Result.h"

#include <QByteArray>
#include <QStringList>

namespace brickSim::run {

QByteArray csvHeader();
QByteArray csvRow(const world::WorldSnapshot& world, const brick::BrickSnapshot& brick, const QStringList& events);
// The whole log replayed, unit 0 to its end.
QByteArray timeSeriesCsv(const RunLog& log);
// The same into a file, row by row (a day's run is a gigabyte); false with a German `error`.
dravik::Result<> saveTimeSeriesCsv(const RunLog& log, const QString& path);

} // namespace brickSim::run

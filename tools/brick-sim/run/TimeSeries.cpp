/*
 * Replays a log unit by unit and renders each state as a CSV line. eachRow() drives the replay and
 * hands the header, then each row, to a callback that appends to memory or writes to a file. Cells
 * carry no names, so their order in csvRow() must match csvHeader().
 */
#include "TimeSeries.h"

#include "FileOut.h"

#include <QLocale>

namespace brickSim::run {

namespace {

QByteArray exact(double d) { return QByteArray::number(d, 'g', QLocale::FloatingPointShortest); }

// Power appears only while the motor is on, as in "vor 7"; otherwise the cell tells braking from
// rolling freely.
QByteArray motor(const brick::MotorState& m)
{
    if (!m.on)
        return m.brake ? "bremst" : "frei";
    return QByteArray(m.forward ? "vor " : "zurück ") + QByteArray::number(m.power);
}

QByteArray quoted(const QString& text)
{
    QByteArray s = text.toUtf8();
    // Quoted only where a comma, quote or line break would split the cell: MotorsOn("02") becomes
    // "MotorsOn(""02"")".
    if (!s.contains(',') && !s.contains('"') && !s.contains('\n'))
        return s;
    return '"' + s.replace('"', "\"\"") + '"';
}

} // namespace

QByteArray csvHeader()
{
    return "einheit,zeit_s,x_m,y_m,richtung_rad,rad_links_m_s,rad_rechts_m_s,stossstange,helligkeit,"
           "eingang0_roh,eingang0_wert,eingang1_roh,eingang1_wert,eingang2_roh,eingang2_wert,"
           "motor0,motor1,motor2,ereignisse\n";
}

QByteArray csvRow(const world::WorldSnapshot& w, const brick::BrickSnapshot& b, const QStringList& events)
{
    QByteArrayList cells{QByteArray::number(w.time),
                         exact(double(w.time) * brick::kUnitMs / 1000.0),
                         exact(w.vehicle.x),
                         exact(w.vehicle.y),
                         exact(w.vehicle.heading),
                         exact(w.wheelSpeed[0]),
                         exact(w.wheelSpeed[1]),
                         w.bumper ? "1" : "0",
                         QByteArray::number(w.floorLight)};
    // Two cells a sensor, then one a motor; the header names columns for three of each.
    for (const auto& s : b.sensors)
        cells << QByteArray::number(s.raw) << QByteArray::number(s.value);
    for (const auto& m : b.motors)
        cells << motor(m);
    cells << quoted(events.join(QStringLiteral("; ")));
    return cells.join(',') + '\n';
}

namespace {
// Each row to `row` (false: stop), unit 0 to the log's end.
bool eachRow(const RunLog& log, const std::function<bool(const QByteArray&)>& row)
{
    Replay replay(log);
    if (!row(csvHeader()))
        return false;
    for (brick::Units t = 0;; ++t) {
        replay.stepTo(t);
        QStringList events;
        for (const RunEvent* e : replay.eventsAtNow())
            events << describeEvent(*e);
        if (!row(csvRow(replay.world().snapshot(world::World::Trail::Without), replay.brick().snapshot(), events)))
            return false;
        // Tested after the row is written, so the last unit is included: an end of 2 gives rows 0,
        // 1 and 2, an end of 0 one row.
        if (t >= replay.end())
            return true;
    }
}
} // namespace

QByteArray timeSeriesCsv(const RunLog& log)
{
    QByteArray out;
    eachRow(log, [&](const QByteArray& row) {
        out += row;
        return true;
    });
    return out;
}

dravik::Result<> saveTimeSeriesCsv(const RunLog& log, const QString& path)
{
    // A short write makes the callback return false, which ends the replay at once instead of
    // stepping through the rest.
    return writeWhole(
        path, [&](QIODevice& file) { return eachRow(log, [&](const QByteArray& row) { return file.write(row) == row.size(); }); },
        QStringLiteral("Die CSV-Datei"));
}

} // namespace brickSim::run

/*
 * Picks the criterion that suits a scene and measures a run against it. The kRules table ties a
 * criterion to its names and to a test on the scene, and its order is the order of preference.
 * makeJudge builds the matching judge, which gathers counts in see() once per unit and turns them
 * into an outcome without changing itself. TrackLine supplies the geometry of a closed track,
 * shared by TrackJudge and lapsAlongTrack.
 */
#include "RunCriteria.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace brickSim::run {

namespace {

// The first closed band with at least three points counts as the track. The pointer leads into the
// scene's own patches, so it holds only while the scene lives and its patches stay unchanged.
const world::Patch* closedBand(const world::Scene& s)
{
    for (const world::Patch& p : s.patches)
        if (p.shape == world::Patch::Shape::Band && p.closed && p.points.size() >= 3)
            return &p;
    return nullptr;
}

// The first polygon with at least three points, under the same condition on the scene's lifetime.
// SheetJudge copies the points and so does not depend on it.
const world::Patch* sheet(const world::Scene& s)
{
    for (const world::Patch& p : s.patches)
        if (p.shape == world::Patch::Shape::Polygon && p.points.size() >= 3)
            return &p;
    return nullptr;
}

QString percent(double share) { return QLocale(QLocale::German).toString(share * 100, 'f', 0) + QStringLiteral(" %"); }

// Positions along a closed centre line, by arc length.
class TrackLine final {
public:
    // A point counts as near within half the band's width plus 3 cm: for a band 2 cm wide that is
    // 4 cm from the centre line.
    explicit TrackLine(const world::Patch& band) : m_points(band.points), m_near(band.width / 2 + 0.03)
    {
        // Records the arc length at which each segment begins; the modulo adds the segment from
        // the last point back to the first. A square with sides of 1 m gets the starts 0, 1, 2, 3
        // and the length 4.
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            m_start.push_back(m_length);
            const world::Point& a = m_points[i];
            const world::Point& b = m_points[(i + 1) % m_points.size()];
            m_length += std::hypot(b.x - a.x, b.y - a.y);
        }
    }
    double length() const { return m_length; }

    // Arc position of the nearest point of the line, if `p` lies near it.
    std::optional<double> position(const world::Point& p) const
    {
        // Starting with the near limit as the best distance rejects points too far away, in which
        // case the position stays at -1.
        double best = m_near, at = -1;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const world::Point& a = m_points[i];
            const world::Point& b = m_points[(i + 1) % m_points.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            // The foot of the perpendicular as a fraction of the segment, held to its ends. For a
            // segment from (0, 0) to (1, 0) and p = (0.25, 0.01), u is 0.25 and d is 0.01. Two
            // equal neighbouring points have length 0 and are treated as one point.
            const double u = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
            const double d = std::hypot(a.x + u * dx - p.x, a.y + u * dy - p.y);
            if (d <= best) {
                best = d;
                at = m_start[i] + u * std::sqrt(len2);
            }
        }
        return at < 0 ? std::nullopt : std::optional<double>(at);
    }

    // The signed way from arc position `from` to `to`, the short way round.
    double along(double from, double to) const { return std::remainder(to - from, m_length); }

    // The scene's drawing gives the centre line's direction; its sign says which way is counter-clockwise.
    double orientation() const
    {
        // The shoelace sum is twice the signed area, positive when the points run
        // counter-clockwise with y pointing up.
        double area = 0;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const world::Point& a = m_points[i];
            const world::Point& b = m_points[(i + 1) % m_points.size()];
            area += a.x * b.y - b.x * a.y;
        }
        return area >= 0 ? 1 : -1;
    }

private:
    std::vector<world::Point> m_points;
    std::vector<double> m_start;
    double m_length = 0;
    double m_near;
};

// Coverage is kept in 100 equal bins along the line, and the way travelled as a signed sum. Going
// forth and back therefore fills bins but cancels out in laps.
class TrackJudge final : public Judge {
public:
    explicit TrackJudge(const world::Patch& band) : m_line(band), m_visited(kBins, false) {}
    void see(const world::WorldSnapshot& now) override
    {
        ++m_units;
        const auto at = m_line.position(now.lightSensor);
        if (!at)
            return;
        ++m_near;
        // A position at the very end of the line would give bin 100, so it is held to the last
        // one, 99.
        m_visited[std::min(kBins - 1, static_cast<std::size_t>(*at / m_line.length() * kBins))] = true;
        if (m_last)
            m_progress += m_line.along(*m_last, *at);
        // The last position survives a stretch away from the line, so on return the gap is bridged
        // by the short way round.
        m_last = at;
    }
    Outcome outcome(const world::WorldSnapshot&) const override
    {
        const double covered = double(std::count(m_visited.begin(), m_visited.end(), true)) / kBins;
        const double over = m_units ? double(m_near) / m_units : 0;
        // Multiplying by the orientation makes positive laps counter-clockwise whichever way the
        // track was drawn.
        const double laps = m_progress / m_line.length() * m_line.orientation();
        Outcome o;
        o.value = covered * 100;
        // At least 95 of the 100 bins must have been visited; time on the line and laps are
        // reported but do not decide.
        o.success = covered >= 0.95;
        o.text = QStringLiteral("%1 der Spur abgefahren, %2 der Zeit auf ihr, %3 Runden %4")
                     .arg(percent(covered), percent(over), QLocale(QLocale::German).toString(std::abs(laps), 'f', 2),
                          laps >= 0 ? QStringLiteral("links herum") : QStringLiteral("rechts herum"));
        return o;
    }

private:
    static constexpr std::size_t kBins = 100;
    TrackLine m_line;
    std::vector<bool> m_visited;
    std::optional<double> m_last;
    double m_progress = 0;
    long m_units = 0, m_near = 0;
};

// Even-odd test: counts the edges crossed by a ray from p towards larger x, an odd number meaning
// inside. The first condition skips horizontal edges, so the division below it cannot be by zero.
bool inside(const std::vector<world::Point>& poly, const world::Point& p)
{
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    return in;
}

class SheetJudge final : public Judge {
public:
    explicit SheetJudge(const world::Patch& sheet) : m_sheet(sheet.points) {}
    void see(const world::WorldSnapshot& now) override
    {
        ++m_units;
        // It is the vehicle's own position that counts, not its outline or the light sensor. One
        // unit off the sheet is enough to fail the run.
        m_on += inside(m_sheet, {now.vehicle.x, now.vehicle.y});
    }
    Outcome outcome(const world::WorldSnapshot&) const override
    {
        const double share = m_units ? double(m_on) / m_units : 0;
        return {m_on == m_units, share * 100, QStringLiteral("%1 der Zeit auf dem Blatt").arg(percent(share))};
    }

private:
    std::vector<world::Point> m_sheet;
    long m_units = 0, m_on = 0;
};

class ObstacleJudge final : public Judge {
public:
    void see(const world::WorldSnapshot& now) override
    {
        // Counts the moment of contact, not its length: bumper readings of on, on, off, on make
        // two hits.
        m_hits += now.bumper && !m_touching;
        m_touching = now.bumper;
    }
    Outcome outcome(const world::WorldSnapshot&) const override
    {
        return {m_hits > 0, double(m_hits), QStringLiteral("%1 Mal an ein Hindernis gestoßen").arg(m_hits)};
    }

private:
    bool m_touching = false;
    int m_hits = 0;
};

class DistanceJudge final : public Judge {
public:
    explicit DistanceJudge(world::Point start) : m_start(start) {}
    void see(const world::WorldSnapshot& now) override
    {
        // The first snapshot replaces the start given to the constructor, which remains as the
        // fallback when none was seen.
        if (!m_first) {
            m_first = true;
            m_start = {now.vehicle.x, now.vehicle.y};
        }
    }
    Outcome outcome(const world::WorldSnapshot& end) const override
    {
        const double d = std::hypot(end.vehicle.x - m_start.x, end.vehicle.y - m_start.y);
        return {d <= kBack, d,
                QStringLiteral("%1 m vom Start").arg(QLocale(QLocale::German).toString(d, 'f', 3))};
    }

private:
    static constexpr double kBack = 0.10;  // back at the start: within this of where it began
    world::Point m_start;
    bool m_first = false;
};

struct Rule {
    Criterion criterion;
    const char* name;
    const char* unit;
    bool (*fits)(const world::Scene&);
};
// The first rule that fits wins, so a scene with both a closed track and walls is judged by its
// track. The last rule accepts any scene and has to stay last, since rule() also falls back on it.
constexpr std::array<Rule, 4> kRules = {{
    {Criterion::Track, "über die Spur", "%", [](const world::Scene& s) { return closedBand(s) != nullptr; }},
    {Criterion::Sheet, "auf dem Blatt geblieben", "%", [](const world::Scene& s) { return sheet(s) != nullptr; }},
    {Criterion::Obstacles, "an Hindernisse gestoßen", "Treffer",
     [](const world::Scene& s) { return !s.walls.empty() || !s.boxes.empty(); }},
    {Criterion::Distance, "zurück am Start", "m", [](const world::Scene&) { return true; }},
}};

const Rule& rule(Criterion c)
{
    for (const Rule& r : kRules)
        if (r.criterion == c)
            return r;
    return kRules.back();
}

} // namespace

Criterion criterionFor(const world::Scene& scene)
{
    for (const Rule& r : kRules)
        if (r.fits(scene))
            return r.criterion;
    return Criterion::Distance;
}

QString criterionName(Criterion c) { return QString::fromUtf8(rule(c).name); }
QString criterionUnit(Criterion c) { return QString::fromUtf8(rule(c).unit); }

// If the scene lacks the patch a criterion needs, the distance judge takes its place. A criterion
// taken from criterionFor on the same scene does not run into this.
std::unique_ptr<Judge> makeJudge(Criterion c, const world::Scene& scene)
{
    switch (c) {
    case Criterion::Track:
        if (const world::Patch* band = closedBand(scene))
            return std::make_unique<TrackJudge>(*band);
        break;
    case Criterion::Sheet:
        if (const world::Patch* p = sheet(scene))
            return std::make_unique<SheetJudge>(*p);
        break;
    case Criterion::Obstacles: return std::make_unique<ObstacleJudge>();
    case Criterion::Distance: break;
    }
    return std::make_unique<DistanceJudge>(world::Point{scene.start.x, scene.start.y});
}

std::optional<double> lapsAlongTrack(const world::Scene& scene, const std::vector<world::Point>& trail)
{
    const world::Patch* band = closedBand(scene);
    if (!band)
        return std::nullopt;
    world::Patch wide = *band;
    // Widening by 0.2 m raises the near limit by 0.1 m, from 4 cm to 14 cm for a band 2 cm wide.
    // The copy leaves the scene's band as it is.
    wide.width += 0.2;  // the trail is the vehicle's centre, beside the edge a light sensor follows
    const TrackLine line(wide);
    double progress = 0;
    std::optional<double> last;
    for (const world::Point& p : trail) {
        const auto at = line.position(p);
        // Points away from the line add nothing, and the next near one is joined to the last near
        // one. An empty trail gives 0 laps, while a scene without a track gives no value.
        if (at && last)
            progress += line.along(*last, *at);
        if (at)
            last = at;
    }
    return progress / line.length() * line.orientation();
}

} // namespace brickSim::run

#pragma once
// How a run on a scene is judged, by what the scene has: a closed track (how much
// of it the light sensor followed, and which way round), a sheet (whether the
// vehicle stayed on it), obstacles (how often the bumper met one), or a bare floor
// (how far from the start the vehicle ended). The rules are one table (RunCriteria.cpp).
// A Judge is fed the world's snapshot once per unit and says the outcome at the end.

#include "world/Scene.h"
#include "world/World.h"

#include <QString>
#include <memory>

namespace brickSim::run {

enum class Criterion { Track, Sheet, Obstacles, Distance };

struct Outcome {
    bool success = false;
    double value = 0;   // the measure a histogram shows: per cent, hits or metres (Judge::unit)
    QString text;       // German, for a table row
};

class Judge {
public:
    virtual ~Judge() = default;
    virtual void see(const world::WorldSnapshot& now) = 0;
    virtual Outcome outcome(const world::WorldSnapshot& end) const = 0;
};

Criterion criterionFor(const world::Scene& scene);
QString criterionName(Criterion c);   // German: "über die Spur", ...
QString criterionUnit(Criterion c);   // of Outcome::value: "%", "Treffer", "m"
std::unique_ptr<Judge> makeJudge(Criterion c, const world::Scene& scene);

// Along a closed track (a band patch) in the scene, if it has one: how far the trail
// went along its centre line while near it, in laps (+ counter-clockwise, - clockwise).
std::optional<double> lapsAlongTrack(const world::Scene& scene, const std::vector<world::Point>& trail);

} // namespace brickSim::run

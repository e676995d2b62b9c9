/*
 * Turns one snapshot of the world into a JSON object, deriving the trail's length and the laps
 * from the trail in that same snapshot.
 */
#include "WorldState.h"

#include "RunCriteria.h"

#include <QJsonArray>

#include <cmath>

namespace brickSim::run {

QJsonObject worldState(const world::World& world, std::uint32_t seed, int bumperHits)
{
    const world::WorldSnapshot s = world.snapshot();
    const world::Scene scene = world.scene();
    double length = 0;
    // Sums the straight pieces between neighbours: (0, 0), (3, 4), (3, 5) gives 5 + 1 = 6.
    // Starting at 1 leaves an empty or one-point trail at 0.
    for (std::size_t i = 1; i < s.trail.size(); ++i)
        length += std::hypot(s.trail[i].x - s.trail[i - 1].x, s.trail[i].y - s.trail[i - 1].y);
    const auto laps = lapsAlongTrack(scene, s.trail);
    QJsonArray boxes;
    for (const world::BodyState& b : s.boxes)
        boxes.append(QJsonObject{{QStringLiteral("x"), b.centre.x}, {QStringLiteral("y"), b.centre.y}, {QStringLiteral("angle"), b.angle}});
    // Laps lose their sign and their unfinished part, so -2.7 is reported as 2; without a result
    // from lapsAlongTrack the key stays, with null.
    return {{QStringLiteral("scene"), scene.name},
            {QStringLiteral("seed"), static_cast<qint64>(seed)},
            {QStringLiteral("time"), static_cast<qint64>(s.time)},
            {QStringLiteral("pose"), QJsonObject{{QStringLiteral("x"), s.vehicle.x}, {QStringLiteral("y"), s.vehicle.y},
                                                 {QStringLiteral("heading"), s.vehicle.heading}}},
            {QStringLiteral("wheelSpeeds"), QJsonArray{s.wheelSpeed[0], s.wheelSpeed[1]}},
            {QStringLiteral("bumper"), s.bumper},
            {QStringLiteral("light"), s.floorLight},
            {QStringLiteral("trailLength"), length},
            {QStringLiteral("trailPoints"), static_cast<qint64>(s.trail.size())},
            {QStringLiteral("bumperHits"), bumperHits},
            {QStringLiteral("laps"), laps ? QJsonValue(std::trunc(std::abs(*laps))) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("boxes"), boxes}};
}

} // namespace brickSim::run

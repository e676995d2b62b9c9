#include "world/World.h"

#include "world/Drive.h"
#include "world/FloorRaster.h"
#include "world/Vehicle.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <numbers>

namespace world {

namespace {

constexpr double kStep = brick::kUnitMs / 1000.0;  // seconds per brick unit
constexpr brick::Units kMaxCatchUp = 1000;         // units moved at most per advance(): a long gap is no hang
constexpr std::size_t kTrailLimit = 20000;
constexpr double kTrailSpacing = 0.005;
constexpr int kNoise = 2;                          // the light reading varies by twice this at most, either way
constexpr int kLeft = 0, kAux = 1, kRight = 2;     // outputs
constexpr int kBumperInput = 0, kLightInput = 1;
constexpr float kSkin = b2_polygonRadius;          // Box2D's shapes are this much larger than their core

// A well-mixed 64-bit value from seed and time: the same unit always reads the same noise.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

b2PolygonShape boxShape(double width, double height, b2Vec2 centre = b2Vec2(0, 0), float angle = 0)
{
    // Shrunk by the skin, so that the solid's surface is where the scene says.
    const float hx = std::max(float(width / 2) - kSkin, 0.005f);
    const float hy = std::max(float(height / 2) - kSkin, 0.005f);
    b2PolygonShape s;
    s.SetAsBox(hx, hy, centre, angle);
    return s;
}

} // namespace

struct World::Impl {
    mutable std::mutex mutex;
    Scene scene;
    WorldOptions options;
    std::unique_ptr<FloorRaster> floor;  // made anew only with a new scene
    std::unique_ptr<Drive> drive;        // null when the vehicle is ideal
    std::unique_ptr<b2World> physics;
    b2Body* vehicle = nullptr;
    b2Fixture* bumperFixture = nullptr;
    std::vector<b2Body*> boxes;

    std::array<brick::MotorState, brick::kMotorCount> motors{};
    std::array<double, 2> wheel{};  // left, right
    double auxSpeed = 0;            // as a wheel speed, m/s
    double auxAngle = 0;
    brick::Units time = 0;
    bool started = false;
    // As of the last unit; written under the mutex, read without it: the brick
    // reads its inputs many times a unit.
    std::atomic<bool> bumper = false;
    std::atomic<int> reading = 0;  // the light under the sensor, noise included
    Point lightAt;
    std::deque<Point> trail;
    std::deque<Point> spotTrail;   // the light sensor's spot, spaced on its own (it moves where the centre turns)
    std::uint64_t spotAdded = 0;   // spots added since the trail was cleared
    std::uint64_t trailEpoch = 0;  // trails started so far

    void build(bool newScene);
    bool touchingSolid() const;
    void advanceAux();
    void stepOnce();
    void sense(bool stepped = false);  // stepped: right after a Box2D step, whose contacts are fresh
    bool bumperTouchesPair() const;
    Pose pose() const;
    void setPose(const Pose& p);
    bool overlapsSolid(const b2Shape& shape, const b2Transform& at) const;
    bool freeAt(const Pose& p) const;
    bool placeNear(const Pose& wanted, double farthest = 1.0);
    void placeAtStart();
    void addTrailPoint(bool always);
};

void World::Impl::build(bool newScene)
{
    // A scene made in code skips the file's checks: keep Box2D away from what it cannot take.
    const auto finite = [](const Block& b) {
        return std::isfinite(b.centre.x) && std::isfinite(b.centre.y) && std::isfinite(b.width) &&
               std::isfinite(b.height) && std::isfinite(b.angle);
    };
    std::erase_if(scene.walls, [&](const Block& b) { return !finite(b); });
    std::erase_if(scene.boxes, [&](const Block& b) { return !finite(b); });
    if (!std::isfinite(scene.width) || scene.width < kMinFloorSize)
        scene.width = kMinFloorSize;
    if (!std::isfinite(scene.height) || scene.height < kMinFloorSize)
        scene.height = kMinFloorSize;
    if (!std::isfinite(scene.start.x) || !std::isfinite(scene.start.y) || !std::isfinite(scene.start.heading))
        scene.start = {scene.width / 2, scene.height / 2, 0};
    if (newScene || !floor)
        floor = std::make_unique<FloorRaster>(scene, vehicle::kLightSpot);
    drive = scene.vehicle.ideal ? nullptr : std::make_unique<Drive>(scene.vehicle);
    physics = std::make_unique<b2World>(b2Vec2(0, 0));
    boxes.clear();
    trail.clear();
    spotTrail.clear();
    spotAdded = 0;
    ++trailEpoch;
    wheel = {};
    auxSpeed = 0;

    // The floor's rim holds the vehicle on it, like the walls.
    b2BodyDef rimDef;
    b2Body* rim = physics->CreateBody(&rimDef);
    const float w = float(scene.width), h = float(scene.height);
    // Clockwise: a chain collides on the right of its edges only, here the inside.
    const b2Vec2 corners[4] = {b2Vec2(0, 0), b2Vec2(0, h), b2Vec2(w, h), b2Vec2(w, 0)};
    b2ChainShape loop;
    loop.CreateLoop(corners, 4);
    rim->CreateFixture(&loop, 0);

    for (const Block& b : scene.walls) {
        b2BodyDef def;
        def.position.Set(float(b.centre.x), float(b.centre.y));
        def.angle = float(b.angle);
        b2Body* body = physics->CreateBody(&def);
        const b2PolygonShape shape = boxShape(b.width, b.height);
        body->CreateFixture(&shape, 0);
    }
    for (const Block& b : scene.boxes) {
        b2BodyDef def;
        def.type = b.movable ? b2_dynamicBody : b2_staticBody;
        def.position.Set(float(b.centre.x), float(b.centre.y));
        def.angle = float(b.angle);
        def.linearDamping = 6;  // the floor's friction: a pushed box stops soon
        def.angularDamping = 6;
        b2Body* body = physics->CreateBody(&def);
        const b2PolygonShape shape = boxShape(b.width, b.height);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 4;
        fd.friction = 0.3f;
        body->CreateFixture(&fd);
        boxes.push_back(body);
    }

    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.allowSleep = false;
    vehicle = physics->CreateBody(&def);
    const b2PolygonShape hull = boxShape(vehicle::kLength, vehicle::kWidth);
    b2MassData core;
    hull.ComputeMass(&core, 1);
    b2FixtureDef fd;
    fd.shape = &hull;
    fd.density = float(vehicle::kMass / core.mass);
    fd.friction = 0.3f;
    vehicle->CreateFixture(&fd);
    if (drive) {  // motors and battery sit towards the ends: harder to turn than an even slab
        b2MassData mass;
        vehicle->GetMassData(&mass);
        mass.I *= float(vehicle::kTurnInertia);
        vehicle->SetMassData(&mass);
    }
    // The bumper: a strip across the whole front, square to its corners (a
    // sensor needs no skin), reaching a little beyond it; its sides stay just
    // within the body's, so a wall the vehicle scrapes along is not felt.
    const float front = float(vehicle::kLength / 2);
    const float depth = 0.01f + float(vehicle::kBumperDepth);
    b2PolygonShape strip;
    strip.SetAsBox(depth / 2, float(vehicle::kWidth / 2 - vehicle::kBumperInset),
                   b2Vec2(front + float(vehicle::kBumperDepth) - depth / 2, 0), 0);
    strip.m_radius = 0;
    b2FixtureDef sd;
    sd.shape = &strip;
    sd.isSensor = true;
    bumperFixture = vehicle->CreateFixture(&sd);

    placeAtStart();
    trail.clear();
    spotTrail.clear();
    spotAdded = 0;
    ++trailEpoch;
    addTrailPoint(true);
    sense();
}

Pose World::Impl::pose() const
{
    const b2Vec2 p = vehicle->GetPosition();
    return {p.x, p.y, vehicle->GetAngle()};
}

void World::Impl::setPose(const Pose& p)
{
    vehicle->SetTransform(b2Vec2(float(p.x), float(p.y)), float(p.heading));
    vehicle->SetLinearVelocity(b2Vec2(0, 0));
    vehicle->SetAngularVelocity(0);
    wheel = {};
    if (drive)
        drive->stop();
}

bool World::Impl::overlapsSolid(const b2Shape& shape, const b2Transform& at) const
{
    // Only fixtures whose bounds meet the shape's can touch it: the broad phase
    // names those, so a unit tests the few solids near the bumper, not every one.
    class Overlap final : public b2QueryCallback {
    public:
        Overlap(const b2Shape& shape, const b2Transform& at, const b2Body* skip) : m_shape(shape), m_at(at), m_skip(skip) {}
        bool ReportFixture(b2Fixture* f) override
        {
            const b2Body* body = f->GetBody();
            if (body == m_skip)
                return true;
            for (int child = 0; child < f->GetShape()->GetChildCount(); ++child)
                if (b2TestOverlap(&m_shape, 0, f->GetShape(), child, m_at, body->GetTransform())) {
                    found = true;
                    return false;  // one is enough
                }
            return true;
        }
        bool found = false;

    private:
        const b2Shape& m_shape;
        const b2Transform& m_at;
        const b2Body* m_skip;
    };
    b2AABB bounds;
    shape.ComputeAABB(&bounds, at, 0);  // our probes are polygons: one child
    Overlap query(shape, at, vehicle);
    physics->QueryAABB(&query, bounds);
    return query.found;
}

bool World::Impl::freeAt(const Pose& p) const
{
    const double halfDiagonal = std::hypot(vehicle::kLength, vehicle::kWidth) / 2;
    if (p.x < halfDiagonal * 0.5 || p.y < halfDiagonal * 0.5 || p.x > scene.width - halfDiagonal * 0.5 ||
        p.y > scene.height - halfDiagonal * 0.5)
        return false;
    const b2PolygonShape hull = boxShape(vehicle::kLength, vehicle::kWidth);
    return !overlapsSolid(hull, b2Transform(b2Vec2(float(p.x), float(p.y)), b2Rot(float(p.heading))));
}

bool World::Impl::placeNear(const Pose& wanted, double farthest)
{
    // The nearest free spot at the wanted heading, searched outwards ring by ring.
    constexpr double kRing = 0.01;
    constexpr int kDirections = 24;
    Pose p = wanted;
    p.x = std::clamp(p.x, 0.0, scene.width);
    p.y = std::clamp(p.y, 0.0, scene.height);
    for (double r = 0; r <= farthest; r += kRing) {
        for (int k = 0; k < (r == 0 ? 1 : kDirections); ++k) {
            const double a = k * 2 * std::numbers::pi / kDirections;
            const Pose q{p.x + r * std::cos(a), p.y + r * std::sin(a), p.heading};
            if (freeAt(q)) {
                setPose(q);
                return true;
            }
        }
    }
    return false;
}

void World::Impl::placeAtStart()
{
    // A vehicle made to stand inside a solid would be thrust out through whatever
    // gives, the floor's rim included: a start with no free spot near it (a scene
    // made in code; a file's start is checked when read) takes the nearest free one
    // anywhere on the floor. Only a floor with none at all keeps it at the start.
    if (placeNear(scene.start) || placeNear(scene.start, std::hypot(scene.width, scene.height)))
        return;
    setPose({std::clamp(scene.start.x, 0.0, scene.width), std::clamp(scene.start.y, 0.0, scene.height),
             scene.start.heading});
}

void World::Impl::addTrailPoint(bool always)
{
    const b2Vec2 c = vehicle->GetPosition();
    if (!always && vehicle->GetLinearVelocity().LengthSquared() == 0 && vehicle->GetAngularVelocity() == 0)
        return;  // standing still: neither trail can grow
    if (always || trail.empty() || std::hypot(c.x - trail.back().x, c.y - trail.back().y) >= kTrailSpacing) {
        trail.push_back({c.x, c.y});
        if (trail.size() > kTrailLimit)
            trail.pop_front();
    }
    const float a = vehicle->GetAngle();
    const Point spot{c.x + vehicle::kLightAhead * std::cos(a), c.y + vehicle::kLightAhead * std::sin(a)};
    if (always || spotTrail.empty() ||
        std::hypot(spot.x - spotTrail.back().x, spot.y - spotTrail.back().y) >= kTrailSpacing) {
        spotTrail.push_back(spot);
        ++spotAdded;
        if (spotTrail.size() > kTrailLimit)
            spotTrail.pop_front();
    }
}

void World::Impl::advanceAux()
{
    auxAngle = std::remainder(auxAngle + auxSpeed / vehicle::speedFor(brick::kMaxPower) * 2 * std::numbers::pi *
                                             vehicle::kAuxTurnsPerSecond * kStep,
                              2 * std::numbers::pi);
}

bool World::Impl::touchingSolid() const
{
    for (const b2ContactEdge* e = vehicle->GetContactList(); e; e = e->next)
        if (e->contact->IsTouching() && !e->contact->GetFixtureA()->IsSensor() && !e->contact->GetFixtureB()->IsSensor())
            return true;
    return false;
}

void World::Impl::stepOnce()
{
    if (drive) {
        const brick::MotorState& a = motors[kAux];
        if (a.on || a.brake)  // the shaft follows its motor as a wheel does
            auxSpeed += (vehicle::targetSpeed(a, 1) - auxSpeed) * (1 - std::exp(-kStep / vehicle::kMotorLag));
        else
            auxSpeed = vehicle::nextWheelSpeed(auxSpeed, a, kStep);
        drive->push(*vehicle, motors[kLeft], motors[kRight], kStep);
        physics->Step(float(kStep), 8, 3);
        drive->observe(*vehicle, touchingSolid());
        wheel = drive->speed();
        advanceAux();
        addTrailPoint(false);
        return;
    }
    wheel[0] = vehicle::nextWheelSpeed(wheel[0], motors[kLeft], kStep);
    wheel[1] = vehicle::nextWheelSpeed(wheel[1], motors[kRight], kStep);
    auxSpeed = vehicle::nextWheelSpeed(auxSpeed, motors[kAux], kStep);
    advanceAux();

    // Ideal: the body moves exactly as its wheels say, unless a solid is in the way.
    const double v = (wheel[0] + wheel[1]) / 2;
    const double omega = (wheel[1] - wheel[0]) / vehicle::kTrack;
    const float heading = vehicle->GetAngle();
    vehicle->SetLinearVelocity(b2Vec2(float(v * std::cos(heading)), float(v * std::sin(heading))));
    vehicle->SetAngularVelocity(float(omega));
    physics->Step(float(kStep), 8, 3);
    addTrailPoint(false);
}

void World::Impl::sense(bool stepped)
{
    const Pose p = pose();
    lightAt = {p.x + vehicle::kLightAhead * std::cos(p.heading), p.y + vehicle::kLightAhead * std::sin(p.heading)};
    const double spot = floor->spotBrightness(lightAt);
    // Two draws of -kNoise..kNoise: small deviations often, large ones seldom.
    const std::uint64_t r = mix(options.seed * 0x100000001B3ull ^ std::uint64_t(time));
    const auto noise = static_cast<int>((r & 0xFFFF) % (2 * kNoise + 1)) + static_cast<int>((r >> 16 & 0xFFFF) % (2 * kNoise + 1)) -
                       2 * kNoise;
    reading.store(std::clamp(static_cast<int>(spot + 0.5) + noise, 0, 100), std::memory_order_relaxed);

    bumper.store(stepped ? bumperTouchesPair() : overlapsSolid(*bumperFixture->GetShape(), vehicle->GetTransform()),
                 std::memory_order_relaxed);
}

bool World::Impl::bumperTouchesPair() const
{
    // After a step Box2D holds a contact for every solid whose bounds, widened by
    // its margin, meet the bumper's: the broad phase has already found them, so
    // only those few are tested, at the poses the step left.
    for (const b2ContactEdge* e = vehicle->GetContactList(); e; e = e->next) {
        const b2Contact* c = e->contact;
        const bool a = c->GetFixtureA() == bumperFixture;
        if (!a && c->GetFixtureB() != bumperFixture)
            continue;
        const b2Fixture* other = a ? c->GetFixtureB() : c->GetFixtureA();
        if (other->IsSensor())
            continue;
        if (b2TestOverlap(bumperFixture->GetShape(), 0, other->GetShape(), a ? c->GetChildIndexB() : c->GetChildIndexA(),
                          vehicle->GetTransform(), other->GetBody()->GetTransform()))
            return true;
    }
    return false;
}

World::World(Scene scene, WorldOptions options) : m(std::make_unique<Impl>())
{
    m->scene = std::move(scene);
    m->options = options;
    m->build(true);
}

World::~World() = default;

int World::light(int input, brick::Units)
{
    return input == kLightInput ? m->reading.load(std::memory_order_relaxed) : 0;  // no light sensor elsewhere: nothing seen
}

bool World::contact(int input, brick::Units)
{
    return input == kBumperInput && m->bumper.load(std::memory_order_relaxed);
}

void World::motorChanged(int output, const brick::MotorState& state, brick::Units)
{
    std::lock_guard lock(m->mutex);
    if (output >= 0 && output < brick::kMotorCount)
        m->motors[static_cast<std::size_t>(output)] = state;
}

void World::sensorChanged(int, int, int, brick::Units)
{
    // The brick decides what a set-up reads (docs/brick.md); the world's sensors
    // are always there.
}

void World::advance(brick::Units time)
{
    std::lock_guard lock(m->mutex);
    if (!m->started || time < m->time) {  // the first unit, or a new brick whose time starts again
        m->started = true;
        m->time = time - 1;
    }
    const brick::Units n = std::min(time - m->time, kMaxCatchUp);
    if (n <= 0)
        return;
    for (brick::Units i = 0; i < n; ++i)
        m->stepOnce();
    m->time = time;
    m->sense(true);
}

WorldSnapshot World::snapshot() const
{
    return snapshot(Trail::With);
}

WorldSnapshot World::snapshotSince(std::uint64_t epoch, std::uint64_t spotsSeen) const
{
    WorldSnapshot s = snapshot(Trail::Without);
    std::lock_guard lock(m->mutex);
    // The deque holds the last spotTrail.size() of spotAdded spots.
    const std::uint64_t first = m->spotAdded - m->spotTrail.size();
    const std::uint64_t from = epoch == m->trailEpoch ? std::clamp(spotsSeen, first, m->spotAdded) : first;
    s.spotTrail.assign(m->spotTrail.begin() + static_cast<std::ptrdiff_t>(from - first), m->spotTrail.end());
    s.spotFirst = from;
    return s;
}

WorldSnapshot World::snapshot(Trail trail) const
{
    std::lock_guard lock(m->mutex);
    WorldSnapshot s;
    s.time = m->time;
    s.vehicle = m->pose();
    s.auxAngle = m->auxAngle;
    s.motors = m->motors;
    s.wheelSpeed = m->wheel;
    if (m->drive)
        s.wheelBlocked = m->drive->blocked();
    s.bumper = m->bumper.load(std::memory_order_relaxed);
    s.floorLight = m->reading.load(std::memory_order_relaxed);
    s.lightSensor = m->lightAt;
    if (trail == Trail::With) {
        s.trail.assign(m->trail.begin(), m->trail.end());
        s.spotTrail.assign(m->spotTrail.begin(), m->spotTrail.end());
        s.spotFirst = m->spotAdded - m->spotTrail.size();
    }
    s.spotAdded = m->spotAdded;
    s.trailEpoch = m->trailEpoch;
    for (const b2Body* b : m->boxes)
        s.boxes.push_back({{b->GetPosition().x, b->GetPosition().y}, b->GetAngle()});
    return s;
}

Scene World::scene() const
{
    std::lock_guard lock(m->mutex);
    return m->scene;
}

void World::loadScene(Scene scene)
{
    std::lock_guard lock(m->mutex);
    m->scene = std::move(scene);
    m->build(true);
}

void World::reset()
{
    std::lock_guard lock(m->mutex);
    m->build(false);
}

void World::place(const Pose& pose)
{
    if (!std::isfinite(pose.x) || !std::isfinite(pose.y) || !std::isfinite(pose.heading))
        return;
    std::lock_guard lock(m->mutex);
    if (!m->placeNear(pose))
        return;  // nowhere free near there: the vehicle stays
    m->trail.clear();
    m->spotTrail.clear();
    m->spotAdded = 0;
    ++m->trailEpoch;
    m->addTrailPoint(true);
    m->sense();
}

} // namespace world

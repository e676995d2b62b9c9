/*
 * Turns JSON bytes into a Scene in one pass from the top down. parseScene parses the document and
 * hands its root to scene(), whose helpers throw a Fault at the first thing they refuse;
 * parseScene catches it and returns a failed result, so a half-filled Scene never gets out. The
 * order of reading matters: the floor's size comes first because the start and the blocks are held
 * to it, one point budget runs through the patches, and checkScene comes last because it needs the
 * whole scene. loadSceneFile only fetches the bytes, from a resource or from disk.
 */
#include "world/SceneFile.h"

#include "common/RegularFile.h"
#include "common/SystemError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace world {

namespace {

// Thrown by the readers below and caught in parseScene. The text leaves out the file's name, which
// failure() puts in front.
struct Fault {
    QString text;
};

// An empty `at` stands for the root object and adds nothing; "walls[2]" adds " (in „walls[2]“)".
QString where(const QString& at) { return at.isEmpty() ? QString() : QStringLiteral(" (in „%1“)").arg(at); }

// Reads one JSON object, key by key, and refuses what does not belong there.
class Fields final {
public:
    // The keys are checked before any value is read, so a misspelt optional key such as "angel" is
    // refused instead of quietly leaving the angle at its default.
    Fields(const QJsonObject& o, QString at, std::initializer_list<const char*> allowed) : m_o(o), m_at(std::move(at))
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = false;
            for (const char* a : allowed)
                known = known || it.key() == QLatin1String(a);
            if (!known)
                throw Fault{QStringLiteral("Der Schlüssel „%1“ ist unbekannt%2.").arg(it.key(), where(m_at))};
        }
    }

    bool has(const char* key) const { return m_o.contains(QLatin1String(key)); }

    // A key whose value is null counts as present here; it is the type check in typed() that then
    // refuses it.
    QJsonValue need(const char* key) const
    {
        if (!has(key))
            throw Fault{QStringLiteral("Der Schlüssel „%1“ fehlt%2.").arg(QLatin1String(key), where(m_at))};
        return m_o.value(QLatin1String(key));
    }

    // The value at key, refused unless it is of the kind `is` checks for.
    QJsonValue typed(const char* key, bool (QJsonValue::*is)() const, const char* kind) const
    {
        const QJsonValue v = need(key);
        // Calls the QJsonValue test that was passed in. Nothing is converted, so the text "3" is
        // no number.
        if (!(v.*is)())
            throw Fault{QStringLiteral("„%1“ muss %2 sein%3.").arg(QLatin1String(key), QLatin1String(kind), where(m_at))};
        return v;
    }

    double number(const char* key, double min, double max) const
    {
        const double d = typed(key, &QJsonValue::isDouble, "eine Zahl").toDouble();
        // Both bounds are allowed values. The test for finite is needed on its own, since NaN
        // compares false with either bound and would slip through.
        if (!std::isfinite(d) || d < min || d > max)
            throw Fault{QStringLiteral("„%1“ = %2 liegt nicht in %3 bis %4%5.")
                            .arg(QLatin1String(key))
                            .arg(d)
                            .arg(min)
                            .arg(max)
                            .arg(where(m_at))};
        return d;
    }

    // Only a missing key gives `otherwise`, which is not itself checked; a value that is there
    // must still have the right type and range.
    double number(const char* key, double min, double max, double otherwise) const
    {
        return has(key) ? number(key, min, max) : otherwise;
    }

    // JSON has no integer type of its own, so the value is read as a double: 50 and 50.0 pass,
    // 50.5 is refused. The range check comes first and keeps the cast within int.
    int brightness(const char* key) const
    {
        const double d = number(key, 0, 100);
        if (d != std::floor(d))
            throw Fault{QStringLiteral("„%1“ muss eine ganze Zahl von 0 bis 100 sein%2.")
                            .arg(QLatin1String(key), where(m_at))};
        return static_cast<int>(d);
    }

    // `required` decides only about a missing key: an optional text that is there but is not a
    // string is refused all the same.
    QString text(const char* key, bool required) const
    {
        if (!required && !has(key))
            return {};
        return typed(key, &QJsonValue::isString, "ein Text").toString();
    }

    bool flag(const char* key, bool otherwise) const
    {
        return has(key) ? typed(key, &QJsonValue::isBool, "true oder false").toBool() : otherwise;
    }

    QJsonArray array(const char* key, bool required) const
    {
        if (!required && !has(key))
            return {};
        return typed(key, &QJsonValue::isArray, "eine Liste").toArray();
    }

    QJsonObject object(const char* key) const { return typed(key, &QJsonValue::isObject, "ein Objekt").toObject(); }

    const QString& at() const { return m_at; }

private:
    // Held by value, because a Fields may be built from a temporary, as `start` is in scene().
    QJsonObject m_o;
    QString m_at;
};

// A list of at most `most` entries, refused whole before any entry is read.
QJsonArray bounded(const Fields& f, const char* key, int most, const char* what)
{
    // A missing list counts as an empty one.
    const QJsonArray list = f.array(key, false);
    if (list.size() > most)
        throw Fault{QStringLiteral("„%1“ hat %2 %3; erlaubt sind höchstens %4.")
                        .arg(QLatin1String(key))
                        .arg(list.size())
                        .arg(QString::fromUtf8(what))
                        .arg(most)};
    return list;
}

// `at` already names the entry itself, such as "boxes[0]", so the message needs no where().
QJsonObject objectAt(const QJsonArray& list, int i, const QString& at)
{
    if (!list.at(i).isObject())
        throw Fault{QStringLiteral("„%1“ muss ein Objekt sein.").arg(at)};
    return list.at(i).toObject();
}

// `budget` is what the patches read so far have left of kMaxScenePoints, and this list is taken
// off it. Reaching 0 is allowed: one patch of 20000 points passes, and a single point more in a
// later patch makes it -1 and is refused.
std::vector<Point> points(const QJsonArray& list, const QString& at, int& budget)
{
    std::vector<Point> out;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonArray xy = list.at(i).toArray();
        const bool pair = list.at(i).isArray() && xy.size() == 2 && xy.at(0).isDouble() && xy.at(1).isDouble();
        // Can run before `pair` is tested: a value that is no array gives an empty one, and an
        // entry beyond its end reads as 0. The test below then refuses it.
        const double x = xy.at(0).toDouble(), y = xy.at(1).toDouble();
        if (!pair || !std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kMaxCoordinate ||
            std::abs(y) > kMaxCoordinate)
            throw Fault{QStringLiteral("Punkt %1 muss ein Paar von Zahlen [x, y] sein (in „%2“).").arg(i).arg(at)};
        out.push_back({x, y});
    }
    budget -= static_cast<int>(out.size());
    if (budget < 0)
        throw Fault{QStringLiteral("Die Flächen haben zusammen mehr als %1 Punkte.").arg(kMaxScenePoints)};
    return out;
}

Patch patch(const QJsonObject& o, const QString& at, int& budget)
{
    const bool band = o.contains(QLatin1String("band"));
    // Equal flags mean that both keys are there or neither is; exactly one must be.
    if (band == o.contains(QLatin1String("polygon")))
        throw Fault{QStringLiteral("Eine Fläche ist entweder „band“ oder „polygon“%1.").arg(where(at))};
    Patch p;
    if (band) {
        // Each shape has its own list of allowed keys, so a "width" or "closed" on a polygon is
        // refused as unknown.
        const Fields f(o, at, {"band", "width", "closed", "brightness"});
        p.shape = Patch::Shape::Band;
        p.points = points(f.array("band", true), at + QStringLiteral(".band"), budget);
        if (p.points.size() < 2)
            throw Fault{QStringLiteral("Ein Band braucht mindestens 2 Punkte%1.").arg(where(at))};
        p.width = f.number("width", kMinBandWidth, kMaxBandWidth);
        p.closed = f.flag("closed", true);
        p.brightness = f.brightness("brightness");
    } else {
        const Fields f(o, at, {"polygon", "brightness"});
        p.shape = Patch::Shape::Polygon;
        p.points = points(f.array("polygon", true), at + QStringLiteral(".polygon"), budget);
        if (p.points.size() < 3)
            throw Fault{QStringLiteral("Ein Vieleck braucht mindestens 3 Punkte%1.").arg(where(at))};
        p.brightness = f.brightness("brightness");
    }
    return p;
}

// Needs s.width and s.height to be read already, as they bound the centre and the sides. `box`
// also decides whether "movable" is an allowed key.
Block block(const QJsonObject& o, const QString& at, bool box, const Scene& s)
{
    const Fields f = box ? Fields(o, at, {"x", "y", "width", "height", "angle", "movable"})
                         : Fields(o, at, {"x", "y", "width", "height", "angle"});
    Block b;
    b.centre = {f.number("x", 0, s.width), f.number("y", 0, s.height)};
    // Both sides are held to the longer edge of the floor, since the angle can lay either side
    // along it: on a floor of 2 by 1 m, width and height may each be up to 2.
    const double longest = std::max(s.width, s.height);
    b.width = f.number("width", kMinBlockSize, longest);
    b.height = f.number("height", kMinBlockSize, longest);
    b.angle = sceneRadians(f.number("angle", -kMaxDegrees, kMaxDegrees, 0));
    b.movable = box && f.flag("movable", false);
    return b;
}

// The vehicle's behaviour on this scene: ideal or with dynamics, mismatch, battery.
VehicleSetup vehicleSetup(const QJsonObject& o)
{
    const Fields f(o, QStringLiteral("vehicle"), {"ideal", "mismatch", "battery"});
    // The defaults of VehicleSetup serve as the fallbacks, so an empty "vehicle" object means the
    // same as none. The writer relies on this when it leaves the key out.
    VehicleSetup v;
    v.ideal = f.flag("ideal", v.ideal);
    v.mismatch = f.number("mismatch", -0.2, 0.2, v.mismatch);
    v.battery = f.number("battery", 0.5, 1, v.battery);
    return v;
}

Scene scene(const QJsonObject& root)
{
    const Fields f(root, {}, {"format", "name", "description", "width", "height", "floor", "start", "patches",
                              "walls", "boxes", "vehicle"});
    if (f.number("format", 1, 1) != 1)
        throw Fault{QStringLiteral("„format“ muss 1 sein.")};
    Scene s;
    // Trimmed before the test, so a name of blanks alone is refused as empty.
    s.name = f.text("name", true).trimmed();
    if (s.name.isEmpty())
        throw Fault{QStringLiteral("„name“ ist leer.")};
    s.description = f.text("description", false);
    // Must come before the start, the walls and the boxes, whose ranges use the size.
    s.width = f.number("width", kMinFloorSize, kMaxFloorSize);
    s.height = f.number("height", kMinFloorSize, kMaxFloorSize);
    s.floorBrightness = f.brightness("floor");

    const Fields start(f.object("start"), QStringLiteral("start"), {"x", "y", "heading"});
    s.start = {start.number("x", 0, s.width), start.number("y", 0, s.height),
               sceneRadians(start.number("heading", -kMaxDegrees, kMaxDegrees, 0))};

    // One budget for all patches, handed on by reference; a fresh one for each patch would lift
    // the limit on their sum.
    int budget = kMaxScenePoints;
    const QJsonArray patches = bounded(f, "patches", kMaxScenePatches, "Flächen");
    for (int i = 0; i < patches.size(); ++i) {
        const QString at = QStringLiteral("patches[%1]").arg(i);
        s.patches.push_back(patch(objectAt(patches, i, at), at, budget));
    }
    // Walls are read before boxes, so with a fault in both the wall's is reported.
    for (const bool box : {false, true}) {
        const char* key = box ? "boxes" : "walls";
        const QJsonArray list = box ? bounded(f, key, kMaxSceneBoxes, "Kisten") : bounded(f, key, kMaxSceneWalls, "Wände");
        for (int i = 0; i < list.size(); ++i) {
            const QString at = QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
            (box ? s.boxes : s.walls).push_back(block(objectAt(list, i, at), at, box, s));
        }
    }
    if (f.has("vehicle"))
        s.vehicle = vehicleSetup(f.object("vehicle"));
    // A limit of its own, as the one on the list counts fixed boxes too: 1000 boxes with 200
    // movable pass, with 201 they do not.
    const auto movable = std::count_if(s.boxes.begin(), s.boxes.end(), [](const Block& b) { return b.movable; });
    if (movable > kMaxMovableBoxes)
        throw Fault{QStringLiteral("„boxes“ hat %1 bewegliche Kisten; erlaubt sind höchstens %2.")
                        .arg(movable)
                        .arg(kMaxMovableBoxes)};
    // Compares the bodies with each other and with the start, so it can only run once all of them
    // are in place. Its description already names the body at fault.
    if (const dravik::Result<> checked = checkScene(s); !checked.ok())
        throw Fault{checked.description};
    return s;
}

SceneResult failure(const QString& fileName, const QString& fault)
{
    return SceneResult::failure(QStringLiteral("Szenendatei „%1“: %2").arg(fileName, fault));
}

} // namespace

// The order of the operations is part of the format: sceneDegrees searches for degrees that give
// the same bits through this very expression. Multiplying by a ready-made pi / 180 could round
// differently and shift the angles of files already written.
double sceneRadians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

SceneResult parseScene(const QByteArray& json, const QString& fileName)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(fileName, QStringLiteral("kein gültiges JSON (%1, bei Zeichen %2).")
                                     .arg(dravik::jsonErrorText(parseError.error))
                                     .arg(parseError.offset));
    // A list at the top level is valid JSON too, so this needs a test of its own.
    if (!doc.isObject())
        return failure(fileName, QStringLiteral("Die Datei muss ein JSON-Objekt enthalten."));
    // Only a Fault becomes a failed result; other exceptions, such as one for lack of memory, pass
    // on to the caller.
    try {
        return SceneResult::of(scene(doc.object()));
    } catch (const Fault& f) {
        return failure(fileName, f.text);
    }
}

SceneResult loadSceneFile(const QString& path)
{
    // The leading colon is Qt's mark for a resource. The size limit below does not apply to this
    // branch.
    if (path.startsWith(QLatin1Char(':'))) {  // a built-in scene, compiled in
        QFile builtIn(path);
        if (!builtIn.open(QIODevice::ReadOnly))
            return failure(path, QStringLiteral("fehlt."));
        return parseScene(builtIn.readAll(), path);
    }
    // A FIFO or a device named as a scene is refused at once, never read on.
    const dravik::Result<dravik::FileContents> file =
        dravik::readRegularFile(path, kMaxSceneFileBytes, dravik::FollowLinks::Yes, dravik::Content::Text);
    // The two flags are looked at before ok(), so that these cases get their own wording; any
    // other failure is reported with the description it came with.
    if (file.value.tooBig)
        return failure(path, QStringLiteral("ist größer als %1 Bytes.").arg(kMaxSceneFileBytes));
    if (file.value.missing)
        return failure(path, QStringLiteral("fehlt."));
    if (!file.ok())
        return failure(path, QStringLiteral("ist %1.").arg(file.description));
    return parseScene(file.value.bytes, path);
}

} // namespace world

#pragma once
// A simulator window over a world and a stepped brick, so a test moves time
// itself, and the brick calls a test needs to download and start a program.

#include "SimWindow.h"
#include "WorldView.h"
#include "brick/VirtualBrick.h"
#include "programs.h"
#include "world/Scenes.h"

#include <QTest>
#include <memory>

namespace simTest {

struct SimFixture {
    std::unique_ptr<world::World> world;
    brick::ScaledClock clock;
    brick::SteppedClock brickClock;  // the brick moves only when the test says
    std::unique_ptr<brick::SoundOutput> sound;  // the brick's speaker, if set before make(); else silent
    std::unique_ptr<brick::VirtualBrick> brick;
    std::unique_ptr<brickSim::SimWindow> window;

    // False with the reason in `error` when the scene does not load.
    bool make(const QString& scene, QString* error)
    {
        window.reset();
        brick.reset();
        world::WorldResult made = world::makeWorld(scene);
        if (!made.ok()) {
            *error = made.description;
            return false;
        }
        world = std::move(made.value);
        brick::BrickOptions o;
        o.clock = &brickClock;
        o.environment = world.get();
        o.sound = sound.get();
        brick = std::make_unique<brick::VirtualBrick>(o);
        window = std::make_unique<brickSim::SimWindow>(brickSim::SimParts{*world, *brick, clock}, scene);
        return true;
    }

    // make(), then the window shown at a size that fits the offscreen screen and Xvfb's.
    bool open(const QString& scene, QString* error)
    {
        if (!make(scene, error))
            return false;
        window->resize(900, 640);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            *error = QStringLiteral("the window was never exposed");
            return false;
        }
        return true;
    }

    dravik::CallResult call(dravik::Op op, std::vector<dravik::Value> args = {})
    {
        const auto* info = dravik::findOperation(static_cast<int>(op));
        const auto kind = info && info->argCount() == 0 ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method;
        return brick->call(static_cast<int>(op), kind, args);
    }

    // Downloads the body as task 0 of the slot and starts it, as the window's handlers do.
    bool run(int slot, const brick::test::Body& body)
    {
        using brick::test::N;
        if (!call(dravik::Op::SelectSlot, {N(slot)}).ok() || call(dravik::Op::TaskBegin, {N(0)}).value != dravik::Value::flag(true))
            return false;
        for (const auto& c : body)
            call(c.op, c.args);
        return call(dravik::Op::TaskEnd).value.toInt() == 0 && call(dravik::Op::TaskStart, {N(0)}).value == dravik::Value::flag(true);
    }

    // Lets the window's timer draw what the world now shows (after a change: else nothing is drawn).
    bool settle() const
    {
        const int before = window->view()->frames();
        return QTest::qWaitFor([&] { return window->view()->frames() > before; }, 5000);
    }
};

} // namespace simTest

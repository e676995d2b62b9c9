// The virtual brick's side of the firmware comparison: runs one built-in program
// on a stepped VirtualBrick in a scripted world and prints its motor log as the
// pins would show it, one line per change: "<unit> <output> <fwd|bwd|brake> <duty>".
//
//   vb_motor_log PROGRAM UNITS [contact INPUT UNIT VALUE]... [light INPUT UNIT LEVEL]...
//
// PROGRAM is the caption of a built-in program; UNITS how long it runs after TaskStart.
// Unit 0 is the TaskStart; each output's state at unit 0 is printed first.

#include "brick/VirtualBrick.h"
#include "common/Operations.h"
#include "programs/Programs.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

using brick::MotorState;
using brick::ScriptedEnvironment;
using dravik::Op;
using dravik::Value;

struct Pins {
    const char* dir;
    int duty;
    bool operator==(const Pins& o) const { return std::strcmp(dir, o.dir) == 0 && duty == o.duty; }
};

// What the firmware puts on the pins for a motor state.
Pins project(const MotorState& m)
{
    if (!m.on)
        return {"brake", 255};
    return {m.forward ? "fwd" : "bwd", 32 * (m.power + 1) - 1};
}

dravik::CallResult call(brick::VirtualBrick& b, Op op, const std::vector<Value>& args)
{
    const auto* info = dravik::findOperation(static_cast<int>(op));
    const auto kind = info && info->argCount() == 0 ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method;
    return b.call(static_cast<int>(op), kind, args);
}

Value n(int v) { return Value::int16(static_cast<std::int16_t>(v)); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vb_motor_log PROGRAM UNITS [contact|light INPUT UNIT VALUE]...\n");
        return 2;
    }
    const programs::Program* program = nullptr;
    for (const programs::Program* p : programs::builtIn())
        if (std::strcmp(p->caption, argv[1]) == 0)
            program = p;
    if (!program) {
        std::fprintf(stderr, "vb_motor_log: no built-in program \"%s\"\n", argv[1]);
        return 2;
    }
    const int units = std::atoi(argv[2]);
    std::map<int, std::vector<ScriptedEnvironment::Step>> contact, light;
    if ((argc - 3) % 4 != 0) {
        std::fprintf(stderr, "vb_motor_log: each script step is KIND INPUT UNIT VALUE\n");
        return 2;
    }
    for (int i = 3; i + 3 < argc; i += 4) {
        const bool isContact = std::strcmp(argv[i], "contact") == 0;
        if (!isContact && std::strcmp(argv[i], "light") != 0) {
            std::fprintf(stderr, "vb_motor_log: unknown script step %s\n", argv[i]);
            return 2;
        }
        auto& table = isContact ? contact : light;
        table[std::atoi(argv[i + 1])].push_back({std::atoi(argv[i + 2]), std::atoi(argv[i + 3])});
    }

    dravik::SteppedClock clock;
    ScriptedEnvironment env;
    for (auto& [input, steps] : contact)
        env.setContact(input, steps);
    for (auto& [input, steps] : light)
        env.setLight(input, steps);
    brick::BrickOptions o;
    o.clock = &clock;
    o.environment = &env;
    brick::VirtualBrick b(o);

    bool ok = call(b, Op::SelectSlot, {n(program->slot)}).ok() && call(b, Op::TaskBegin, {n(0)}).ok();
    for (const programs::Step& step : program->body)
        ok = ok && call(b, step.op, programs::arguments(step)).ok();
    ok = ok && call(b, Op::TaskEnd, {}).value.toInt() == 0;
    if (!ok) {
        std::fprintf(stderr, "vb_motor_log: the download failed\n");
        return 1;
    }
    // Sensor scripts count from the program's start, as the harness's do.
    const brick::Units start = b.snapshot().time;
    if (start != 0) {
        std::fprintf(stderr, "vb_motor_log: the brick's clock moved during the download\n");
        return 1;
    }
    env.clearMotorLog();
    if (!call(b, Op::TaskStart, {n(0)}).value.toFlag()) {
        std::fprintf(stderr, "vb_motor_log: TaskStart failed\n");
        return 1;
    }
    for (int u = 0; u < units; ++u)
        b.advance(1);

    Pins last[brick::kMotorCount] = {{"brake", 255}, {"brake", 255}, {"brake", 255}};
    for (int i = 0; i < brick::kMotorCount; ++i)
        std::printf("0 %d %s %d\n", i, last[i].dir, last[i].duty);
    for (const auto& change : env.motorLog()) {
        const Pins p = project(change.state);
        if (change.time >= units || p == last[change.output])
            continue;
        last[change.output] = p;
        std::printf("%lld %d %s %d\n", static_cast<long long>(change.time - start), change.output, p.dir, p.duty);
    }
    return 0;
}

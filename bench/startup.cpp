// Start to the first painted window, and the peak memory by then: the real
// dravik (--quit-after-first-paint) beside a minimal Qt Widgets window with one
// label, run by turns on one platform. A child's first-paint line (the time and
// the window's title) proves it painted; wait4() gives its peak memory.
//
// bench_startup PLATFORM ANCHOR DRAVIK     (PLATFORM: offscreen or xcb)

#include "Table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Start {
    double ms;
    double peakMiB;
};

// One start of `program`; nothing when it did not paint a window titled `title` and end with 0.
std::optional<Start> startOnce(const std::string& program, const std::string& title, const std::string& platform)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);  // shown only when it fails
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=" + platform);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = "--quit-after-first-paint";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    const std::int64_t t0 = bench::monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        std::fprintf(stderr, "bench_startup: cannot start %s\n", program.c_str());
        return std::nullopt;
    }
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);

    long long paintedNs = 0;
    char painted[128] = {};
    const auto at = text.find("first-paint ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "first-paint %lld %127[^\n]", &paintedNs, painted) < 1 ||
        title != painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: %s did not paint a window \"%s\" and end normally (output: %s)\n",
                     program.c_str(), title.c_str(), text.c_str());
        return std::nullopt;
    }
    return Start{double(paintedNs - t0) / 1e6, double(usage.ru_maxrss) / 1024.0};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_startup PLATFORM ANCHOR DRAVIK\n");
        return 2;
    }
    const std::string platform = argv[1];
    const std::string name = platform == "xcb" ? "Xvfb" : platform;
    const std::string anchor = argv[2], dravik = argv[3];

    bench::Row time{"start to first painted window, " + name, "ms", {}, "minimal window", {}, {1.25}};
    bench::Row memory{"peak memory after start, " + name, "MiB", {}, "minimal window", {}, {1.3}};
    for (int i = 0; i < bench::kWarmUp + bench::kRuns; ++i) {
        // By turns, so that a drift of the machine touches both alike.
        const auto a = startOnce(anchor, "anchor", platform);
        const auto d = startOnce(dravik, "Dravik", platform);
        if (!a || !d)
            return 1;
        if (std::getenv("DRAVIK_BENCH_SAMPLES"))
            std::fprintf(stderr, "%s run %d: anchor %.1f ms %.1f MiB, dravik %.1f ms %.1f MiB\n", name.c_str(), i, a->ms,
                         a->peakMiB, d->ms, d->peakMiB);
        if (i < bench::kWarmUp)
            continue;
        time.anchorSamples.push_back(a->ms);
        time.measured.push_back(d->ms);
        memory.anchorSamples.push_back(a->peakMiB);
        memory.measured.push_back(d->peakMiB);
    }
    bench::printRow(time);
    bench::printRow(memory);
    return 0;
}

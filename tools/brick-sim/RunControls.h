#pragma once
// The run log's and "Klappt es immer?"'s part of the simulator window: a tool
// button "Aufnahme" with "Aufnahme speichern...", "Aufnahme öffnen..." (a
// ReplayWindow) and "Klappt es immer?" (a BatchDialog), and the seed in the status bar.

#include "RunLog.h"
#include "WorldActions.h"

#include <functional>

class QMainWindow;
class QToolBar;

namespace brickSim {

struct SimParts;

struct RunHooks {
    run::WorldActions& actions;
    std::function<run::RunLog()> log;  // the run so far
    std::uint32_t seed = 1;
};

void addRunControls(QMainWindow& window, QToolBar& bar, const SimParts& parts);  // parts.run set

} // namespace brickSim

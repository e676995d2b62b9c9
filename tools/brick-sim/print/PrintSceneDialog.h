#pragma once
// "Szene drucken...": Qt's print dialog (A4 portrait to start with; a PDF file is
// one of its destinations), then how many pages the chosen paper takes, asked
// before anything is printed, then the pages (ScenePrinter).

#include "world/Scene.h"

class QWidget;

namespace brickSim::print {

void printSceneWithDialog(const world::Scene& scene, QWidget* parent);

} // namespace brickSim::print

#pragma once
// The pages of a scene (ScenePrinter) as a PDF file, portrait, written whole or
// not at all; and the page layout the window's print dialog starts from.

#include "Papers.h"
#include "ScenePrintLayout.h"
#include "world/Scene.h"

#include <QPageLayout>

namespace brickSim::print {

constexpr double kPaperMargin = 5;  // mm: most printers reach that close to the edge

QPageLayout pageLayout(Paper paper = Paper::A4);
// "Die Szene „Spur“ braucht 6 Seiten A4 (3 × 2)."
QString pageCountText(const QString& sceneName, const ScenePrintLayout& layout, const QString& paperName);

// The layout it was cut into, or why (German) nothing was written.
dravik::Result<ScenePrintLayout> writeScenePdf(const world::Scene& scene, const QString& path, Paper paper = Paper::A4);

} // namespace brickSim::print

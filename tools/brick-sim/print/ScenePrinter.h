#pragma once
// A scene painted onto paper at scale 1:1, page by page as ScenePrintLayout cuts
// it: the floor's brightness as grey (0 black to 100 white), its patches, the
// walls and boxes in outline with a light fill (they are objects to put there,
// not print), the start pose as an arrow with "Start"; on each page crop marks at
// the corners of its floor, the strips a neighbour's sheet goes over hatched
// lightly, the page's label and a 10 cm scale bar to check the printer did not
// scale. Nothing else lies on the floor: a printed mat is read by a light sensor.
//
// Millimetres go through the device's resolution, so 1 m of floor is 1000 mm of
// paper on any device (a printer, a PDF, an image).

#include "ScenePrintLayout.h"
#include "world/Scene.h"

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace brickSim::print {

class ScenePrinter final {
public:
    static constexpr double kScaleBar = 100;  // mm

    ScenePrinter(world::Scene scene, ScenePrintLayout layout);

    const ScenePrintLayout& layout() const { return m_layout; }

    // Page `index` (of layout().pages()) with the painter's origin at the printable area's
    // top left, in the device pixels of `device`, whose resolution gives the millimetre.
    void paintPage(QPainter& painter, const QPaintDevice& device, int index) const;
    // Pages `first` to `last` (0-based, inclusive; clipped to the layout's) onto `device`,
    // whose page layout's printable area the layout was made for. False with a German `error`
    // where the device does not open.
    bool print(QPagedPaintDevice& device, QString* error, int first = 0, int last = -1) const;

private:
    world::Scene m_scene;
    ScenePrintLayout m_layout;
};

} // namespace brickSim::print

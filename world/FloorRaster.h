#pragma once
// What the light sensor sees, made once per scene: the floor drawn into a grid
// of cells and blurred by the sensor's sensitivity over its spot, so that a
// reading is one interpolated look-up wherever the vehicle stands and however
// many points the scene's patches have. The spot's weights are the same in
// every direction, so a reading does not depend on the vehicle's heading.

#include "world/Scene.h"

#include <cstdint>
#include <vector>

namespace world {

class FloorRaster final {
public:
    // `spotRadius`: the sensor sees a disc of this radius, most strongly at its centre.
    FloorRaster(const Scene& scene, double spotRadius);

    // The spot's brightness centred at p, 0 to 100; beyond the floor its edge continues.
    double spotBrightness(Point p) const;
    double cellSize() const { return m_cell; }

private:
    double m_cell = 0;
    int m_columns = 0, m_rows = 0;
    std::vector<std::uint16_t> m_cells;  // brightness times kScale, row by row from the floor's lower edge
};

} // namespace world

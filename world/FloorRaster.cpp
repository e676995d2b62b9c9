/*
 * Rasterises a scene's floor once, so that later readings cost the same however complex the
 * patches are. The constructor fills a float canvas with the floor's brightness, paints the
 * patches over it in scene order, blurs it with Gaussian weights and packs it into 16-bit fixed
 * point. spotBrightness then only interpolates between packed cells and scales back. Row 0 lies at
 * y = 0, and a cell's value stands for its centre, which is why half a cell is subtracted wherever
 * a coordinate becomes an index.
 */
#include "world/FloorRaster.h"

#include "world/Geometry.h"

#include <algorithm>
#include <cmath>

namespace world {

namespace {

constexpr double kFinestCell = 0.002;    // m: well below the spot's size
constexpr double kMostCells = 8'000'000;  // 16 MB; a large floor gets coarser cells instead
constexpr double kScale = 256;           // fixed point: brightness steps of 1/256

// A grid of brightness values, the floor's own where no patch lies.
struct Canvas {
    double cell;
    int columns, rows;
    std::vector<float> v;

    float& at(int c, int r) { return v[std::size_t(r) * std::size_t(columns) + std::size_t(c)]; }
    double centre(int i) const { return (i + 0.5) * cell; }
    // With cells of 0.002, x = 0.006 gives 2.5, so this returns 3 (centre 0.007) and
    // lastAtOrBefore returns 2 (centre 0.005). The clamps to n here and to -1 there make a loop
    // over a span wholly off the grid run zero times.
    int firstAtOrAfter(double x, int n) const { return std::clamp(int(std::ceil(x / cell - 0.5)), 0, n); }
    int lastAtOrBefore(double x, int n) const { return std::clamp(int(std::floor(x / cell - 0.5)), -1, n - 1); }

    // Paints one segment with round ends, since the test is the distance to the segment;
    // successive segments therefore join without gaps at the corners. Only cells in the segment's
    // bounding box are tested.
    void band(Point a, Point b, double half, float value)
    {
        const double r2 = half * half;
        const int c0 = firstAtOrAfter(std::min(a.x, b.x) - half, columns), c1 = lastAtOrBefore(std::max(a.x, b.x) + half, columns);
        const int r0 = firstAtOrAfter(std::min(a.y, b.y) - half, rows), r1 = lastAtOrBefore(std::max(a.y, b.y) + half, rows);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (geometry::squaredDistanceToSegment({centre(c), centre(r)}, a, b) <= r2)
                    at(c, r) = value;
    }

    // Fills row by row: finds where the row's centre line crosses the edges, sorts the crossings
    // and paints between pairs. It reads poly[0], so the polygon must not be empty; the
    // constructor passes on only those with three points or more.
    void polygon(const std::vector<Point>& poly, float value)
    {
        double minY = poly[0].y, maxY = poly[0].y;
        for (const Point& p : poly)
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        std::vector<double> crossings;
        for (int r = firstAtOrAfter(minY, rows); r <= lastAtOrBefore(maxY, rows); ++r) {
            const double y = centre(r);
            crossings.clear();
            for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
                const Point& a = poly[i];
                const Point& b = poly[j];
                // Counting an end as above only when strictly greater makes a corner shared by two
                // edges count consistently, so crossings come in pairs. A level edge never passes
                // the test, so the division by b.y - a.y cannot be by zero.
                if ((a.y > y) != (b.y > y))
                    crossings.push_back((b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x);
            }
            std::sort(crossings.begin(), crossings.end());
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)  // even-odd: inside between pairs
                for (int c = firstAtOrAfter(crossings[k], columns); c <= lastAtOrBefore(crossings[k + 1], columns); ++c)
                    at(c, r) = value;
        }
    }
};

// Gaussian weights over [-radius, radius] cells, summing to 1.
std::vector<float> weights(double sigmaCells, int radius)
{
    std::vector<float> w(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += w[std::size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigmaCells * sigmaCells)));
    // Dividing by the sum keeps an evenly bright area at its brightness after the blur.
    for (float& x : w)
        x = float(x / sum);
    return w;
}

// A separable blur, the edge cells repeated: along each row, then down the
// columns a whole row at a time (so both passes read memory in order).
void blur(std::vector<float>& v, int columns, int rows, const std::vector<float>& w)
{
    const int radius = int(w.size() / 2);
    const auto n = std::size_t(columns);
    // A copy of the row with radius extra cells at each end: the row is overwritten in place while
    // its old values are still needed, and the padding spares the inner loop any bounds check.
    std::vector<float> line(n + 2 * std::size_t(radius));
    for (int r = 0; r < rows; ++r) {
        float* row = v.data() + std::size_t(r) * n;
        for (int i = -radius; i < columns + radius; ++i)
            line[std::size_t(i + radius)] = row[std::clamp(i, 0, columns - 1)];
        for (std::size_t c = 0; c < n; ++c) {
            float s = 0;
            for (std::size_t k = 0; k < w.size(); ++k)
                s += w[k] * line[c + k];
            row[c] = s;
        }
    }
    // The second pass needs its own output, because rows already done are still read for the rows
    // after them.
    std::vector<float> out(v.size());
    for (int r = 0; r < rows; ++r) {
        float* to = out.data() + std::size_t(r) * n;
        for (int k = -radius; k <= radius; ++k) {
            const float* from = v.data() + std::size_t(std::clamp(r + k, 0, rows - 1)) * n;
            const float wk = w[std::size_t(k + radius)];
            for (std::size_t c = 0; c < n; ++c)
                to[c] += wk * from[c];
        }
    }
    v.swap(out);
}

} // namespace

FloorRaster::FloorRaster(const Scene& scene, double spotRadius)
{
    if (scene.patches.empty()) {  // all floor: one cell says it
        m_cell = std::max(scene.width, scene.height);
        m_columns = m_rows = 1;
        m_cells.assign(1, std::uint16_t(std::lround(std::clamp(scene.floorBrightness, 0, 100) * kScale)));
        return;
    }
    // Floors up to 32 square metres keep the finest cell, as 8,000,000 cells of 0.002 by 0.002
    // cover just that. A floor of 10 by 10 m gets sqrt(100 / 8,000,000), about 0.0035 m.
    m_cell = std::max(kFinestCell, std::sqrt(scene.width * scene.height / kMostCells));
    m_columns = std::max(1, int(std::ceil(scene.width / m_cell)));
    m_rows = std::max(1, int(std::ceil(scene.height / m_cell)));
    Canvas canvas{m_cell, m_columns, m_rows,
                  std::vector<float>(std::size_t(m_columns) * std::size_t(m_rows), float(scene.floorBrightness))};
    for (const Patch& p : scene.patches) {
        const auto value = float(p.brightness);
        if (p.shape == Patch::Shape::Polygon) {
            if (p.points.size() >= 3)
                canvas.polygon(p.points, value);
            continue;
        }
        const auto& pts = p.points;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            canvas.band(pts[i], pts[i + 1], p.width / 2, value);
        if (p.closed && pts.size() > 2)
            canvas.band(pts.back(), pts.front(), p.width / 2, value);
    }
    // The sensor's sensitivity falls off from the spot's centre: half its radius is one sigma.
    const double sigma = spotRadius / 2 / m_cell;
    // A spot radius of 0.009 with cells of 0.002 gives a sigma of 2.25 cells and a radius of 5, so
    // 11 weights. When sigma is 0.3 cells or less the canvas stays unblurred.
    const int radius = int(std::ceil(spotRadius / m_cell));
    if (radius > 0 && sigma > 0.3) {
        const std::vector<float> w = weights(sigma, radius);
        blur(canvas.v, m_columns, m_rows, w);
    }
    m_cells.resize(canvas.v.size());
    // Clamped to 100, the largest stored value is 100 * 256 = 25600, which fits 16 bits.
    std::transform(canvas.v.begin(), canvas.v.end(), m_cells.begin(),
                   [](float b) { return std::uint16_t(std::lround(std::clamp(b, 0.0f, 100.0f) * kScale)); });
}

double FloorRaster::spotBrightness(Point p) const
{
    // Bilinear between the four cell centres around p.
    const double fx = std::clamp(p.x / m_cell - 0.5, 0.0, double(m_columns - 1));
    const double fy = std::clamp(p.y / m_cell - 0.5, 0.0, double(m_rows - 1));
    // Stopping one short of the last column leaves a right-hand neighbour: at the far edge tx
    // becomes 1 and that neighbour counts in full. In a grid of one column c and c1 are both 0.
    const int c = std::min(int(fx), std::max(m_columns - 2, 0));
    const int r = std::min(int(fy), std::max(m_rows - 2, 0));
    const int c1 = std::min(c + 1, m_columns - 1), r1 = std::min(r + 1, m_rows - 1);
    const double tx = fx - c, ty = fy - r;
    const auto v = [&](int col, int row) { return double(m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(col)]); };
    const double low = v(c, r) * (1 - tx) + v(c1, r) * tx;
    const double high = v(c, r1) * (1 - tx) + v(c1, r1) * tx;
    return (low * (1 - ty) + high * ty) / kScale;
}

} // namespace world

// The uniform point grid: cells filed in one pass, each sorted by x, looked
// up by clamped cell ranges.
#include "kernel/point_grid.h"

#include <algorithm>
#include <cmath>

#include "kernel/extent.h"

namespace {

// The cell of v along one axis, clamped to 0 .. count - 1 (NaN to 0).
int cell_of(double v, double low, double size, int count) {
    if (!(size > 0)) return 0;
    double k = std::floor((v - low) / size);
    if (!(k > 0)) return 0;
    if (k >= count - 1) return count - 1;
    return static_cast<int>(k);
}

}  // namespace

PointGrid make_point_grid(std::vector<double> xs, std::vector<double> ys) {
    PointGrid g;
    const int n = static_cast<int>(xs.size());
    double max_x = 0, max_y = 0;
    g.min_x = g.min_y = 0;
    for (int i = 0; i < n; i++) {
        g.min_x = i ? smaller_keeping_first(g.min_x, xs[i]) : xs[i];
        g.min_y = i ? smaller_keeping_first(g.min_y, ys[i]) : ys[i];
        max_x = i ? larger_keeping_first(max_x, xs[i]) : xs[i];
        max_y = i ? larger_keeping_first(max_y, ys[i]) : ys[i];
    }
    int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
    g.columns = g.rows = side;
    g.cell_w = (max_x - g.min_x) / side;
    g.cell_h = (max_y - g.min_y) / side;
    if (!std::isfinite(g.cell_w)) g.cell_w = 0;
    if (!std::isfinite(g.cell_h)) g.cell_h = 0;
    std::vector<int> cell(n);
    g.start.assign(static_cast<size_t>(side) * side + 1, 0);
    for (int i = 0; i < n; i++) {
        cell[i] = cell_of(ys[i], g.min_y, g.cell_h, side) * side + cell_of(xs[i], g.min_x, g.cell_w, side);
        g.start[cell[i] + 1]++;
    }
    for (size_t c = 0; c + 1 < g.start.size(); c++) g.start[c + 1] += g.start[c];
    g.ids.resize(n);
    std::vector<int> fill(g.start.begin(), g.start.end() - 1);
    for (int i = 0; i < n; i++) g.ids[fill[cell[i]]++] = i;
    // Each cell's points by x, those without a number for x last: a query
    // looks only at the stretch of a cell within its own x range, which
    // keeps crowded cells cheap (points along a line fill few cells).
    auto by_x = [&](int a, int b) {
        if (std::isnan(xs[a]) || std::isnan(xs[b])) return !std::isnan(xs[a]) && std::isnan(xs[b]);
        return xs[a] < xs[b];
    };
    for (size_t c = 0; c + 1 < g.start.size(); c++)
        std::sort(g.ids.begin() + g.start[c], g.ids.begin() + g.start[c + 1], by_x);
    g.xs = std::move(xs);
    g.ys = std::move(ys);
    return g;
}

void points_in_box(const PointGrid& g, double min_x, double min_y, double max_x, double max_y,
                   std::vector<int>& found) {
    found.clear();
    int c0 = cell_of(min_x, g.min_x, g.cell_w, g.columns), c1 = cell_of(max_x, g.min_x, g.cell_w, g.columns);
    int r0 = cell_of(min_y, g.min_y, g.cell_h, g.rows), r1 = cell_of(max_y, g.min_y, g.cell_h, g.rows);
    for (int r = r0; r <= r1; r++) {
        for (int c = c0; c <= c1; c++) {
            int cell = r * g.columns + c;
            auto first = g.ids.begin() + g.start[cell], last = g.ids.begin() + g.start[cell + 1];
            first = std::lower_bound(first, last, min_x, [&](int i, double x) { return g.xs[i] < x; });
            for (auto k = first; k != last && !(g.xs[*k] > max_x); ++k) {
                int i = *k;
                if (min_x <= g.xs[i] && g.xs[i] <= max_x && min_y <= g.ys[i] && g.ys[i] <= max_y)
                    found.push_back(i);
            }
        }
    }
    std::sort(found.begin(), found.end());
}

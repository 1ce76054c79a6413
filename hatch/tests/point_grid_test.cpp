// The point grid against a plain scan: every query must give the ids of the
// points in its closed box, ascending, also when the points crowd a few
// cells or have coordinates that are not numbers or not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kernel/point_grid.h"

namespace {

struct PointCase {
    const char* name;
    double spread;  // how far points stray from the diagonal
    bool odd;       // some coordinates NaN or infinite
};

TEST(PointGrid, BoxQueriesMatchAPlainScan) {
    const PointCase cases[] = {
        {"points along a diagonal", 0.5, false},
        {"points over the whole square", 60000, false},
        {"points with NaN and infinite coordinates", 3, true},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = INFINITY;
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> along(0, 60000), off(-c.spread, c.spread), unit(0, 1);
        std::vector<double> xs, ys;
        for (int i = 0; i < 5000; i++) {
            double t = along(random);
            // Repeated points, as the ends of neighbouring segments are.
            if (i && unit(random) < 0.2) t = xs.back();
            xs.push_back(t + off(random));
            ys.push_back(t + off(random));
            if (c.odd && unit(random) < 0.05) (unit(random) < 0.5 ? xs : ys).back() = unit(random) < 0.5 ? nan : -inf;
        }
        const PointGrid grid = make_point_grid(xs, ys);
        std::vector<int> found;
        for (int q = 0; q < 3000; q++) {
            double x = along(random), y = unit(random) < 0.7 ? x + off(random) : along(random);
            double w = unit(random) < 0.8 ? unit(random) : 3000 * unit(random);
            double h = unit(random) < 0.8 ? unit(random) : 3000 * unit(random);
            if (c.odd && q % 10 == 0) x = q % 20 ? -inf : nan;
            points_in_box(grid, x - w, y - h, x + w, y + h, found);
            std::vector<int> want;
            for (int i = 0; i < static_cast<int>(xs.size()); i++)
                if (x - w <= xs[i] && xs[i] <= x + w && y - h <= ys[i] && ys[i] <= y + h) want.push_back(i);
            ASSERT_EQ(found, want) << "query " << q;
        }
    }
}

}  // namespace

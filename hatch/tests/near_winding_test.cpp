// The inside test over the edges filed near a point's height, against the
// walk over every edge of the loop.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry.h"
#include "stages/regions/boundary_index.h"
#include "stages/regions/near_winding.h"
#include "model/settings.h"
#include "test_support.h"

namespace {

class NearWinding : public ::testing::Test {};

// A ring of the given sides whose radius waves by a tenth 25 times round.
std::vector<Point> wavy_ring(int count, double radius) {
    std::vector<Point> corners;
    for (int i = 0; i < count; i++) {
        const double a = 2 * pi * (i + 0.5) / count;
        const double r = radius * (1 + 0.1 * std::sin(25 * a));
        corners.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return corners;
}

// The corners of the rectangle from (x0, y0) to (x1, y1) with each side cut
// into `pieces` collinear pieces, counter-clockwise.
std::vector<Point> cut_rectangle(double x0, double y0, double x1, double y1, int pieces) {
    const std::vector<Point> corners = rectangle(x0, y0, x1, y1);
    std::vector<Point> cut;
    for (size_t i = 0; i < corners.size(); i++) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % corners.size()];
        for (int k = 0; k < pieces; k++)
            cut.push_back({a.x + (b.x - a.x) * k / pieces, a.y + (b.y - a.y) * k / pieces});
    }
    return cut;
}

// Points where the two tests could part: every corner, the corner's height
// across the whole loop, points on each edge and beside it within and
// beyond the margins (across the edge and straight up and down), the
// centre of the box and points beyond it. Each comes with and without its
// edge as the met edge.
struct Probe {
    double x, y;
    const LDATA* met;
};

std::vector<Probe> probes_of(const LDATA* loop) {
    double min_x = loop->x1, max_x = loop->x1, min_y = loop->y1, max_y = loop->y1;
    for (const LDATA* s = loop; s; s = s->next) {
        min_x = std::fmin(min_x, std::fmin(s->x1, s->x2));
        max_x = std::fmax(max_x, std::fmax(s->x1, s->x2));
        min_y = std::fmin(min_y, std::fmin(s->y1, s->y2));
        max_y = std::fmax(max_y, std::fmax(s->y1, s->y2));
    }
    std::vector<Probe> probes = {{(min_x + max_x) / 2, (min_y + max_y) / 2, nullptr},
                                 {max_x + 1, (min_y + max_y) / 2, nullptr},
                                 {min_x - 1, min_y - 1, nullptr}};
    int k = 0;
    for (const LDATA* s = loop; s; s = s->next, k++) {
        const double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
        const double length = std::sqrt(dx * dx + dy * dy);
        auto both = [&](double x, double y) {
            probes.push_back({x, y, nullptr});
            probes.push_back({x, y, s});
        };
        both(s->x1, s->y1);  // on a corner
        if (k % 7 == 0)      // along the corner's height
            for (int i = 0; i <= 40; i++) both(min_x + (max_x - min_x) * i / 40, s->y1);
        for (double t : {0.5, 1e-9}) {
            const double x = s->x1 + t * dx, y = s->y1 + t * dy;
            both(x, y);
            for (double off : {1e-9, 0.05, 0.09, 0.11, 0.19, 0.21}) {
                for (double side : {-1.0, 1.0}) {
                    both(x - side * off * dy / length, y + side * off * dx / length);
                    both(x, y + side * off);
                }
            }
        }
    }
    return probes;
}

TEST_F(NearWinding, SameSideAsTheWalkOverEveryEdge) {
    struct Case {
        const char* name;
        std::vector<LDATA> loop;
        bool counted_near[2];  // whether the index counts near edges only, at each tolerance
    };
    const double tolerances[2] = {0.5, 0.005};
    std::vector<Case> cases;
    cases.push_back({"wavy ring", sides(wavy_ring(400, 300)), {true, true}});
    cases.push_back({"wavy ring with a gap", sides(wavy_ring(100, 300)), {true, true}});
    cases.back().loop[50].x2 += 1e-9;
    // Every side starts off the end of the one before, as sides meeting
    // within the tolerance do: by little, by as much as the band of the
    // margins, and by so much that the gaps leave the count undecided near
    // them.
    for (double gap : {0.003, 0.15, 4.0}) {
        cases.push_back({"wavy ring with every side off the one before", sides(wavy_ring(400, 300)), {true, true}});
        for (size_t i = 0; i < cases.back().loop.size(); i++) {
            cases.back().loop[i].x1 += gap * std::cos(2.4 * i);
            cases.back().loop[i].y1 += gap * std::sin(2.4 * i);
        }
    }
    cases.push_back({"rectangle of collinear pieces", sides(cut_rectangle(-30, -20, 50, 10, 12)), {true, true}});
    // Its long top side is passed by beyond 2e-6 of its width, 0.18: within
    // the index's margin at the tolerance 0.5 (0.2), beyond it at 0.005.
    std::vector<Point> flat = cut_rectangle(0, 0, 90000, 40, 12);
    flat.erase(flat.begin() + 25, flat.begin() + 36);  // the top side in one piece
    cases.push_back({"flat rectangle with a long top side", sides(flat), {true, false}});
    // Loops of few edges look at their own edges' boxes instead of a band.
    cases.push_back({"square of four sides", sides(square(0, 0, 10)), {true, true}});
    cases.push_back({"wavy ring of 20 sides", sides(wavy_ring(20, 30)), {true, true}});
    cases.push_back({"wavy ring of 20 sides with a gap", sides(wavy_ring(20, 30)), {true, true}});
    cases.back().loop[7].y2 += 1e-9;

    for (int t = 0; t < 2; t++) {
        const double tolerance = tolerances[t];
        for (Case& c : cases) {
            const GRP region{0, link_segments(c.loop), nullptr, nullptr};
            const BoundaryIndex index = index_boundaries(&region, nullptr, tolerance);
            ASSERT_EQ(index.loops.size(), 1u);
            EXPECT_EQ(index.loops[0].counted_near, c.counted_near[t]) << c.name << " at tolerance " << tolerance;
            int compared = 0;
            for (const Probe& p : probes_of(region.outer)) {
                const LDATA* met[] = {p.met};
                const int met_count = p.met ? 1 : 0;
                ASSERT_EQ(point_in_indexed_loop(index, 0, p.x, p.y, met, met_count),
                          point_in_loop_by_angles(region.outer, p.x, p.y, tolerance, met, met_count))
                    << c.name << ": point (" << p.x << ", " << p.y << ")" << (p.met ? " with a met edge" : "")
                    << " at tolerance " << tolerance;
                compared++;
            }
            EXPECT_GT(compared, 100) << c.name;
        }
    }
}

}  // namespace

// The bounds that decide whether two things touch, meet or lie on each other
// follow the layer-group scale as the coincidence tolerance does: the same
// figure drawn at the scales 0.1 to 1000, its coordinates in proportion,
// gets the same answer, its points in proportion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry.h"
#include "stages/preparation/preparation.h"
#include "stages/regions/band.h"
#include "stages/regions/regions.h"
#include "model/settings.h"
#include "test_support.h"

namespace {

const double scales[] = {0.1, 1, 10, 100, 1000};

// The figures below are given at the scale 100; at another scale every
// coordinate is multiplied by scale / 100.
class ScaledBounds : public ::testing::Test {
protected:
    void at_scale(double scale) {
        tolerance = drawing_tolerance(scale);
        k = scale / 100;
    }
    LDATA scaled(const Seg& s) const { return seg(s.x1 * k, s.y1 * k, s.x2 * k, s.y2 * k); }
    double k = 1;
    double tolerance = initial_tolerance;  // the coincidence tolerance at the scale
};

// The contact classifications: ends within the end distance (0.1 at the
// scale 100) of the other segment, and directions as close as the parallel
// bound, seen alike at every scale.
TEST_F(ScaledBounds, ContactClassificationIsTheSameAtEveryScale) {
    struct Row {
        const char* name;
        Seg a, b;
        JunctionKind junction;
        CrossingKind crossing;
        double x, y;  // the contact point at the scale 100 (when there is one)
    };
    const double c15 = 10 * std::cos(pi / 12), s15 = 10 * std::sin(pi / 12);
    const double c30 = 10 * std::cos(pi / 6), s30 = 10 * std::sin(pi / 6);
    const Row rows[] = {
        {"an end 0.08 short of the other's inside", {5, 5, 5, 0.08}, {0, 0, 10, 0},
         JunctionKind::a_end_on_b, CrossingKind::a_end_on_b, 5, 0},
        {"an end 0.12 short of the other's inside", {5, 5, 5, 0.12}, {0, 0, 10, 0},
         JunctionKind::none, CrossingKind::none, 5, 0},
        {"ends 0.05 beyond each other", {0, 0, 10, 0}, {10.05, 0.05, 10.05, 10},
         JunctionKind::a_end_at_b_start, CrossingKind::none, 10.05, 0},
        {"two 15-degree chords of a circle of radius 10", {10, 0, c15, s15}, {c15, s15, c30, s30},
         JunctionKind::a_end_at_b_start, CrossingKind::none, c15, s15},
        {"a proper crossing", {0, -5, 10, 5}, {0, 5, 10, -5}, JunctionKind::proper, CrossingKind::proper, 5, 0},
        {"directions whose determinant is below the parallel bound", {0, 0, 10, 0}, {5, 1, 15, 0.99995},
         JunctionKind::none, CrossingKind::none, 0, 0},
    };
    for (const Row& row : rows) {
        for (double scale : scales) {
            SCOPED_TRACE(::testing::Message() << row.name << " at the scale " << scale);
            at_scale(scale);
            const LDATA a = scaled(row.a), b = scaled(row.b);
            const Contact<JunctionKind> junction = classify_junction(&a, &b, tolerance);
            EXPECT_EQ(junction.kind, row.junction);
            EXPECT_EQ(classify_crossing(&a, &b, tolerance).kind, row.crossing);
            if (row.junction == JunctionKind::none) continue;
            EXPECT_NEAR(junction.x, row.x * k, 1e-9 * k);
            EXPECT_NEAR(junction.y, row.y * k, 1e-9 * k);
            // The working index's filter never hides a contact the
            // classification finds.
            EXPECT_TRUE(contact_possible(&a, &b, tolerance));
            EXPECT_TRUE(contact_possible(&b, &a, tolerance));
        }
    }
}

// The axis shortcut of distance (0.001 at the scale 100).
TEST_F(ScaledBounds, DistanceIsInProportionAtEveryScale) {
    struct Row {
        const char* name;
        double dx, dy, expected;  // at the scale 100
    };
    const Row rows[] = {
        {"a difference below the shortcut is left out", 0.0009, 3, 3},
        {"a difference above it counts", 0.0011, 3, std::sqrt(0.0011 * 0.0011 + 9)},
        {"both small", 0.0004, 0.0002, 0.0002},
    };
    for (const Row& row : rows) {
        for (double scale : scales) {
            SCOPED_TRACE(::testing::Message() << row.name << " at the scale " << scale);
            at_scale(scale);
            EXPECT_NEAR(distance(1 * k, 2 * k, (1 + row.dx) * k, (2 + row.dy) * k, tolerance), row.expected * k,
                        1e-12 * k);
        }
    }
}

// point_on_segment: the box grown by 0.1 and the band of 0.707 about the
// line (at the scale 100).
TEST_F(ScaledBounds, PointOnSegmentIsTheSameAtEveryScale) {
    struct Row {
        const char* name;
        double x, y;  // the point, at the scale 100, against (0, 0)-(10, 10)
        bool on;
    };
    const double h = 1 / std::sqrt(2.0);
    const Row rows[] = {
        {"0.09 beyond the end on the x axis", 10.09, 10, true},
        {"0.11 beyond the end on the x axis", 10.11, 10, false},
        {"0.7 beside the line", 5 - 0.7 * h, 5 + 0.7 * h, true},
        {"0.72 beside the line", 5 - 0.72 * h, 5 + 0.72 * h, false},
    };
    for (const Row& row : rows) {
        for (double scale : scales) {
            SCOPED_TRACE(::testing::Message() << row.name << " at the scale " << scale);
            at_scale(scale);
            const LDATA s = scaled({0, 0, 10, 10});
            EXPECT_EQ(point_on_segment(&s, row.x * k, row.y * k, tolerance), row.on);
        }
    }
}

// An arc is not cut within its end length (0.1 at the scale 100) of its
// ends: a crossing there is its end.
TEST_F(ScaledBounds, ArcEndLengthIsTheSameAtEveryScale) {
    struct Row {
        const char* name;
        double angle;  // of a radial segment across the quarter arc of radius 10
        size_t pieces;
    };
    const Row rows[] = {
        {"an arc length of 0.05 from the start: the start itself", 0.005, 1},
        {"an arc length of 0.2 from the start: a cut", 0.02, 2},
        {"the middle: a cut", pi / 4, 2},
    };
    for (const Row& row : rows) {
        for (double scale : scales) {
            SCOPED_TRACE(::testing::Message() << row.name << " at the scale " << scale);
            at_scale(scale);
            RunContext run;
            CDATA* arc = new_cdata(run.drawing.pools);
            *arc = CDATA{};  // a record of the pool may hold an earlier one's values
            arc->r = 10 * k;
            arc->end = pi / 2;
            arc->end_deg = 90;
            arc->flatness = 1;
            run.drawing.arcs = arc;
            const double c = std::cos(row.angle), s = std::sin(row.angle);
            set_lines(run.drawing, {{5 * c * k, 5 * s * k, 15 * c * k, 15 * s * k}});
            split_arcs_by_segments(run.drawing.pools, tolerance, run.drawing.arcs, run.drawing.lines);
            size_t count = 0;
            for (const CDATA* a = run.drawing.arcs; a; a = a->next) count++;
            EXPECT_EQ(count, row.pieces);
        }
    }
}

// The break check: an end joined within the end distance, and the chords
// of a small circle joined to each other, at every scale.
TEST_F(ScaledBounds, BreakCheckIsTheSameAtEveryScale) {
    struct Row {
        const char* name;
        std::vector<Seg> lines;  // at the scale 100
        size_t free_ends;
    };
    std::vector<Seg> circle;  // 24 chords of a circle of radius 10
    for (int i = 0; i < 24; i++) {
        const double a = i * pi / 12, b = (i + 1) * pi / 12;
        circle.push_back({10 * std::cos(a), 10 * std::sin(a), 10 * std::cos(b), 10 * std::sin(b)});
    }
    const Row rows[] = {
        {"a start 0.08 short of the other's inside", {{0, 0, 10, 0}, {5, 0.08, 5, 10}}, 3},
        {"a start 0.15 short of the other's inside", {{0, 0, 10, 0}, {5, 0.15, 5, 10}}, 4},
        {"the chords of a circle", circle, 0},
    };
    for (const Row& row : rows) {
        for (double scale : scales) {
            SCOPED_TRACE(::testing::Message() << row.name << " at the scale " << scale);
            at_scale(scale);
            RunContext run;
            std::vector<Seg> lines;
            for (const Seg& s : row.lines) lines.push_back({s.x1 * k, s.y1 * k, s.x2 * k, s.y2 * k});
            set_lines(run.drawing, lines);
            check_breaks(run.drawing.pools, tolerance, run.drawing.lines, run.drawing.breaks);
            size_t count = 0;
            for (const PDATA* p = run.drawing.breaks; p; p = p->next) count++;
            EXPECT_EQ(count, row.free_ends);
        }
    }
}

}  // namespace

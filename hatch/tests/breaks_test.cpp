// The break check: which segment ends count as free, and the order in which
// the break points are listed.
#include <gtest/gtest.h>

#include <vector>

#include "stages/regions/band.h"
#include "test_support.h"

namespace {

std::vector<Point> break_points(const PDATA* breaks) {
    std::vector<Point> v;
    for (const PDATA* p = breaks; p; p = p->next) {
        EXPECT_EQ(p->flags, 0u);
        v.push_back({p->x, p->y});
    }
    return v;
}

class Breaks : public ::testing::Test {
protected:
    RunContext run;
};

TEST_F(Breaks, FreeEndsAreListedLastFoundFirst) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;   // the drawing's lines, head first
        std::vector<Point> want;  // the drawing's breaks, head first
    };
    const Case cases[] = {
        {"isolated segment: its end, then its start", {{0, 0, 10, 0}}, {{10, 0}, {0, 0}}},
        {"corner: only the two outer ends", {{0, 0, 10, 0}, {10, 0, 10, 10}}, {{10, 10}, {0, 0}}},
        {"closed triangle", {{0, 0, 10, 0}, {10, 0, 5, 8}, {5, 8, 0, 0}}, {}},
        {"start 0.05 short of the other's inside is joined",
         {{0, 0, 10, 0}, {5, 0.05, 5, 10}},
         {{5, 10}, {10, 0}, {0, 0}}},
        {"start 0.2 short of the other's inside is free",
         {{0, 0, 10, 0}, {5, 0.2, 5, 10}},
         {{5, 10}, {5, 0.2}, {10, 0}, {0, 0}}},
        {"end on the other's end, segments met end first", {{10, 0, 0, 0}, {10, 10, 0, 0}},
         {{10, 10}, {10, 0}}},
        {"proper crossing joins nothing",
         {{0, 0, 10, 10}, {0, 10, 10, 0}},
         {{10, 0}, {0, 10}, {10, 10}, {0, 0}}},
        {"collinear end to end, not merged: joined where they meet",
         {{0, 0, 10, 0}, {10, 0, 20, 0}},
         {{20, 0}, {0, 0}}},
        {"parallel, 0.05 beside the other's end: joined", {{0, 0, 10, 0}, {10, 0.05, 20, 0.05}},
         {{20, 0.05}, {0, 0}}},
        {"parallel, 0.2 beside the other's end: free", {{0, 0, 10, 0}, {10, 0.2, 20, 0.2}},
         {{20, 0.2}, {10, 0.2}, {10, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        set_lines(run.drawing, c.lines);
        check_breaks(run.drawing.pools, run.settings.tolerance, run.drawing.lines, run.drawing.breaks);
        std::vector<Point> got = break_points(run.drawing.breaks);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x, c.want[i].x) << c.name << ", point " << i;
            EXPECT_EQ(got[i].y, c.want[i].y) << c.name << ", point " << i;
        }
    }
}

// A square whose right side has a gap of 4 closed by a half circle of radius
// 2 (4 tolerances), turned into one chord along the side: the chord joins
// the side's pieces at both ends, and so does the same segment as a line
// (merged before the check in a run, unless its direction differs a little
// from theirs).
TEST_F(Breaks, APieceInLineWithASideJoinsItEndToEnd) {
    CDATA arc{};
    for (bool chord : {true, false}) {
        start_afresh(run);
        set_lines(run.drawing, {{0, 0, 100, 0}, {100, 0, 100, 48}, {100, 48, 100, 52}, {100, 52, 100, 100},
                                {100, 100, 0, 100}, {0, 100, 0, 0}});
        LDATA* third = run.drawing.lines->next->next;
        ASSERT_EQ((Seg{third->x1, third->y1, third->x2, third->y2}), (Seg{100, 48, 100, 52}));
        if (chord) third->arc = &arc;
        check_breaks(run.drawing.pools, run.settings.tolerance, run.drawing.lines, run.drawing.breaks);
        EXPECT_TRUE(break_points(run.drawing.breaks).empty()) << (chord ? "chord" : "line");
    }
}

TEST_F(Breaks, BreakPointsArePushedInFrontOfThoseAlreadyListed) {
    add_break_point(run.drawing.pools, run.drawing.breaks, 1, 2);
    set_lines(run.drawing, {{0, 0, 10, 0}});
    check_breaks(run.drawing.pools, run.settings.tolerance, run.drawing.lines, run.drawing.breaks);
    std::vector<Point> got = break_points(run.drawing.breaks);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].x, 1);
    EXPECT_EQ(got[2].y, 2);
}

}  // namespace

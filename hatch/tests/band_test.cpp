// The offset band: end states, the side of the indicated point, the chain,
// and the band of chain, mitred offsets and end caps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry.h"
#include "stages/preparation/preparation.h"
#include "stages/regions/band.h"
#include "model/settings.h"
#include "test_support.h"

namespace {

// Coordinates that differ by less than this count as equal, so 0.1 + 0.2 compared with 0.3 passes.
const double near = 1e-9;  // offsets go through sin and cos

// Each of the four coordinates must agree within near, so direction matters: {0, 0, 10, 0} and
// {10, 0, 0, 0} are different segments here.
bool same_segment(const Seg& a, const Seg& b) {
    return std::fabs(a.x1 - b.x1) < near && std::fabs(a.y1 - b.y1) < near &&
           std::fabs(a.x2 - b.x2) < near && std::fabs(a.y2 - b.y2) < near;
}

// The same segments in the same order and direction.
bool same_list(const std::vector<Seg>& got, const std::vector<Seg>& want) {
    // The sizes are compared first so that want[i] is in range for every i the loop reads.
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); i++)
        if (!same_segment(got[i], want[i])) return false;
    return true;
}

// The same edges, in any order and direction.
bool same_edges(std::vector<Seg> got, std::vector<Seg> want) {
    // Turns each segment to start at its lesser end (by x, then y), so {10, 0, 0, 0} becomes {0,
    // 0, 10, 0}, then sorts. Keys within near fall through to the next key, so that tiny
    // differences do not reorder the lists before same_list compares them pair by pair.
    auto normal = [](std::vector<Seg>& v) {
        for (Seg& s : v)
            if (s.x2 < s.x1 || (s.x2 == s.x1 && s.y2 < s.y1)) s = {s.x2, s.y2, s.x1, s.y1};
        std::sort(v.begin(), v.end(), [](const Seg& a, const Seg& b) {
            if (std::fabs(a.x1 - b.x1) >= near) return a.x1 < b.x1;
            if (std::fabs(a.y1 - b.y1) >= near) return a.y1 < b.y1;
            if (std::fabs(a.x2 - b.x2) >= near) return a.x2 < b.x2;
            return a.y2 < b.y2;
        });
    };
    normal(got);
    normal(want);
    return same_list(got, want);
}

// Every test starts with an offset distance of 10; indicate gives the point that chain_lines
// judges the band's side from.
class Band : public ::testing::Test {
protected:
    RunContext run;
    void SetUp() override {
        run.settings.offset_distance = 10;
    }
    void indicate(double x, double y) {
        run.drawing.intake.first_point_x = x;
        run.drawing.intake.first_point_y = y;
        run.drawing.intake.first_point_given = true;
    }
};

// Each case judges only its first segment, against the whole list. The "inside" case shows that a
// segment touching the interior of the judged one, at (5, 0), marks neither end.
TEST_F(Band, EndStateTellsWhichEndsMeetAnotherSegment) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;  // the first one is judged
        Ends want;
    };
    const Case cases[] = {
        {"both ends", {{10, 0, 20, 0}, {0, 0, 10, 0}, {20, 5, 20, 0}}, Ends::both},
        {"only the start", {{10, 0, 20, 0}, {0, 0, 10, 0}}, Ends::start},
        {"only the end, met by the other's end", {{0, 0, 10, 0}, {10, 10, 10, 0}}, Ends::end},
        {"neither", {{0, 0, 10, 0}, {20, 0, 30, 0}}, Ends::none},
        {"end 0.5 away, within the tolerance", {{0, 0, 10, 0}, {10.5, 0, 10.5, 10}}, Ends::end},
        {"end 0.6 away", {{0, 0, 10, 0}, {10.6, 0, 10.6, 10}}, Ends::none},
        {"a touch on the inside is no joint", {{0, 0, 10, 0}, {5, 0, 5, 10}}, Ends::none},
    };
    // Each case builds its own list and frees it, so no segment carries over into the next case.
    for (const Case& c : cases) {
        LDATA* list = make_list(run.drawing.pools, c.lines);
        EXPECT_EQ(end_state(list, list, run.settings.tolerance), c.want) << c.name;
        free_segment_list(run.drawing.pools, list);
    }
}

// The segment runs from (0, 0) to (10, 10): (0, 5) lies above the line y = x, to its left; (5, 0)
// lies below it. A point on the line, such as (20, 20), counts as right.
TEST_F(Band, SideOfIsLeftOnlyStrictlyLeft) {
    LDATA s = {};
    s.x2 = 10;
    s.y2 = 10;
    EXPECT_EQ(side_of(&s, 0, 5), band_left);
    EXPECT_EQ(side_of(&s, 5, 0), band_right);
    EXPECT_EQ(side_of(&s, 20, 20), band_right);  // on the line
}

TEST_F(Band, NearestVisibleEdgeSkipsMidpointsHiddenByTheChain) {
    // The bottom's midpoint (50, 0) is nearest, but the short return at
    // y = -20 stands between it and the point.
    LDATA* chain = make_list(run.drawing.pools, {{0, 0, 100, 0}, {100, 0, 100, -20}, {100, -20, 45, -20}});
    const LDATA* f = nearest_visible_edge(chain, 50, -21, run.settings.tolerance);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, chain->next->next);
    // The chosen segment runs from (100, -20) towards (45, -20), in the -x direction, so the point
    // below it lies on its left.
    EXPECT_EQ(side_of(f, 50, -21), band_left);
}

// From (50, 50), the midpoints (100, 50) and (50, 0) are both 50 away, so each list checks that
// the first segment wins the tie.
TEST_F(Band, NearestVisibleEdgeTakesTheFirstOfEqualDistances) {
    LDATA* chain = make_list(run.drawing.pools, {{100, 100, 100, 0}, {100, 0, 0, 0}});
    EXPECT_EQ(nearest_visible_edge(chain, 50, 50, run.settings.tolerance), chain);
    LDATA* turned = make_list(run.drawing.pools, {{0, 0, 100, 0}, {100, 0, 100, 100}});
    EXPECT_EQ(nearest_visible_edge(turned, 50, 50, run.settings.tolerance), turned);
}

// From the joint (100, 0), no sight line reaches a segment without touching the other one. The
// single segment checks how far the search reaches: a point 99999 above the midpoint finds it, a
// point 100000 above does not.
TEST_F(Band, NearestVisibleEdgeFindsNoneFromAJointOrFromFarAway) {
    LDATA* chain = make_list(run.drawing.pools, {{0, 0, 100, 0}, {100, 0, 100, 100}});
    EXPECT_EQ(nearest_visible_edge(chain, 100, 0, run.settings.tolerance), nullptr)
        << "each sight line touches the other segment";
    LDATA* one = make_list(run.drawing.pools, {{0, 0, 100, 0}});
    EXPECT_EQ(nearest_visible_edge(one, 50, 99999, run.settings.tolerance), one);
    EXPECT_EQ(nearest_visible_edge(one, 50, 100000, run.settings.tolerance), nullptr);
}

// The segment at (50, 50) joins nothing, so four segments must come out. The loop checks that each
// segment ends exactly where the next one starts.
TEST_F(Band, ChainRunsFromFreeEndToFreeEndWhateverTheOrder) {
    // A staircase (0,0) (10,0) (10,10) (20,10) (20,20) given out of order and
    // partly turned round, and behind its first free end a segment joined to
    // nothing.
    run.drawing.lines = make_list(
        run.drawing.pools, {{10, 10, 10, 0}, {20, 10, 20, 20}, {50, 50, 60, 50}, {0, 0, 10, 0}, {20, 10, 10, 10}});
    indicate(5, 5);
    chain_lines(run.drawing, run.settings.tolerance);
    std::vector<Seg> got = segments_of(run.drawing.lines);
    ASSERT_EQ(got.size(), 4u) << show(got);
    for (size_t i = 0; i + 1 < got.size(); i++) {
        EXPECT_EQ(got[i].x2, got[i + 1].x1) << show(got);
        EXPECT_EQ(got[i].y2, got[i + 1].y1) << show(got);
    }
    EXPECT_TRUE(same_edges(got, {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 20, 10}, {20, 10, 20, 20}}))
        << show(got);
}

// The point above the segment gives the left side and a band towards +y; the point below gives the
// right side and a band towards -y. Both lie at the offset distance of 10.
TEST_F(Band, OneSegmentBandIsARectangleOnTheIndicatedSide) {
    struct Case {
        double py;
        BandSide side;
        std::vector<Seg> want;  // chain, cap at its end, cap at its start, offset
    };
    const Case cases[] = {
        {20, band_left, {{0, 0, 100, 0}, {100, 0, 100, 10}, {0, 0, 0, 10}, {0, 10, 100, 10}}},
        {-20, band_right, {{0, 0, 100, 0}, {100, 0, 100, -10}, {0, 0, 0, -10}, {0, -10, 100, -10}}},
    };
    // start_afresh resets the run, so the offset distance is set again before each case, as SetUp
    // set it.
    for (const Case& c : cases) {
        start_afresh(run);
        run.settings.offset_distance = 10;
        run.drawing.lines = make_list(run.drawing.pools, {{0, 0, 100, 0}});
        indicate(50, c.py);
        BandSide side = chain_lines(run.drawing, run.settings.tolerance);
        EXPECT_EQ(side, c.side) << "point at y " << c.py;
        build_band(run.drawing.pools, run.settings.tolerance, run.drawing.lines, side, run.settings.offset_distance);
        EXPECT_TRUE(same_list(segments_of(run.drawing.lines), c.want)) << show(segments_of(run.drawing.lines));
    }
}

// The expected band: the chain runs down x = 100 and then left along y = 0, then a cap at (0, 0),
// then the offsets. The offsets of x = 100 and y = 0, at x = 90 and y = 10, are mitred where they
// meet at (90, 10).
TEST_F(Band, LShapeGivesTheSameMitredBandInEitherListOrder) {
    const std::vector<Seg> band = {{100, 100, 100, 0}, {100, 0, 0, 0}, {0, 0, 0, 10},
                                   {100, 100, 90, 100}, {90, 100, 90, 10}, {90, 10, 0, 10}};
    // Horizontal first: it is joined only at its end and turned round, so the
    // chain runs down the vertical first; its midpoint wins the tie.
    run.drawing.lines = make_list(run.drawing.pools, {{0, 0, 100, 0}, {100, 0, 100, 100}});
    indicate(50, 50);
    BandSide side = chain_lines(run.drawing, run.settings.tolerance);
    EXPECT_EQ(side, band_right);
    build_band(run.drawing.pools, run.settings.tolerance, run.drawing.lines, side, run.settings.offset_distance);
    EXPECT_TRUE(same_list(segments_of(run.drawing.lines), band)) << show(segments_of(run.drawing.lines));

    // In this order the chain runs the other way (east, then north), so the same point lies on its
    // left. Only the edges are compared, not their order or direction.
    start_afresh(run);
    run.settings.offset_distance = 10;
    run.drawing.lines = make_list(run.drawing.pools, {{100, 0, 100, 100}, {0, 0, 100, 0}});
    indicate(50, 50);
    side = chain_lines(run.drawing, run.settings.tolerance);
    EXPECT_EQ(side, band_left);
    build_band(run.drawing.pools, run.settings.tolerance, run.drawing.lines, side, run.settings.offset_distance);
    EXPECT_TRUE(same_edges(segments_of(run.drawing.lines), band)) << show(segments_of(run.drawing.lines));
}

// With no mitre at the shared end, each offset is lengthened by the offset distance: 50 + 10 gives
// 60 for the first, and 50 - 10 gives 40 for the second. This leaves an overlap from x = 40 to 60,
// which merge_overlaps joins into one offset and one chain segment.
TEST_F(Band, CollinearChainOffsetsOverlapUntilMerged) {
    run.drawing.lines = make_list(run.drawing.pools, {{0, 0, 50, 0}, {50, 0, 100, 0}});
    build_band(run.drawing.pools, run.settings.tolerance, run.drawing.lines, band_left, run.settings.offset_distance);
    // No mitre between parallel offsets: each keeps its lengthened end.
    EXPECT_TRUE(same_list(segments_of(run.drawing.lines), {{0, 0, 50, 0}, {50, 0, 100, 0}, {100, 0, 100, 10},
                                                   {0, 0, 0, 10}, {0, 10, 60, 10}, {40, 10, 100, 10}}))
        << show(segments_of(run.drawing.lines));
    merge_overlaps(run.drawing.pools, run.settings.tolerance, run.drawing.lines);
    EXPECT_TRUE(same_edges(segments_of(run.drawing.lines),
                           {{0, 0, 100, 0}, {100, 0, 100, 10}, {0, 0, 0, 10}, {0, 10, 100, 10}}))
        << show(segments_of(run.drawing.lines));
}

// The chain runs along y = 0 towards +x, so band_left keeps y ≥ 0 and band_right keeps y ≤ 0. A
// trimmed offset keeps its direction, and one that never crosses the chain is left as it was.
TEST_F(Band, OffsetsKeepThePartOnTheBandSideOfAChainSegmentTheyCross) {
    struct Case {
        const char* name;
        BandSide side;
        Seg offset;
        Seg want;
    };
    const Case cases[] = {
        {"upwards, band above", band_left, {50, -10, 50, 10}, {50, 0, 50, 10}},
        {"downwards, band above", band_left, {50, 10, 50, -10}, {50, 10, 50, 0}},
        {"upwards, band below", band_right, {50, -10, 50, 10}, {50, -10, 50, 0}},
        {"ends short of the chain", band_left, {50, 1, 50, 10}, {50, 1, 50, 10}},
    };
    // Each case builds a fresh chain and offset, so that no trim from an earlier case carries
    // over.
    for (const Case& c : cases) {
        LDATA* chain = make_list(run.drawing.pools, {{0, 0, 100, 0}});
        LDATA* offsets = make_list(run.drawing.pools, {c.offset});
        trim_offsets(chain, offsets, c.side, run.settings.tolerance);
        EXPECT_TRUE(same_segment(segments_of(offsets)[0], c.want)) << c.name << show(segments_of(offsets));
    }
}

}  // namespace

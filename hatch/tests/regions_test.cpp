// Region set and crossing queries, the closed-loop tracer and the region
// searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernel/geometry.h"
#include "stages/regions/boundary_index.h"
#include "stages/regions/regions.h"
#include "base/run.h"
#include "model/settings.h"
#include "test_support.h"

namespace {


// The list as the searches work on it without an index.
WorkingList plain_list(RunContext& run, LDATA*& list) {
    return WorkingList(list, run.drawing.pools, run.settings.tolerance);
}

// Pushes a stored segment on the list, as intake does; returns it.
LDATA* add(RunContext& run, LDATA*& list, double x1, double y1, double x2, double y2, CDATA* arc = nullptr) {
    static int ids = 0;
    LDATA s{};
    s.id = ++ids;
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    s.arc = arc;
    return insert_copy(run.drawing.pools, list, &s, run.settings.tolerance);
}

// Pushes the closed polygon through the points, in their order.
void add_polygon(RunContext& run, LDATA*& list, const std::vector<Point>& points) {
    for (size_t i = 0; i < points.size(); i++) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        add(run, list, a.x, a.y, b.x, b.y);
    }
}

// The start points of a loop's segments, in path order.
std::vector<Point> vertices(const LDATA* loop) {
    std::vector<Point> v;
    for (const LDATA* s = loop; s; s = s->next) v.push_back({s->x1, s->y1});
    return v;
}

// Twice the signed area of the loop: positive when counter-clockwise.
double signed_area(const LDATA* loop) {
    double a = 0;
    for (const LDATA* s = loop; s; s = s->next) a += s->x1 * s->y2 - s->x2 * s->y1;
    return a;
}

// Every segment ends where the next one starts, the last where the first starts.
bool is_closed(RunContext& run, const LDATA* loop) {
    for (const LDATA* s = loop; s; s = s->next) {
        const LDATA* n = s->next ? s->next : loop;
        if (!points_equal(s->x2, n->x1, s->y2, n->y1, run.settings.tolerance)) return false;
    }
    return loop != nullptr;
}

// The loop's vertices, turned so that the lowest (x, then y) comes first.
std::vector<Point> cycle_from_lowest(const LDATA* loop) {
    std::vector<Point> v = vertices(loop);
    auto lowest = std::min_element(v.begin(), v.end(), [](const Point& a, const Point& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    std::rotate(v.begin(), lowest, v.end());
    return v;
}

// The segment of the list that starts at p.
LDATA* polygon_start(LDATA* list, const Point& p) {
    for (LDATA* s = list; s; s = s->next)
        if (s->x1 == p.x && s->y1 == p.y) return s;
    return nullptr;
}

template <typename T>
int count(const T* head) {
    int n = 0;
    for (; head; head = head->next) n++;
    return n;
}

class Regions : public ::testing::Test {
protected:
    RunContext run;
    void SetUp() override {
        fail_level_allocation(0);
    }
    void TearDown() override { fail_nth_allocation(run.drawing.pools, nullptr, 0); }
};

// Starts a trace on s from its start point, as the searches do; record is
// the trace as it ended.
int trace(RunContext& run, LDATA*& list, LDATA* s, Turn turn, LDATA*& loop, Trace& record) {
    record = start_trace(s, s->x1, s->y1);
    return trace_loop(plain_list(run, list), record, turn, loop);
}

int trace(RunContext& run, LDATA*& list, LDATA* s, Turn turn, LDATA*& loop) {
    Trace record;
    return trace(run, list, s, turn, loop, record);
}

// --- crossing queries ---

TEST_F(Regions, CrossingsAreSortedAlongTheQuery) {
    LDATA* loop = nullptr;
    add_polygon(run, loop, square(0, 0, 10));
    LDATA q{};
    q.x1 = 15, q.y1 = 4, q.x2 = -5, q.y2 = 4;
    const CrossingTable table = collect_crossings(plain_list(run, loop), &q);
    ASSERT_EQ(table.count, 2);
    const Crossing* c = crossing_entries(table);
    EXPECT_EQ(c[0].x, 10);
    EXPECT_EQ(c[0].dist, 5);
    EXPECT_EQ(c[1].x, 0);
    EXPECT_EQ(c[1].dist, 15);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(c[i].y, 4);
        EXPECT_EQ(c[i].exact_x, c[i].x);  // no arc: the chord point itself
        EXPECT_EQ(c[i].exact_y, 4);
    }
}

TEST_F(Regions, QueryThroughACornerGetsOneEntryPerSegment) {
    LDATA* loop = nullptr;
    add_polygon(run, loop, square(0, 0, 10));
    LDATA q{};
    q.x1 = -5, q.y1 = -5, q.x2 = 15, q.y2 = 15;
    const CrossingTable table = collect_crossings(plain_list(run, loop), &q);
    ASSERT_EQ(table.count, 4);
    const Crossing* c = crossing_entries(table);
    EXPECT_NEAR(c[0].dist, std::sqrt(50.0), 1e-9);
    EXPECT_NEAR(c[1].dist, c[0].dist, 1e-9);
    EXPECT_NEAR(c[2].dist, std::sqrt(450.0), 1e-9);
    EXPECT_NEAR(c[3].dist, c[2].dist, 1e-9);
}

TEST_F(Regions, QueryMissingEveryBoundaryHasNoCrossing) {
    add_region(run.drawing, 0, nullptr);
    add_polygon(run, run.drawing.regions->outer, square(0, 0, 10));
    LDATA q{};
    q.x1 = 20, q.y1 = 0, q.x2 = 30, q.y2 = 10;
    EXPECT_EQ(collect_all_crossings(run.drawing.regions, run.drawing.text_box_loops, &q, run.settings.tolerance).count,
              0);
}

TEST_F(Regions, AllCrossingsSpanRegionsIslandsAndTextBoxes) {
    // A region 0..30 with an island 10..20 and a text box 22..26 on the query line.
    LDATA* outer = nullptr;
    add_polygon(run, outer, square(0, 0, 30));
    GRP* r = add_region(run.drawing, 0, outer);
    LDATA* island = nullptr;
    add_polygon(run, island, square(10, 10, 10));
    add_island(run.drawing.pools, r, island);
    add(run, run.drawing.text_boxes, 22, 14, 26, 14)->group = 1;
    add(run, run.drawing.text_boxes, 26, 14, 26, 16)->group = 1;
    add(run, run.drawing.text_boxes, 26, 16, 22, 16)->group = 1;
    add(run, run.drawing.text_boxes, 22, 16, 22, 14)->group = 1;
    group_text_boxes(run.drawing);
    LDATA q{};
    q.x1 = -5, q.y1 = 15, q.x2 = 35, q.y2 = 15;
    const CrossingTable crossings =
        collect_all_crossings(run.drawing.regions, run.drawing.text_box_loops, &q, run.settings.tolerance);
    ASSERT_EQ(crossings.count, 6);
    const double xs[] = {0, 10, 20, 22, 26, 30};
    for (int i = 0; i < 6; i++) EXPECT_EQ(crossing_entries(crossings)[i].x, xs[i]) << i;
}

// The sweep of level lines keeps the near edges from line to line. For lines
// rising by steps smaller and larger than the bands, now and then at the
// same height again or falling back, and for a slanted line, it must hand
// back what the bands give each line on its own, in the same order.
TEST_F(Regions, LevelSweepFindsWhatTheBandsFind) {
    std::mt19937 random(20261217);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::vector<std::vector<LDATA>> loops(400);
    for (size_t i = 0; i < loops.size(); i++) {
        // Small and flat figures, and some tall ones that span many bands.
        const double cx = uniform(0, 1000), cy = uniform(0, 1000);
        const double rx = uniform(0.01, 8), ry = i % 10 == 0 ? uniform(50, 400) : uniform(0, 8);
        std::vector<double> angles(3 + i % 6);
        for (double& a : angles) a = uniform(0, 2 * pi);
        std::sort(angles.begin(), angles.end());
        std::vector<Point> corners;
        for (double a : angles) corners.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        loops[i] = sides(corners);
        add_region(run.drawing, static_cast<int>(i) + 1, link_segments(loops[i]));
    }
    const BoundaryIndex index = index_boundaries(run.drawing.regions, nullptr, run.settings.tolerance);
    size_t found = 0;
    for (double pitch : {0.37, 3.0, 41.0}) {
        LevelSweep sweep;
        std::vector<int> kept, banded;
        for (double y = -20; y < 1100; y = y + pitch) {
            const int turn = std::uniform_int_distribution<int>(0, 59)(random);
            if (turn == 0) y = y - uniform(0, 20 * pitch);  // falls back
            if (turn == 1) y = y - pitch;          // the same height again
            LDATA line = seg(-10, y, 1100, y);
            if (turn == 2) line.y2 = y + 1;  // not level
            if (turn == 3) line.x1 = -1e12;  // a long line: the margin grows with its size
            edges_near_level(index, sweep, line, kept);
            edges_near_segment(index, line, banded);
            ASSERT_EQ(kept, banded) << "pitch " << pitch << " at " << y;
            found += kept.size();
        }
    }
    EXPECT_GT(found, 5000u);
}

TEST_F(Regions, ChordCrossingTakesTheExactPointOnTheArc) {
    struct Case {
        const char* name;
        double cx, cy, r, flatness, tilt;
        Seg chord;
        Seg query;
        double chord_x;  // where the query crosses the chord
        Point exact;
    };
    const double c15 = 10 * std::cos(pi / 12), s15 = 10 * std::sin(pi / 12);
    // A long flat arc (radius 2065, about the top of a tub): its chord from
    // 80.28 to 95.28 degrees bulges 17 units below the arc, so the line
    // y = -100 crosses the chord at x = -30, nearer to the arc's crossing at
    // x = -248 (the next chord's) than to its own at x = 248.
    const double a0 = 80.28 * pi / 180, a1 = 95.28 * pi / 180;
    const Seg flat = {2065 * std::cos(a0), -2150 + 2065 * std::sin(a0), 2065 * std::cos(a1),
                      -2150 + 2065 * std::sin(a1)};
    const double flat_x = flat.x1 + (flat.x2 - flat.x1) * (-100 - flat.y1) / (flat.y2 - flat.y1);
    const Case cases[] = {
        {"circle, chord right of the centre", 0, 0, 10, 1, 0, {c15, -s15, c15, s15}, {-20, 0, 20, 0}, c15, {10, 0}},
        {"circle, chord left of the centre", 0, 0, 10, 1, 0, {-c15, s15, -c15, -s15}, {-20, 0, 20, 0}, -c15, {-10, 0}},
        // Long axis 10 upright, short axis 5 across: the ellipse meets y = 5 at x = 0 and 10.
        {"ellipse turned upright", 5, 5, 10, 0.5, pi / 2, {9.9, 3, 9.9, 7}, {-20, 5, 30, 5}, 9.9, {10, 5}},
        {"long flat arc: the chord's own piece, not the nearer crossing", 0, -2150, 2065, 1, 0, flat,
         {-600, -100, 600, -100}, flat_x, {std::sqrt(2065.0 * 2065 - 2050.0 * 2050), -100}},
    };
    for (const Case& c : cases) {
        CDATA arc{};
        arc.cx = c.cx, arc.cy = c.cy, arc.r = c.r, arc.flatness = c.flatness, arc.tilt = c.tilt;
        arc.start = 0, arc.end = 2 * pi;
        LDATA* list = nullptr;
        add(run, list, c.chord.x1, c.chord.y1, c.chord.x2, c.chord.y2, &arc);
        LDATA q{};
        q.x1 = c.query.x1, q.y1 = c.query.y1, q.x2 = c.query.x2, q.y2 = c.query.y2;
        const CrossingTable table = collect_crossings(plain_list(run, list), &q);
        ASSERT_EQ(table.count, 1) << c.name;
        EXPECT_NEAR(crossing_entries(table)[0].x, c.chord_x, 1e-9) << c.name;  // the chord crossing stays
        EXPECT_NEAR(crossing_entries(table)[0].exact_x, c.exact.x, 1e-9) << c.name;
        EXPECT_NEAR(crossing_entries(table)[0].exact_y, c.exact.y, 1e-9) << c.name;
        free_segment_list(run.drawing.pools, list);
    }
}

TEST_F(Regions, ArcMidPointHalvesTheAngleRange) {
    struct Case {
        const char* name;
        double cx, cy, r, start, end, flatness, tilt;
        Point mid;
    };
    const double deg = pi / 180;
    const Case cases[] = {
        {"full circle: the point at pi", 1, 2, 10, 0, 2 * pi, 1, 0, {-9, 2}},
        {"across angle 0, start above end", 0, 0, 10, 350 * deg, 10 * deg, 1, 0, {10, 0}},
        {"across angle 0, negative start", 0, 0, 10, -10 * deg, 10 * deg, 1, 0, {10, 0}},
        {"quarter", 0, 0, 10, 0, 90 * deg, 1, 0, {10 * std::cos(pi / 4), 10 * std::sin(pi / 4)}},
        // Upper half of an ellipse with its long axis upright: the top of the
        // half lies on the short axis, turned to point left.
        {"ellipse", 0, 0, 10, 0, pi, 0.5, pi / 2, {-5, 0}},
    };
    for (const Case& c : cases) {
        CDATA arc{};
        arc.cx = c.cx, arc.cy = c.cy, arc.r = c.r, arc.start = c.start, arc.end = c.end;
        arc.flatness = c.flatness, arc.tilt = c.tilt;
        double x, y;
        arc_mid_point(&arc, x, y);
        EXPECT_NEAR(x, c.mid.x, 1e-9) << c.name;
        EXPECT_NEAR(y, c.mid.y, 1e-9) << c.name;
    }
}

TEST_F(Regions, TextBoxesKeepEachTextsSidesTogether) {
    // Three texts as intake stores them; the second lost a side of zero length.
    const int sides[] = {4, 3, 4};
    for (int g = 1; g <= 3; g++)
        for (int i = 0; i < sides[g - 1]; i++) add(run, run.drawing.text_boxes, 10 * g, i, 10 * g + 1, i)->group = g;
    group_text_boxes(run.drawing);
    EXPECT_EQ(run.drawing.text_boxes, nullptr);
    ASSERT_EQ(count(run.drawing.text_box_loops), 3);
    // Each loop holds the sides of one text only; the last text read is grouped first.
    int expected_group = 1;
    for (const IRP* t = run.drawing.text_box_loops; t; t = t->next, expected_group++) {
        EXPECT_EQ(count(t->loop), sides[expected_group - 1]);
        for (const LDATA* s = t->loop; s; s = s->next) EXPECT_EQ(s->group, expected_group);
    }
}

// --- capacities ---

class RegionLimits : public ::testing::Test {
protected:
    RunContext run;
    void SetUp() override {
        fail_level_allocation(0);
    }
};

// A comb of n upright teeth crossing the query y = 0 at x = 1 .. n.
LDATA* comb(RunContext& run, int n, double x0) {
    LDATA* list = nullptr;
    for (int i = 1; i <= n; i++) add(run, list, x0 + i, -1, x0 + i, 1);
    return list;
}

TEST_F(RegionLimits, CrossingTableTakesEveryCrossing) {
    // Three loops whose teeth interleave along the query, 530 crossings in
    // all: each loop's entries are sorted in among the earlier ones.
    GRP* r = add_region(run.drawing, 0, comb(run, 300, 0));
    add_island(run.drawing.pools, r, comb(run, 200, 0.5));
    add_island(run.drawing.pools, r, comb(run, 30, 0.25));
    LDATA q{};
    q.x1 = 0, q.y1 = 0, q.x2 = 400, q.y2 = 0;
    const CrossingTable crossings =
        collect_all_crossings(run.drawing.regions, run.drawing.text_box_loops, &q, run.settings.tolerance);
    ASSERT_EQ(crossings.count, 530);
    const Crossing* c = crossing_entries(crossings);
    for (int i = 1; i < 530; i++) EXPECT_LT(c[i - 1].dist, c[i].dist) << i;

    // The same from a list of the teeth.
    LDATA* list = comb(run, 300, 0);
    EXPECT_EQ(collect_crossings(plain_list(run, list), &q).count, 300);
}

// The crossings of a line found through the boundary index are those of the
// walk of every loop, entry by entry, also where loops touch, so that their
// entries have equal distances, and where a line holds more crossings than a
// table's record: rows of squares, each pair of them sharing a side, and
// diamonds whose corners lie on the lines.
TEST_F(Regions, IndexedCrossingsAreThoseOfTheWalk) {
    LDATA* outer = nullptr;
    add_polygon(run, outer, square(0, 0, 1000));
    GRP* r = add_region(run.drawing, 1, outer);
    for (int row = 0; row < 4; row++) {
        for (int i = 0; i < 60; i++) {
            const double x = 2 + 10 * i + (i % 2) * 5, y = 10 + 20 * row;
            LDATA* island = nullptr;
            if (row == 3 && i % 3 == 0)
                add_polygon(run, island, {{x, y}, {x + 3, y + 3}, {x, y + 6}, {x - 3, y + 3}});
            else
                add_polygon(run, island, square(x, y, 5));
            add_island(run.drawing.pools, r, island);
        }
    }
    const BoundaryIndex index = index_boundaries(run.drawing.regions, nullptr, run.settings.tolerance);
    int longest = 0;
    for (double y = 0; y < 90; y = y + 0.5) {
        for (int slant = 0; slant < 2; slant++) {
            LDATA q = seg(-7, y, 1007, y + slant * 3);
            const CrossingTable walked =
                collect_all_crossings(run.drawing.regions, nullptr, &q, run.settings.tolerance);
            const CrossingTable indexed = collect_crossings_near(index, &q);
            ASSERT_EQ(indexed.count, walked.count) << y;
            const Crossing* a = crossing_entries(walked);
            const Crossing* b = crossing_entries(indexed);
            for (int i = 0; i < walked.count; i++) {
                ASSERT_EQ(a[i].edge, b[i].edge) << y << " entry " << i;
                ASSERT_EQ(a[i].dist, b[i].dist) << y << " entry " << i;
            }
            longest = std::max(longest, walked.count);
        }
    }
    EXPECT_GT(longest, crossings_held);
}

// A square 0..100 whose right side is drawn in two pieces, the upper one
// starting 0.35 right of and 0.1 below the end of the lower one: they are
// joined within the tolerance (0.5), but a contact counts only 0.1 beyond an
// end. A line through that gap crosses the outline there; a line that
// meets the pieces at the joint crosses them and nothing more.
TEST_F(Regions, QueriesThroughTheGapOfALooseJointCrossTheOutlineThere) {
    ASSERT_EQ(run.settings.tolerance, 0.5);
    std::vector<LDATA> loop = {seg(0, 0, 100, 0), seg(100, 0, 100, 50), seg(100.35, 49.9, 100.35, 100),
                               seg(100.35, 100, 0, 100), seg(0, 100, 0, 0)};
    add_region(run.drawing, 1, link_segments(loop));
    const BoundaryIndex index = index_boundaries(run.drawing.regions, nullptr, run.settings.tolerance);
    struct Case {
        const char* name;
        Seg query;
        std::vector<Point> crossings;
    };
    const Case cases[] = {
        // Down the slope of -1 through the middle of the gap, 0.125 beyond
        // the end of either piece.
        {"through the gap", {40, 110.125, 160, -9.875}, {{50.125, 100}, {100.175, 49.95}}},
        // Across the gap too, but on both pieces within 0.1 of their ends:
        // the pieces count the boundary there.
        {"on both pieces at the joint", {-10, 49.95, 110, 49.95}, {{0, 49.95}, {100, 49.95}, {100.35, 49.95}}},
        // Just beyond the lower piece's end, which the upper piece counts.
        {"over the joint", {-10, 50.05, 110, 50.05}, {{0, 50.05}, {100.35, 50.05}}},
        {"beside the gap", {-10, 30, 110, 30}, {{0, 30}, {100, 30}}},
    };
    for (const Case& c : cases) {
        LDATA q = seg(c.query.x1, c.query.y1, c.query.x2, c.query.y2);
        const CrossingTable walked = collect_all_crossings(run.drawing.regions, nullptr, &q, run.settings.tolerance);
        ASSERT_EQ(walked.count, static_cast<int>(c.crossings.size())) << c.name;
        const Crossing* a = crossing_entries(walked);
        for (int i = 0; i < walked.count; i++) {
            EXPECT_NEAR(a[i].x, c.crossings[i].x, 1e-9) << c.name << " entry " << i;
            EXPECT_NEAR(a[i].y, c.crossings[i].y, 1e-9) << c.name << " entry " << i;
        }
        const CrossingTable indexed = collect_crossings_near(index, &q);
        ASSERT_EQ(indexed.count, walked.count) << c.name;
        const Crossing* b = crossing_entries(indexed);
        for (int i = 0; i < walked.count; i++) {
            EXPECT_EQ(a[i].edge, b[i].edge) << c.name << " entry " << i;
            EXPECT_EQ(a[i].dist, b[i].dist) << c.name << " entry " << i;
        }
    }
}

// --- the order of equal distances ---

// A table of the given distances, each entry marked by its first place (in
// x), so that the order of equal distances can be told.
std::vector<Crossing> crossings_at(const std::vector<double>& distances) {
    std::vector<Crossing> table(distances.size());
    for (size_t i = 0; i < distances.size(); i++) {
        table[i] = Crossing{};
        table[i].dist = distances[i];
        table[i].x = static_cast<double>(i);
    }
    return table;
}

// The first places of the entries in the order they stand.
std::vector<double> marks(const std::vector<Crossing>& table) {
    std::vector<double> m;
    for (const Crossing& c : table) m.push_back(c.x);
    return m;
}

TEST(CrossingSort, EqualDistancesTakeThePlacesOfThePlainSort) {
    // The plain sort is no stable sort: the entry of distance 0 swaps with
    // the first, which moves it behind the other entry of distance 1.
    std::vector<Crossing> table = crossings_at({1, 1, 0});
    sort_crossings(table.data(), 3);
    EXPECT_EQ(marks(table), (std::vector<double>{2, 1, 0}));
    // Zeros of either sign are one distance.
    table = crossings_at({1, -0.0, 0.0, -0.0, 0.5});
    sort_crossings(table.data(), 5);
    EXPECT_EQ(marks(table), (std::vector<double>{1, 2, 3, 4, 0}));
}

TEST(CrossingSort, FastOrderIsThePlainOrderOnRandomTables) {
    // Tables of every shape the fast form tells apart: few or many entries,
    // beyond what a table's record holds, a sorted part with a few or many
    // added ones, all of few distinct distances so that most have equals;
    // some with infinities, zeros of both signs, or a NaN.
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const double specials[] = {0.0, -0.0, INFINITY, NAN};
    for (int round = 0; round < 20000; round++) {
        const int count = 2 + pick(round % 10 == 0 ? 130 : 40);
        const int kinds = 1 + pick(round % 3 == 0 ? 4 : 30);
        std::vector<double> distances(count);
        for (double& d : distances) {
            d = pick(kinds) * 0.25;
            if (round % 7 == 0 && pick(8) == 0) d = specials[pick(round % 14 == 0 ? 4 : 3)];
        }
        // Most tables: a sorted part, as each loop of a crossing query
        // leaves it, followed by the added entries.
        if (round % 4 != 0) {
            const int added = 1 + pick(round % 8 == 1 ? count : 10);
            const int sorted = std::max(0, count - added);
            std::sort(distances.begin(), distances.begin() + sorted);
        }
        std::vector<Crossing> fast = crossings_at(distances), plain = fast;
        sort_crossings(fast.data(), count);
        sort_crossings_plain(plain.data(), count);
        ASSERT_EQ(marks(fast), marks(plain)) << "round " << round;
    }
}

TEST(CrossingSort, LoopByLoopSortsGiveThePlainOrder) {
    // A crossing query sorts the whole table after each loop's entries:
    // each sort starts from the order the sorts before it left.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; round++) {
        std::vector<Crossing> fast, plain;
        const int loops = 1 + static_cast<int>(random() % 30);
        for (int l = 0; l < loops; l++) {
            const int added = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < added; k++) {
                Crossing c{};
                c.dist = static_cast<double>(random() % 12);
                c.x = static_cast<double>(fast.size());
                fast.push_back(c);
                plain.push_back(c);
            }
            sort_crossings(fast.data(), static_cast<int>(fast.size()));
            sort_crossings_plain(plain.data(), static_cast<int>(plain.size()));
        }
        ASSERT_EQ(marks(fast), marks(plain)) << "round " << round;
    }
}

// --- the tracer ---

TEST_F(Regions, CutAtFirstCrossing) {
    struct Case {
        const char* name;
        std::vector<Seg> others;  // pushed before current
        Seg current;
        Point end;
        std::vector<Seg> after;  // the whole list afterwards, from its head
    };
    const Case cases[] = {
        {"proper crossing splits both",
         {{5, -5, 5, 5}},
         {0, 0, 10, 0},
         {5, 0},
         {{5, 0, 10, 0}, {5, 0, 5, 5}, {0, 0, 5, 0}, {5, -5, 5, 0}}},
        {"a segment ending on current cuts it but is not split",
         {{5, -5, 5, 0}},
         {0, 0, 10, 0},
         {5, 0},
         {{5, 0, 10, 0}, {0, 0, 5, 0}, {5, -5, 5, 0}}},
        {"current ending on a segment splits that segment only",
         {{5, -5, 5, 5}},
         {0, 0, 5, 0},
         {5, 0},
         {{5, 0, 5, 5}, {0, 0, 5, 0}, {5, -5, 5, 0}}},
        {"the nearest of two crossings",
         {{7, -5, 7, 5}, {3, -5, 3, 5}},
         {0, 0, 10, 0},
         {3, 0},
         {{3, 0, 10, 0}, {3, 0, 3, 5}, {0, 0, 3, 0}, {3, -5, 3, 0}, {7, -5, 7, 5}}},
        {"a contact at current's start is no cut", {{0, -5, 0, 5}}, {0, 0, 10, 0}, {10, 0}, {{0, 0, 10, 0}, {0, -5, 0, 5}}},
    };
    for (const Case& c : cases) {
        LDATA* list = nullptr;
        for (const Seg& s : c.others) add(run, list, s.x1, s.y1, s.x2, s.y2);
        LDATA* current = add(run, list, c.current.x1, c.current.y1, c.current.x2, c.current.y2);
        double ex, ey;
        ASSERT_TRUE(cut_at_first_crossing(plain_list(run, list), current, ex, ey)) << c.name;
        EXPECT_EQ((Point{ex, ey}), c.end) << c.name;
        EXPECT_EQ(segments_of(list), c.after) << c.name;
        free_segment_list(run.drawing.pools, list);
    }
}

TEST_F(Regions, CutIgnoresTakenSegmentsAndFailsWithoutACell) {
    LDATA* list = nullptr;
    LDATA* taken = add(run, list, 5, -5, 5, 5);
    LDATA* crossing = add(run, list, 7, -5, 7, 5);
    LDATA* current = add(run, list, 0, 0, 10, 0);
    taken->mark_hi = 1;
    fail_nth_allocation(run.drawing.pools, "work_cell", 1);
    double ex, ey;
    EXPECT_FALSE(cut_at_first_crossing(plain_list(run, list), current, ex, ey));
    EXPECT_EQ(segments_of(list), (std::vector<Seg>{{0, 0, 10, 0}, {7, -5, 7, 5}, {5, -5, 5, 5}}));
    ASSERT_TRUE(cut_at_first_crossing(plain_list(run, list), current, ex, ey));
    EXPECT_EQ((Point{ex, ey}), (Point{7, 0}));
    EXPECT_EQ(crossing->y2, 0);
    EXPECT_EQ(taken->y2, 5);
}

TEST_F(Regions, ChooseNextEdgeTakesTheSharpestTurn) {
    struct Case {
        const char* name;
        std::vector<Seg> candidates;  // in candidate-list order
        Turn turn;
        int chosen;  // index, -1 for none
    };
    const Seg up = {10, 0, 10, 10}, down = {10, 0, 10, -10}, ahead = {10, 0, 20, 0}, back = {10, 0, 0, 0};
    const Seg up_left = {10, 0, 5, 5};
    const Case cases[] = {
        {"left takes the left turn", {ahead, up, down}, Turn::left, 1},
        {"right takes the right turn", {ahead, up, down}, Turn::right, 2},
        {"sharper left wins", {up, up_left, ahead}, Turn::left, 1},
        {"the only candidate, even running back", {back}, Turn::left, 0},
        {"running back is never taken beside another", {back, ahead}, Turn::left, 1},
        {"running back, right rule", {ahead, back}, Turn::right, 0},
        {"equal directions: the first in candidate order", {up, up}, Turn::left, 0},
        {"none", {}, Turn::left, -1},
    };
    for (const Case& c : cases) {
        LDATA current{};
        current.x2 = 10;
        std::vector<LDATA> records(c.candidates.size());
        work_cell* list = nullptr;
        std::vector<work_cell*> cells;
        for (size_t i = c.candidates.size(); i-- > 0;) {
            records[i].x1 = c.candidates[i].x1, records[i].y1 = c.candidates[i].y1;
            records[i].x2 = c.candidates[i].x2, records[i].y2 = c.candidates[i].y2;
            push_cell(run.drawing.pools, list, &records[i]);
        }
        for (work_cell* w = list; w; w = w->next) cells.push_back(w);
        work_cell* chosen = choose_next_edge(list, &current, c.turn);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : cells[c.chosen]) << c.name;
        free_cell_list(run.drawing.pools, list);
    }
}

TEST_F(Regions, UnitSquareIsTracedCounterClockwiseFromTheStart) {
    LDATA* list = nullptr;
    add(run, list, 0, 1, 0, 0);
    add(run, list, 1, 1, 0, 1);
    add(run, list, 1, 0, 1, 1);
    LDATA* bottom = add(run, list, 0, 0, 1, 0);
    run.settings.tolerance = 0.005;
    LDATA* loop = nullptr;
    Trace record;
    ASSERT_EQ(trace(run, list, bottom, Turn::left, loop, record), 1);
    EXPECT_EQ(segments_of(loop), (std::vector<Seg>{{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}}));
    for (const LDATA* s = list; s; s = s->next) EXPECT_EQ(s->mark_lo + s->mark_hi, 0u);
    EXPECT_EQ(record.depth, 0);
}

TEST_F(Regions, NoCellForACandidateFailsTheTraceSilently) {
    // Two squares side by side: two candidates leave (10, 0); the first of
    // them gets no cell, so the level fails instead of trying the other.
    LDATA* list = nullptr;
    add_polygon(run, list, square(0, 0, 10));
    add(run, list, 10, 0, 20, 0);
    add(run, list, 20, 0, 20, 10);
    add(run, list, 20, 10, 10, 10);
    LDATA* start = polygon_start(list, {0, 0});
    LDATA* loop = nullptr;
    fail_nth_allocation(run.drawing.pools, "work_cell", 1);
    EXPECT_EQ(trace(run, list, start, Turn::left, loop), 0);
    EXPECT_EQ(loop, nullptr);
    for (const LDATA* s = list; s; s = s->next) EXPECT_EQ(s->mark_lo + s->mark_hi, 0u);
    EXPECT_EQ(trace(run, list, start, Turn::left, loop), 1);
}

TEST_F(Regions, TwoSquaresSharingAnEdge) {
    struct Case {
        const char* name;
        Turn turn;
        std::vector<Point> loop;
        unsigned start_marks, other_marks;  // mark_lo + mark_hi afterwards
    };
    const Case cases[] = {
        {"left: the square on the left", Turn::left, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, 0},
        {"right: the outer contour", Turn::right, {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}}, 0, 2},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        LDATA* list = nullptr;
        LDATA* shared = add(run, list, 10, 0, 10, 10);
        add(run, list, 10, 0, 20, 0);
        add(run, list, 20, 0, 20, 10);
        add(run, list, 20, 10, 10, 10);
        add(run, list, 10, 10, 0, 10);
        add(run, list, 0, 10, 0, 0);
        LDATA* start = add(run, list, 0, 0, 10, 0);
        LDATA* loop = nullptr;
        ASSERT_EQ(trace(run, list, start, c.turn, loop), 1) << c.name;
        EXPECT_EQ(vertices(loop), c.loop) << c.name;
        EXPECT_TRUE(is_closed(run, loop)) << c.name;
        EXPECT_EQ(start->mark_lo + start->mark_hi, c.start_marks) << c.name;
        for (const LDATA* s = list; s; s = s->next) {
            if (s == start) continue;
            bool on_loop = c.turn == Turn::right && s != shared;
            EXPECT_EQ(s->mark_lo + s->mark_hi, on_loop ? c.other_marks : 0u) << c.name;
        }
    }
}

TEST_F(Regions, DeadEndIsLeftAndTheNextCandidateTried) {
    LDATA* list = nullptr;
    add_polygon(run, list, square(0, 0, 10));
    LDATA* spur = add(run, list, 10, 0, 5, 5);  // a sharper left turn than the square's side
    LDATA* start = list->next->next->next->next;
    ASSERT_EQ(start->x1, 0);
    ASSERT_EQ(start->y1, 0);
    LDATA* loop = nullptr;
    Trace record;
    ASSERT_EQ(trace(run, list, start, Turn::left, loop, record), 1);
    EXPECT_EQ(cycle_from_lowest(loop), square(0, 0, 10));
    EXPECT_EQ(record.steps, 5);  // the spur, then the four sides
    EXPECT_EQ(spur->mark_lo + spur->mark_hi, 0u);
}

// A trace that must search a ladder before it may close: from the start
// segment (0,0)-(10,0) the left rule first climbs a stem into a chain of
// `diamonds` diamonds (two ways between each pair of nodes) topped by `spurs`
// dead ends, tries every way through it, and only then takes the way home
// along (10,-10) and (0,-10). Once the stem is on the path nothing of the
// ladder leads back to the start, and the search passes it by. With
// `near_miss` a pole from the start ends one unit short of the first spur:
// out of the tracer's reach, but too near for the search to rule the ladder
// out, so it tries every way through it; the candidates taken then roughly
// double with every diamond.
LDATA* ladder(RunContext& run, int diamonds, int spurs, LDATA*& start, bool near_miss = false) {
    LDATA* list = nullptr;
    add(run, list, 10, 0, 10, -10);
    add(run, list, 10, -10, 0, -10);
    add(run, list, 0, -10, 0, 0);
    add(run, list, 10, 0, 10, 10);
    for (int i = 0; i < diamonds; i++) {
        double y = 10 + 20 * i;
        add(run, list, 10, y, 5, y + 10);
        add(run, list, 5, y + 10, 10, y + 20);
        add(run, list, 10, y, 15, y + 10);
        add(run, list, 15, y + 10, 10, y + 20);
    }
    double top = 10 + 20 * diamonds;
    for (int j = 0; j < spurs; j++) add(run, list, 10, top, 5 + 5 * j, top + 10);
    if (near_miss) {
        add(run, list, 0, 0, 0, top + 10);
        add(run, list, 0, top + 10, 4, top + 10);
    }
    start = add(run, list, 0, 0, 10, 0);
    return list;
}

// Level lines far from the ladder, which lengthen the list without
// touching the search.
void add_far_lines(RunContext& run, LDATA*& list, int count) {
    for (int i = 0; i < count; i++) add(run, list, 1000, 10.0 * i, 1005, 10.0 * i);
}

TEST_F(Regions, TraceEndsTheRunAtItsCandidateBound) {
    // The ladder with one spur takes about 3800 candidates, with two about
    // 4040: past the floor of 4000 on a short list, within the bound of a
    // list of more than 1010 segments.
    struct Case {
        const char* name;
        int spurs, far_lines;
        bool found;
    };
    const Case cases[] = {
        {"below the floor", 1, 0, true},
        {"beyond the floor", 2, 0, false},
        {"within the bound of a long list", 2, 1000, true},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        LDATA* start;
        LDATA* list = ladder(run, 8, c.spurs, start, true);
        add_far_lines(run, list, c.far_lines);
        LDATA* loop = nullptr;
        Trace record;
        if (!c.found) {
            EXPECT_EQ(failure_message(run, [&] { trace(run, list, start, Turn::left, loop, record); }),
                      "閉領域の探索が長すぎるので打ち切りました。")
                << c.name;
            continue;
        }
        EXPECT_EQ(trace(run, list, start, Turn::left, loop, record), 1) << c.name;
        EXPECT_EQ(cycle_from_lowest(loop), (std::vector<Point>{{0, -10}, {0, 0}, {10, 0}, {10, -10}})) << c.name;
        EXPECT_GT(record.steps, 3500) << c.name;  // the ladder was searched
        for (const LDATA* s = list; s; s = s->next) EXPECT_EQ(s->mark_lo + s->mark_hi, 0u) << c.name;
    }
}

TEST_F(Regions, TraceFromALooseEndFailsAtOnce) {
    // A line from outside into a square: nothing but the line itself comes
    // near its outer end, so no loop can close there. The trace ends
    // without a step (it used to walk round the square both ways), keeping
    // the cut of the line at the square, and never walks the line back.
    LDATA* list = nullptr;
    add_polygon(run, list, square(0, 0, 10));
    LDATA* start = add(run, list, -10, 5, 5, 5);
    LDATA* loop = nullptr;
    Trace record;
    EXPECT_EQ(trace(run, list, start, Turn::right, loop, record), 0);
    EXPECT_EQ(loop, nullptr);
    EXPECT_EQ(record.steps, 0);
    EXPECT_EQ(start->x2, 0);  // cut where it enters the square
    EXPECT_EQ(count(list), 7);
    for (const LDATA* s = list; s; s = s->next) EXPECT_EQ(s->mark_lo + s->mark_hi, 0u);
}

TEST_F(Regions, TracePassesByBranchesThatCannotLeadBack) {
    // Ladders that took the search thousands of candidates, and one that
    // would take millions: the way home is found after a few dozen.
    for (int diamonds : {8, 20}) {
        start_afresh(run);
        LDATA* start;
        LDATA* list = ladder(run, diamonds, 2, start);
        LDATA* loop = nullptr;
        Trace record;
        EXPECT_EQ(trace(run, list, start, Turn::left, loop, record), 1) << diamonds;
        EXPECT_EQ(cycle_from_lowest(loop), (std::vector<Point>{{0, -10}, {0, 0}, {10, 0}, {10, -10}}));
        EXPECT_LT(record.steps, 100);
        for (const LDATA* s = list; s; s = s->next) EXPECT_EQ(s->mark_lo + s->mark_hi, 0u);
    }
}

// A regular polygon of n sides of about 10 units, counter-clockwise.
std::vector<Point> regular_polygon(int n) {
    std::vector<Point> v;
    double radius = 10.0 * n / (2 * pi);
    for (int i = 0; i < n; i++) v.push_back({radius * std::cos(2 * pi * i / n), radius * std::sin(2 * pi * i / n)});
    return v;
}

TEST_F(Regions, DropEnclosedTakesTheSegmentsWhoseMidPointTheInsideTestPutsInside) {
    // Loops that close exactly (the inside test then counts the winding over
    // the edges near a point's height) and one with a gap (every edge):
    // mid-points at each edge and beside it, across the rounding of the
    // heights that decide which edges are near, and beyond the corners.
    struct Case {
        const char* name;
        std::vector<Point> points;
        bool gap;
    };
    const Case cases[] = {{"square", square(0, 0, 10), false},
                          {"polygon of 40 sides", regular_polygon(40), false},
                          {"polygon of 12 sides with a gap", regular_polygon(12), true}};
    for (const Case& c : cases) {
        start_afresh(run);
        LDATA* loop = nullptr;
        for (size_t i = c.points.size(); i-- > 0;) {  // pushed last first: the head is the first side
            const Point& a = c.points[i];
            const Point& b = c.points[(i + 1) % c.points.size()];
            add(run, loop, a.x, a.y, b.x, b.y);
        }
        if (c.gap) loop->next->x1 += 1e-9;
        LDATA* list = nullptr;
        std::vector<Point> mids;
        for (const LDATA* e = loop; e; e = e->next) {
            double mx, my;
            mid_point(e, mx, my);
            for (double off : {0.0, 1e-9, 0.05, 0.3, 0.71, 1.5})
                for (double side : {-1.0, 1.0}) {
                    mids.push_back({mx + side * off, my});
                    mids.push_back({mx, my + side * off});
                    mids.push_back({e->x1 + side * off, e->y1 - side * off});
                }
        }
        std::vector<LDATA*> inside, outside;
        for (const Point& m : mids) {
            LDATA* t = add(run, list, m.x - 1, m.y, m.x + 1, m.y);
            ASSERT_NE(t, nullptr);
            double mx, my;
            mid_point(t, mx, my);
            (point_in_loop(loop, mx, my, run.settings.tolerance) == LoopSide::inside ? inside : outside).push_back(t);
        }
        ASSERT_GT(inside.size(), 10u) << c.name;
        ASSERT_GT(outside.size(), 10u) << c.name;
        drop_enclosed(loop, plain_list(run, list), nullptr);
        std::vector<LDATA*> left;
        for (LDATA* t = list; t; t = t->next) left.push_back(t);
        std::reverse(outside.begin(), outside.end());  // pushed at the head
        EXPECT_EQ(left, outside) << c.name;
    }
}

TEST_F(RegionLimits, LongLoopsAreTracedWhole) {
    // 2001 sides were once one more than a path could hold; 4100 take more
    // candidates than the floor of the candidate bound, and end in the
    // middle of a block of levels.
    for (int sides : {2001, 4100}) {
        start_afresh(run);
        std::vector<Point> points = regular_polygon(sides);
        LDATA* list = nullptr;
        add_polygon(run, list, points);
        LDATA* loop = nullptr;
        Trace record;
        ASSERT_EQ(trace(run, list, polygon_start(list, points[0]), Turn::left, loop, record), 1) << sides;
        EXPECT_EQ(count(loop), sides);
        EXPECT_TRUE(is_closed(run, loop)) << sides;
        EXPECT_EQ(record.steps, sides);
    }
}

TEST_F(RegionLimits, NoRoomForADeeperLevelEndsTheRun) {
    std::vector<Point> points = regular_polygon(100);
    LDATA* list = nullptr;
    add_polygon(run, list, points);
    LDATA* loop = nullptr;
    fail_level_allocation(2);  // the second block: the 65th level
    EXPECT_EQ(failure_message(run, [&] { trace(run, list, polygon_start(list, points[0]), Turn::left, loop); }),
              "閉領域の辺数が64本で作業メモリが不足しました。");
}

TEST(ContactPossible, NeverPassesByAContactTheClassificationCounts) {
    RunContext run;
    // Segments near each other's ends and lines, of every length down to
    // pieces below the axis shortcut, axis-parallel or not: wherever the
    // classifications count a contact, the scans must not pass the pair by.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double lengths[] = {100, 1, 0.05, 0.0009, 0.0001};
    int counted = 0, passed_by = 0;
    for (int i = 0; i < 200000; i++) {
        double la = lengths[i % 5], lb = lengths[(i / 5) % 5];
        LDATA a{}, b{};
        a.x2 = la * unit(random);
        a.y2 = i % 3 == 0 ? 0 : la * unit(random);
        // b starts near an end of a or near a's line beyond it, in every
        // other pair far beyond it; in every fourth pair up to 0.6 off the
        // line, across the farthest a contact can lie (0.4) and the margin
        // the scans keep (0.5).
        double t = 1 + (i % 2 ? 2000 : 4) * unit(random);
        const double off = i % 4 == 2 ? 0.6 : 0.15;
        b.x1 = a.x2 * t + off * unit(random);
        b.y1 = a.y2 * t + off * unit(random);
        b.x2 = b.x1 + lb * unit(random);
        b.y2 = i % 7 == 0 ? b.y1 : b.y1 + lb * unit(random);
        bool counts = classify_crossing(&a, &b, run.settings.tolerance).kind != CrossingKind::none ||
                      classify_crossing(&b, &a, run.settings.tolerance).kind != CrossingKind::none ||
                      classify_junction(&a, &b, run.settings.tolerance).kind != JunctionKind::none ||
                      classify_junction(&b, &a, run.settings.tolerance).kind != JunctionKind::none;
        bool possible = contact_possible(&a, &b, run.settings.tolerance);
        counted += counts;
        passed_by += !possible;
        EXPECT_TRUE(!counts || possible) << a.x1 << ' ' << a.y1 << ' ' << a.x2 << ' ' << a.y2 << " / " << b.x1
                                         << ' ' << b.y1 << ' ' << b.x2 << ' ' << b.y2;
        if (counts && !possible) break;  // one pair shows the fault
    }
    EXPECT_GT(counted, 1000);    // the pairs do meet often
    EXPECT_GT(passed_by, 1000);  // and the filter does pass many by
}

TEST_F(Regions, RayHitTakesTheNearestFreeSegmentTurnedToTheLeft) {
    LDATA* list = nullptr;
    LDATA* far = add(run, list, 20, 0, 20, 10);
    LDATA* near = add(run, list, 10, 10, 10, 0);  // the point lies on its right
    add(run, list, 0, 0, 30, 0);                  // along the ray's side, never crossed
    double hx, hy;
    const double end = ray_end_x(list, run.settings.tolerance);
    EXPECT_EQ(end, 100000);
    EXPECT_EQ(ray_hit(plain_list(run, list), 5, 5, end, hx, hy), near);
    EXPECT_EQ((Point{hx, hy}), (Point{10, 5}));
    EXPECT_EQ((Seg{near->x1, near->y1, near->x2, near->y2}), (Seg{10, 0, 10, 10}));
    near->mark_hi = 1;
    EXPECT_EQ(ray_hit(plain_list(run, list), 5, 5, end, hx, hy), far);
    far->mark_lo = 1;
    EXPECT_EQ(ray_hit(plain_list(run, list), 5, 5, end, hx, hy), nullptr);
    // A drawing that reaches past x = 100000 (placed far from the origin)
    // has its rays run as far again beyond its rightmost end: a point on
    // either side of x = 100000 sees the segment to its right, and one to
    // the right of everything sees nothing.
    LDATA* right = add(run, list, 100020, 0, 100020, 10);
    const double beyond = ray_end_x(list, run.settings.tolerance);
    EXPECT_EQ(beyond, 200020);
    EXPECT_EQ(ray_hit(plain_list(run, list), 100010, 5, beyond, hx, hy), right);
    EXPECT_EQ(ray_hit(plain_list(run, list), 99999, 5, beyond, hx, hy), right);
    EXPECT_EQ(ray_hit(plain_list(run, list), 100030, 5, beyond, hx, hy), nullptr);
}

TEST_F(Regions, SplitAtStartBeginsAtTheLastContactBeforeTheHit) {
    struct Case {
        const char* name;
        std::vector<double> contacts;  // x of upright segments crossing y = 0
        double hit_x;
        int result;
        Point start;
        Seg s_after;
    };
    const Case cases[] = {
        {"between two contacts", {2, 5, 8}, 6, 1, {5, 0}, {5, 0, 10, 0}},
        {"before every contact", {2, 5, 8}, 1, 1, {0, 0}, {0, 0, 10, 0}},
        {"last contact at the start point", {0, 5}, 3, 1, {0, 0}, {0, 0, 10, 0}},
        {"one contact only", {5}, 6, 0, {0, 0}, {0, 0, 10, 0}},
    };
    for (const Case& c : cases) {
        LDATA* list = nullptr;
        for (double x : c.contacts) add(run, list, x, -5, x, 5);
        LDATA* s = add(run, list, 0, 0, 10, 0);
        int before = count(list);
        Trace record;
        ASSERT_EQ(split_at_start(plain_list(run, list), s, c.hit_x, 0, record), c.result) << c.name;
        EXPECT_EQ((Seg{s->x1, s->y1, s->x2, s->y2}), c.s_after) << c.name;
        if (!c.result) continue;
        EXPECT_EQ((Point{record.start_x, record.start_y}), c.start) << c.name;
        bool split = c.start.x != 0;
        EXPECT_EQ(count(list), before + (split ? 1 : 0)) << c.name;
        if (split) {
            EXPECT_EQ(segments_of(list).front(), (Seg{0, 0, c.start.x, 0})) << c.name;
        }
    }
}

// --- the searches ---

struct Expected {
    std::vector<Point> outer;                 // from its lowest vertex
    std::vector<std::vector<Point>> islands;  // each from its lowest vertex
};

// The drawing's regions in the order they were found.
void expect_regions(RunContext& run, const std::vector<Expected>& expected, const char* name) {
    std::vector<const GRP*> found;
    for (const GRP* r = run.drawing.regions; r; r = r->next) found.insert(found.begin(), r);
    ASSERT_EQ(found.size(), expected.size()) << name;
    for (size_t i = 0; i < found.size(); i++) {
        EXPECT_EQ(found[i]->number, (int)i) << name;
        EXPECT_TRUE(is_closed(run, found[i]->outer)) << name;
        EXPECT_GT(signed_area(found[i]->outer), 0) << name;
        EXPECT_EQ(cycle_from_lowest(found[i]->outer), expected[i].outer) << name << " region " << i;
        std::vector<std::vector<Point>> islands;
        for (const IRP* k = found[i]->islands; k; k = k->next) {
            EXPECT_TRUE(is_closed(run, k->loop)) << name;
            EXPECT_GT(signed_area(k->loop), 0) << name;
            islands.insert(islands.begin(), cycle_from_lowest(k->loop));
        }
        EXPECT_EQ(islands, expected[i].islands) << name << " region " << i;
    }
}

const std::vector<Point> left_square = square(0, 0, 10);
const std::vector<Point> right_square = square(10, 0, 10);
const std::vector<Point> both_squares = {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}};
const std::vector<Point> outer_square = square(0, 0, 30);
const std::vector<Point> inner_square = square(10, 10, 10);

// Two squares sharing the edge x = 10.
void two_squares(RunContext& run) {
    add_polygon(run, run.drawing.lines, left_square);
    add(run, run.drawing.lines, 10, 0, 20, 0);
    add(run, run.drawing.lines, 20, 0, 20, 10);
    add(run, run.drawing.lines, 20, 10, 10, 10);
}

void square_in_square(RunContext& run) {
    add_polygon(run, run.drawing.lines, outer_square);
    add_polygon(run, run.drawing.lines, inner_square);
}

void separate_squares(RunContext& run) {
    add_polygon(run, run.drawing.lines, square(0, 0, 10));
    add_polygon(run, run.drawing.lines, square(50, 0, 10));
}

// A U open at the top: legs 0..10 and 20..30, joined below y = 10.
const std::vector<Point> u_shape = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};

void u_with_a_lid(RunContext& run) {
    add_polygon(run, run.drawing.lines, u_shape);
    add(run, run.drawing.lines, 10, 30, 20, 30);  // closes the gap: the part above y = 10 is a second area
}

struct PointCase {
    const char* name;
    void (*drawing)(RunContext& run);
    std::vector<Point> points;  // in the order they were indicated
    std::vector<Expected> regions;
};

TEST_F(Regions, SearchByPoints) {
    const PointCase cases[] = {
        {"two squares, point in the left", two_squares, {{5, 5}}, {{left_square, {}}}},
        {"two squares, point in the right", two_squares, {{15, 5}}, {{right_square, {}}}},
        {"two squares, one point each (the last indicated first)",
         two_squares,
         {{5, 5}, {15, 5}},
         {{right_square, {}}, {left_square, {}}}},
        {"two points in one area: one region", two_squares, {{2, 2}, {5, 5}}, {{left_square, {}}}},
        {"point on an outer boundary", two_squares, {{0, 5}}, {}},
        // The shared edge is given up first, so the next trace goes round both squares.
        {"point on the shared edge: the outer contour", two_squares, {{10, 5}}, {{both_squares, {}}}},
        {"point outside every figure", two_squares, {{25, 5}}, {}},
        {"square in square, point left of the inner square",
         square_in_square,
         {{5, 15}},
         {{outer_square, {inner_square}}}},
        // The last point indicated is processed first.
        {"square in square, inner point processed first: two regions",
         square_in_square,
         {{5, 15}, {15, 15}},
         {{inner_square, {}}, {outer_square, {}}}},
        {"square in square, inner point processed second: skipped, the inner square an island",
         square_in_square,
         {{15, 15}, {5, 15}},
         {{outer_square, {inner_square}}}},
        {"U shape", u_with_a_lid, {{5, 20}}, {{u_shape, {}}}},
        {"separate squares, point in the second", separate_squares, {{55, 5}}, {{square(50, 0, 10), {}}}},
    };
    for (const PointCase& c : cases) {
        start_afresh(run);
        c.drawing(run);
        for (const Point& p : c.points) add_point(run.drawing, p.x, p.y);
        search_by_points(run.drawing, run.settings.tolerance);
        mark_region_edges(run.drawing, run.settings.tolerance);
        search_islands(run.drawing, run.settings.tolerance);
        expect_regions(run, c.regions, c.name);
    }
}

TEST_F(Regions, IslandsInsideARegion) {
    struct Case {
        const char* name;
        void (*inside)(RunContext& run);
        int islands;
    };
    const Case cases[] = {
        {"a triangle", [](RunContext& run) { add_polygon(run, run.drawing.lines, {{10, 10}, {20, 10}, {15, 20}}); }, 1},
        {"two squares", [](RunContext& run) {
             add_polygon(run, run.drawing.lines, square(5, 5, 5));
             add_polygon(run, run.drawing.lines, square(20, 20, 5));
         }, 2},
        {"a square with a square inside: only the outer one", [](RunContext& run) {
             add_polygon(run, run.drawing.lines, square(5, 5, 20));
             add_polygon(run, run.drawing.lines, square(10, 10, 5));
         }, 1},
        {"two lines are fewer than three segments", [](RunContext& run) {
             add(run, run.drawing.lines, 10, 10, 20, 20);
             add(run, run.drawing.lines, 10, 20, 20, 10);
         }, 0},
        {"an open chain", [](RunContext& run) {
             add(run, run.drawing.lines, 10, 10, 20, 10);
             add(run, run.drawing.lines, 20, 10, 20, 20);
             add(run, run.drawing.lines, 20, 20, 10, 20);
         }, 0},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        add_polygon(run, run.drawing.lines, outer_square);
        c.inside(run);
        add_point(run.drawing, 2, 28);
        search_by_points(run.drawing, run.settings.tolerance);
        mark_region_edges(run.drawing, run.settings.tolerance);
        search_islands(run.drawing, run.settings.tolerance);
        ASSERT_EQ(count(run.drawing.regions), 1) << c.name;
        EXPECT_EQ(cycle_from_lowest(run.drawing.regions->outer), outer_square) << c.name;
        EXPECT_EQ(count(run.drawing.regions->islands), c.islands) << c.name;
        for (const IRP* k = run.drawing.regions->islands; k; k = k->next) {
            EXPECT_TRUE(is_closed(run, k->loop)) << c.name;
            EXPECT_GT(signed_area(k->loop), 0) << c.name;
        }
    }
}

TEST_F(Regions, SearchAllRegions) {
    struct Case {
        const char* name;
        void (*drawing)(RunContext& run);
        std::vector<Expected> regions;
        int left_in_line_list;
    };
    const Case cases[] = {
        // What stays in the drawing's lines: the found loops' segments but their start segments.
        {"two squares sharing an edge: the outer contour", two_squares, {{both_squares, {}}}, 5},
        {"square in square: the outer square only", square_in_square, {{outer_square, {}}}, 3},
        {"two separate squares", separate_squares, {{square(50, 0, 10), {}}, {square(0, 0, 10), {}}}, 6},
        {"U shape", [](RunContext& run) { add_polygon(run, run.drawing.lines, u_shape); }, {{u_shape, {}}}, 7},
        {"open chain: nothing closes", [](RunContext& run) {
             add(run, run.drawing.lines, 0, 0, 10, 0);
             add(run, run.drawing.lines, 10, 0, 10, 10);
         }, {}, 0},
        // Lines that stick out of a shape close nothing; wherever they lie
        // in the list, the shape is found whole.
        {"rectangle with a lead at the middle of each short side", [](RunContext& run) {
             add(run, run.drawing.lines, 0, 5, 10, 5);
             add_polygon(run, run.drawing.lines, rectangle(10, 0, 30, 10));
             add(run, run.drawing.lines, 40, 5, 30, 5);
         }, {{rectangle(10, 0, 30, 10), {}}}, 3},
        {"axis line through a square and out on both sides", [](RunContext& run) {
             add_polygon(run, run.drawing.lines, square(0, 0, 10));
             add(run, run.drawing.lines, -5, 5, 15, 5);
         }, {{{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5}}, {}}}, 5},  // sides cut where it met them
        {"two squares joined by a line: each its own region", [](RunContext& run) {
             add_polygon(run, run.drawing.lines, square(0, 0, 10));
             add(run, run.drawing.lines, 10, 5, 50, 5);
             add_polygon(run, run.drawing.lines, square(50, 0, 10));
         }, {{square(50, 0, 10), {}}, {square(0, 0, 10), {}}}, 6},
        {"a cross inside a square", [](RunContext& run) {
             add(run, run.drawing.lines, 2, 5, 8, 5);
             add(run, run.drawing.lines, 5, 2, 5, 8);
             add_polygon(run, run.drawing.lines, square(0, 0, 10));
         }, {{square(0, 0, 10), {}}}, 3},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        c.drawing(run);
        search_all_regions(run.drawing, run.settings.tolerance);
        expect_regions(run, c.regions, c.name);
        EXPECT_EQ(count(run.drawing.lines), c.left_in_line_list) << c.name;
    }
}

TEST_F(Regions, DropOpenPiecesKeepsOnlyWhatLiesOnAClosedPath) {
    struct Case {
        const char* name;
        std::vector<Seg> drawing;  // head first
        std::vector<Seg> kept;     // head first
    };
    const std::vector<Seg> square10 = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
    auto with = [&](std::vector<Seg> front, std::vector<Seg> back = {}) {
        front.insert(front.end(), square10.begin(), square10.end());
        front.insert(front.end(), back.begin(), back.end());
        return front;
    };
    const Case cases[] = {
        {"a closed square is left alone", square10, square10},
        {"a lead at a side's middle", with({{20, 5, 10, 5}}), square10},
        {"a lead of two segments at a corner", with({{30, 20, 20, 20}, {20, 20, 10, 10}}), square10},
        // The axis keeps its piece inside, which splits the square.
        {"an axis through the square", with({{-5, 5, 15, 5}}), with({{0, 5, 10, 5}})},
        {"a side that overshoots its corner", {{0, 0, 10, 0}, {10, 0, 10, 15}, {10, 10, 0, 10}, {0, 10, 0, 0}},
         {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}}},
        {"a cross that closes nothing", {{-5, 0, 5, 0}, {0, -5, 0, 5}}, {}},
        // One line through two squares: its pieces inside each stay, the
        // bridge between them goes.
        {"a line through two squares",
         with({{-5, 5, 45, 5}}, {{30, 0, 40, 0}, {40, 0, 40, 10}, {40, 10, 30, 10}, {30, 10, 30, 0}}),
         with({{0, 5, 10, 5}, {30, 5, 40, 5}},
              {{30, 0, 40, 0}, {40, 0, 40, 10}, {40, 10, 30, 10}, {30, 10, 30, 0}})},
    };
    for (const Case& c : cases) {
        for (bool indexed : {false, true}) {
            start_afresh(run);
            LDATA* list = make_list(run.drawing.pools, c.drawing);
            WorkingIndex index;
            if (indexed) build_working_index(index, list, run.settings.tolerance);
            const bool cut = drop_open_pieces(
                WorkingList(list, run.drawing.pools, run.settings.tolerance, indexed ? &index : nullptr));
            EXPECT_EQ(segments_of(list), c.kept) << c.name << (indexed ? " (indexed): " : ": ")
                                                 << show(segments_of(list));
            EXPECT_EQ(cut, c.kept != c.drawing) << c.name;
        }
    }
}

// Random drawings of closed figures whose corners are off by less than the
// tolerance, circles of chords, figures that overlap, and leads, axes and
// lines that close nothing: the indexed form (the pairs from the index, and
// the graph of the ends alone where it closes every segment) keeps exactly
// what the plain form keeps, and says so alike.
TEST_F(Regions, DropOpenPiecesIndexedKeepsWhatThePlainFormKeeps) {
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0, 1), place(0, 300), off(-0.45, 0.45);
    const double tolerance = run.settings.tolerance;
    int kept_whole = 0, cut_some = 0;
    for (int drawing = 0; drawing < 80; drawing++) {
        std::vector<Seg> segments;
        auto jitter = [&](double v) { return v + off(random) * tolerance; };
        const int figures = 1 + static_cast<int>(unit(random) * 12);
        const bool gapped = unit(random) < 0.25;
        for (int f = 0; f < figures; f++) {
            // A polygon round a centre, its corners taken again off by a
            // little at the start of the next side.
            const double cx = place(random), cy = place(random), radius = 3 + 20 * unit(random);
            const int corners = 3 + static_cast<int>(unit(random) * (unit(random) < 0.3 ? 24 : 5));
            std::vector<Point> at;
            for (int k = 0; k < corners; k++) {
                const double angle = 2 * pi * (k + 0.3 * unit(random)) / corners;
                at.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
            }
            // In some drawings one corner of the first figure is left open
            // by a gap a little wider than the tolerance.
            const int gap = f == 0 && gapped ? static_cast<int>(unit(random) * corners) : -1;
            for (int k = 0; k < corners; k++) {
                const Point& a = at[k];
                const Point& b = at[(k + 1) % corners];
                const double wide = k == gap ? (1.1 + 1.4 * unit(random)) * tolerance : 0;
                segments.push_back({jitter(a.x) + wide, jitter(a.y), b.x, b.y});
            }
        }
        // Open material in about half of the drawings: leads from a corner,
        // lines across, a dangling chain.
        if (unit(random) < 0.5) {
            const int open = 1 + static_cast<int>(unit(random) * 4);
            for (int k = 0; k < open; k++) {
                const Seg& from = segments[static_cast<size_t>(unit(random) * segments.size())];
                if (unit(random) < 0.5)
                    segments.push_back({jitter(from.x2), jitter(from.y2), place(random), place(random)});
                else
                    segments.push_back({place(random), place(random), place(random), place(random)});
            }
        }
        // Shuffled, so that the ends that meet are far apart in the list.
        std::shuffle(segments.begin(), segments.end(), random);
        std::vector<Seg> got[2];
        bool cut[2];
        for (bool indexed : {false, true}) {
            start_afresh(run);
            LDATA* list = make_list(run.drawing.pools, segments);
            WorkingIndex index;
            if (indexed) build_working_index(index, list, tolerance);
            const WorkingList work(list, run.drawing.pools, tolerance, indexed ? &index : nullptr);
            cut[indexed] = drop_open_pieces(work);
            got[indexed] = segments_of(list);
        }
        EXPECT_EQ(got[true], got[false]) << "drawing " << drawing << ": " << show(got[true]) << " against "
                                         << show(got[false]);
        EXPECT_EQ(cut[true], cut[false]) << "drawing " << drawing;
        (cut[false] ? cut_some : kept_whole)++;
    }
    // Both kinds of drawing came up.
    EXPECT_GT(kept_whole, 15);
    EXPECT_GT(cut_some, 15);
}

TEST_F(Regions, AutomaticSearchEndsWhenATracedLoopLeavesNoSide) {
    // Three lines from one point, the last as long as the tolerance (0.5 at
    // the scale 100): its trace closes with nothing that is longer than the
    // tolerance, and the search goes on without a region.
    start_afresh(run);
    add(run, run.drawing.lines, 0, 0, 100, 30);
    add(run, run.drawing.lines, 0, 0, 10, 0);
    add(run, run.drawing.lines, 0, 0.5, 0, 0);
    search_all_regions(run.drawing, run.settings.tolerance);
    EXPECT_EQ(run.drawing.regions, nullptr);
}

// A square whose every side is drawn as two pieces that do not quite meet:
// the second starts 0.01 off the end of the first and runs on to the
// corner, so the two are nearly collinear and the contact classification
// finds no contact between them. Each piece then has one contact (its
// corner) by classification, and its other end meets the other piece's end
// within the tolerance, which the trace steps across. Both searches find the
// square.
TEST_F(Regions, PiecesThatMeetOnlyWithinTheToleranceStillStartATrace) {
    const std::vector<Point> corners = square(0, 0, 100);
    auto draw = [&] {
        start_afresh(run);
        for (size_t i = 0; i < corners.size(); i++) {
            const Point& p = corners[i];
            const Point& q = corners[(i + 1) % corners.size()];
            const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
            const double nx = -(q.y - p.y) / 100, ny = (q.x - p.x) / 100;  // the inward unit normal
            add(run, run.drawing.lines, p.x, p.y, mx, my);
            add(run, run.drawing.lines, mx + 0.01 * nx, my + 0.01 * ny, q.x, q.y);
        }
    };
    draw();
    search_all_regions(run.drawing, run.settings.tolerance);
    ASSERT_NE(run.drawing.regions, nullptr);
    EXPECT_EQ(run.drawing.regions->next, nullptr);
    EXPECT_EQ(point_in_loop(run.drawing.regions->outer, 50, 50, run.settings.tolerance), LoopSide::inside);
    EXPECT_EQ(point_in_loop(run.drawing.regions->outer, 50, -5, run.settings.tolerance), LoopSide::outside);

    draw();
    add_point(run.drawing, 30, 40);
    EXPECT_TRUE(search_by_points(run.drawing, run.settings.tolerance).empty());
    ASSERT_NE(run.drawing.regions, nullptr);
    EXPECT_EQ(point_in_loop(run.drawing.regions->outer, 50, 50, run.settings.tolerance), LoopSide::inside);
}

// A square whose right side begins 0.3 below the bottom side's end and
// ends 0.2 beside the start of the piece above it, nearly in line with it.
// Both searches start on the right side at its start (the automatic one
// takes it as the first outer edge, the ray from the point hits it) and
// come back to it along the bottom side, whose end lies on the right side
// 0.3 from the loop start, within the tolerance. The loop closes there with
// the right side whole: split at that contact, it would keep a piece too
// short to be copied and lose the rest.
TEST_F(Regions, ALoopClosingNearItsStartKeepsTheStartSegmentWhole) {
    for (bool automatic : {true, false}) {
        start_afresh(run);
        add(run, run.drawing.lines, 0, 0, 100, 0);
        add(run, run.drawing.lines, 100.2, 60.1, 100, 100);
        add(run, run.drawing.lines, 100, 100, 0, 100);
        add(run, run.drawing.lines, 0, 100, 0, 0);
        add(run, run.drawing.lines, 100, -0.3, 100, 60);  // first in the list
        if (automatic) {
            search_all_regions(run.drawing, run.settings.tolerance);
        } else {
            add_point(run.drawing, 50, 30);
            EXPECT_TRUE(search_by_points(run.drawing, run.settings.tolerance).empty());
        }
        ASSERT_NE(run.drawing.regions, nullptr) << automatic;
        const LDATA* loop = run.drawing.regions->outer;
        for (const LDATA* e = loop; e; e = e->next) {
            const LDATA* after = e->next ? e->next : loop;
            EXPECT_TRUE(points_equal(e->x2, after->x1, e->y2, after->y1, run.settings.tolerance))
                << automatic << " " << Seg{e->x1, e->y1, e->x2, e->y2} << " then "
                << Seg{after->x1, after->y1, after->x2, after->y2};
        }
        for (const Point& p : std::vector<Point>{{50, 30}, {99, 30}, {99, 1}, {99, 80}})
            EXPECT_EQ(point_in_loop(loop, p.x, p.y, run.settings.tolerance), LoopSide::inside) << automatic << p;
    }
}

TEST_F(Regions, PickOuterEdgeTurnsTheFreeSideToTheRight) {
    for (bool clockwise : {false, true}) {
        start_afresh(run);
        std::vector<Point> points = square(0, 0, 10);
        if (clockwise) std::reverse(points.begin(), points.end());
        add_polygon(run, run.drawing.lines, points);
        LDATA* head = run.drawing.lines;
        EXPECT_EQ(pick_outer_edge(plain_list(run, run.drawing.lines)), head) << clockwise;
        // The square lies on the left of the edge.
        EXPECT_GT((head->x2 - head->x1) * (5 - head->y1) - (head->y2 - head->y1) * (5 - head->x1), 0) << clockwise;
    }
    // Three parallel lines: the middle one has lines on both sides.
    start_afresh(run);
    add(run, run.drawing.lines, 0, 0, 10, 0);
    LDATA* top = add(run, run.drawing.lines, 0, 20, 10, 20);
    LDATA* middle = add(run, run.drawing.lines, 0, 10, 10, 10);
    EXPECT_EQ(pick_outer_edge(plain_list(run, run.drawing.lines)), top);
    EXPECT_EQ((Seg{top->x1, top->y1, top->x2, top->y2}), (Seg{10, 20, 0, 20}));
    EXPECT_EQ((Seg{middle->x1, middle->y1, middle->x2, middle->y2}), (Seg{10, 10, 0, 10}));  // tried both ways
}

TEST_F(Regions, SideProbeRunsAlongTheRightNormal) {
    LDATA e{};
    e.x1 = 0, e.y1 = 0, e.x2 = 10, e.y2 = 0;
    LDATA p = side_probe(&e, run.settings.tolerance);
    EXPECT_EQ((Seg{p.x1, p.y1, p.x2, p.y2}), (Seg{5, 0, 5, -beyond_drawing}));
}

TEST_F(Regions, DropEnclosedKeepsMarkedAndOutsideSegments) {
    LDATA* loop = nullptr;
    add_polygon(run, loop, square(0, 0, 10));
    LDATA* list = nullptr;
    add(run, list, 2, 2, 3, 3);
    LDATA* marked = add(run, list, 4, 4, 5, 5);
    marked->mark_lo = 1;
    add(run, list, 20, 20, 30, 30);
    add(run, list, 6, 6, 7, 7);
    add(run, list, 0, 5, 0, 8);  // on the boundary
    drop_enclosed(loop, plain_list(run, list));
    EXPECT_EQ(segments_of(list), (std::vector<Seg>{{0, 5, 0, 8}, {20, 20, 30, 30}, {4, 4, 5, 5}}));
}

}  // namespace

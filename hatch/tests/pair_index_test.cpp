// The uniform grid of the pair indexes: a grid that keeps the spans of its
// filed cells cuts long, narrow queries short, and must still answer every
// query exactly as a grid without them does; a walk along a path passes
// empty stretches by, and must still hand over everything near the path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"

namespace {

bool boxes_meet(const Extent& a, const Extent& b) {
    return a.max_x >= b.min_x && a.min_x <= b.max_x && a.max_y >= b.min_y && a.min_y <= b.max_y;
}

// Boxes spread along a diagonal over thousands of cells, as the squares of a
// large selection are, with a few strays off it: most cells of a long level
// or upright query are empty.
std::vector<Extent> diagonal_boxes(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> along(0, 60000), off(-30, 30), size(0, 25), kind(0, 1);
    std::vector<Extent> boxes;
    for (int i = 0; i < count; i++) {
        double t = along(random);
        double x = t + (kind(random) < 0.05 ? 50 * off(random) : off(random));
        double y = t + off(random);
        boxes.push_back({x, y, x + size(random), y + size(random)});
    }
    return boxes;
}

// Long probes and rays, level and upright, some only one cell thick, and
// wide boxes, at places on the diagonal and off it.
Extent random_query(std::mt19937& random) {
    std::uniform_real_distribution<double> place(-1000, 61000), length(0, 40000), thick(0, 30), kind(0, 1);
    double x = place(random), y = place(random), k = kind(random);
    if (k < 0.4) return {x, y, x + length(random), y + thick(random)};
    if (k < 0.8) return {x, y, x + thick(random), y + length(random)};
    return {x, y, x + 0.1 * length(random), y + 0.1 * length(random)};
}

struct SpanCase {
    const char* name;
    int64_t limit;       // of the spans kept; 0: none kept
    bool stray_beyond;   // one box filed late, beyond the limit
    bool kept_at_end;    // whether the spans are still kept for the queries
};

TEST(PairGrid, SpansCutLongQueriesWithoutChangingTheirAnswers) {
    const SpanCase cases[] = {
        {"spans kept", 1 << 16, false, true},
        {"spans dropped by a late box beyond the limit", 4000, true, false},
        {"spans too few from the start", 100, false, false},
        {"no spans", 0, false, false},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        std::vector<Extent> boxes = diagonal_boxes(random, 3000);
        PairGrid plain, spanned;
        const Extent bounds{0, 0, 60000, 60000};
        grid_reset(plain, bounds, 20);
        grid_reset(spanned, bounds, 20);
        if (c.limit) grid_keep_spans(spanned, c.limit);
        for (int i = 0; i < static_cast<int>(boxes.size()); i++) {
            grid_insert(plain, i, boxes[i]);
            grid_insert(spanned, i, boxes[i]);
        }
        if (c.stray_beyond) {
            // Filed after the spans have answered a query, in a column
            // beyond the limit.
            std::vector<int> found;
            ASSERT_GT(spanned.spans.limit, 0);
            ASSERT_TRUE(grid_query(spanned, {0, 100, 50000, 110}, found));
            boxes.push_back({90000, 100, 90010, 110});
            grid_insert(plain, static_cast<int>(boxes.size()) - 1, boxes.back());
            grid_insert(spanned, static_cast<int>(boxes.size()) - 1, boxes.back());
        }
        EXPECT_EQ(spanned.spans.limit > 0, c.kept_at_end);
        std::vector<int> want, got;
        for (int q = 0; q < 2000; q++) {
            const Extent query = random_query(random);
            ASSERT_EQ(grid_query(plain, query, want), grid_query(spanned, query, got)) << q;
            ASSERT_EQ(got, want) << "query " << q;
            // Every box that meets the query is among the answers.
            for (int i = 0; i < static_cast<int>(boxes.size()); i++) {
                if (!boxes_meet(boxes[i], query)) continue;
                ASSERT_TRUE(std::binary_search(got.begin(), got.end(), i)) << "query " << q << ", box " << i;
            }
        }
    }
}

// The blocks that let a long query pass empty stretches are made at the
// first query that needs them; cells filed after that, in blocks empty
// until then, must still be found. The unordered answer holds the same
// positions as the sorted one.
TEST(PairGrid, BlocksMadeAtTheFirstLongQueryKeepLaterCells) {
    std::mt19937 random(23);
    std::vector<Extent> boxes = diagonal_boxes(random, 3000);
    PairGrid grid;
    grid_reset(grid, {0, 0, 60000, 60000}, 20);
    const int early = 1500;
    for (int i = 0; i < early; i++) grid_insert(grid, i, boxes[i]);
    std::vector<int> found, unordered;
    ASSERT_FALSE(grid.blocks_kept);
    ASSERT_TRUE(grid_query(grid, {0, 0, 60000, 300}, found));  // long and level: by block
    ASSERT_TRUE(grid.blocks_kept);
    // Boxes far off the diagonal land in blocks that held nothing.
    for (int i = 0; i < 200; i++) {
        const double x = 1000 + 250 * i;
        boxes[early + i] = {x, 59000 - x / 2, x + 5, 59005 - x / 2};
    }
    for (int i = early; i < static_cast<int>(boxes.size()); i++) grid_insert(grid, i, boxes[i]);
    for (int q = 0; q < 1000; q++) {
        const Extent query = random_query(random);
        ASSERT_TRUE(grid_query(grid, query, found));
        ASSERT_TRUE(grid_query_unordered(grid, query, unordered));
        std::sort(unordered.begin(), unordered.end());
        ASSERT_EQ(unordered, found) << "query " << q;
        for (int i = 0; i < static_cast<int>(boxes.size()); i++) {
            if (!boxes_meet(boxes[i], query)) continue;
            ASSERT_TRUE(std::binary_search(found.begin(), found.end(), i)) << "query " << q << ", box " << i;
        }
    }
}

// Whether the segment, grown by width on every side (a square brush), meets
// the box: whether the segment meets the box grown by width.
bool path_meets(const LDATA& s, double width, const Extent& box) {
    const double lows[2] = {box.min_x - width, box.min_y - width}, highs[2] = {box.max_x + width, box.max_y + width};
    const double starts[2] = {s.x1, s.y1}, deltas[2] = {s.x2 - s.x1, s.y2 - s.y1};
    double from = 0, to = 1;
    for (int axis = 0; axis < 2; axis++) {
        if (deltas[axis] == 0) {
            if (starts[axis] < lows[axis] || starts[axis] > highs[axis]) return false;
            continue;
        }
        double a = (lows[axis] - starts[axis]) / deltas[axis], b = (highs[axis] - starts[axis]) / deltas[axis];
        if (a > b) std::swap(a, b);
        from = std::max(from, a);
        to = std::min(to, b);
    }
    return from <= to;
}

// What a walk for the active positions must hand over, and what it may: it
// stops at nothing, hands each position over once and none that is passive
// (or taken out), hands over every active position whose box the path grown
// by width meets and every active one filed everywhere, and none that the
// full walk with a hair more width would not hand over (it looks only into
// cells near the path).
::testing::AssertionResult active_walk_is_sound(PairGrid& grid, const LDATA& path, double width,
                                                const std::vector<Extent>& boxes, const std::vector<char>& passive,
                                                const std::vector<char>& gone, const std::vector<char>& everywhere) {
    std::vector<int> visits(boxes.size(), 0);
    const PathWalk walk = grid_walk_path(
        grid, &path, width,
        [&](int p) {
            visits[p]++;
            return false;
        },
        true);
    if (walk != PathWalk::finished) return ::testing::AssertionFailure() << "the walk did not finish";
    std::vector<char> near(boxes.size(), 0);
    grid_walk_path(grid, &path, width * (1 + 1e-9) + 1e-6, [&](int p) {
        near[p] = 1;
        return false;
    });
    for (size_t i = 0; i < boxes.size(); i++) {
        const bool active = !passive[i] && !gone[i];
        if (visits[i] > 1) return ::testing::AssertionFailure() << "position " << i << " handed over twice";
        if (visits[i] && !active) return ::testing::AssertionFailure() << "passive position " << i << " handed over";
        if (visits[i] && !near[i]) return ::testing::AssertionFailure() << "position " << i << " is far from the path";
        const bool must = everywhere[i] || path_meets(path, width, boxes[i]);
        if (active && must && !visits[i]) return ::testing::AssertionFailure() << "active position " << i << " missed";
    }
    return ::testing::AssertionSuccess();
}

// A walk along a long slanted path hands over every position whose box the
// path, grown by the width, meets: paths across the diagonal of boxes,
// along it, through long empty stretches, starting or ending far beyond
// the grid's bounds, where boxes filed beyond the bounds lie in the
// outermost cells; and it stops where the visit says so.
TEST(PairGrid, PathWalkHandsOverEveryBoxThePathMeets) {
    std::mt19937 random(31);
    std::vector<Extent> boxes = diagonal_boxes(random, 3000);
    boxes.push_back({-9000, 30000, -8990, 30010});  // beyond the bounds, left
    boxes.push_back({70000, 70000, 70004, 70004});  // beyond, up and right
    boxes.push_back({30000, -500, 30001, -499});    // beyond, below
    PairGrid grid;
    grid_reset(grid, {0, 0, 60000, 60000}, 20);
    for (int i = 0; i < static_cast<int>(boxes.size()); i++) grid_insert(grid, i, boxes[i]);
    const int everywhere = static_cast<int>(boxes.size());
    grid_insert_everywhere(grid, everywhere);
    std::uniform_real_distribution<double> place(-20000, 80000), angle(0, 6.283185307179586), length(0, 100000),
        width(0, 3), kind(0, 1);
    for (int w = 0; w < 600; w++) {
        LDATA path{};
        path.x1 = place(random);
        path.y1 = place(random);
        // Some paths run close to the diagonal, where block after block holds cells.
        const double a = kind(random) < 0.3 ? 0.785398 + 0.02 * (kind(random) - 0.5) : angle(random);
        const double l = length(random);
        if (kind(random) < 0.3) path.y1 = path.x1 + 20 * (kind(random) - 0.5);
        path.x2 = path.x1 + l * std::cos(a);
        path.y2 = path.y1 + l * std::sin(a);
        const double grown = width(random);
        std::vector<char> visited(boxes.size() + 1, 0);
        PathWalk walk = grid_walk_path(grid, &path, grown, [&](int p) {
            visited[p]++;
            return false;
        });
        ASSERT_EQ(walk, PathWalk::finished) << "walk " << w;
        ASSERT_EQ(visited[everywhere], 1) << "walk " << w;
        for (int i = 0; i < static_cast<int>(boxes.size()); i++) {
            ASSERT_LE(visited[i], 1) << "walk " << w << ", box " << i;
            if (path_meets(path, grown, boxes[i])) {
                ASSERT_EQ(visited[i], 1) << "walk " << w << ", box " << i;
            }
        }
        // Stopping at the last box the path meets hands over nothing after it.
        int stop = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); i++)
            if (path_meets(path, grown, boxes[i])) stop = i;
        if (stop < 0) continue;
        int after_stop = 0;
        bool stopped = false;
        walk = grid_walk_path(grid, &path, grown, [&](int p) {
            if (stopped) after_stop++;
            stopped = stopped || p == stop;
            return p == stop;
        });
        ASSERT_EQ(walk, PathWalk::stopped) << "walk " << w;
        ASSERT_EQ(after_stop, 0) << "walk " << w;
    }
}

// Paths that pass beside the outermost filed cells, within the width but
// never over them, still find the boxes there: the boxes start and end on
// cell sides, so a path a little way off lies in other cells.
TEST(PairGrid, PathWalkFindsBoxesBesideThePath) {
    PairGrid grid;
    grid_reset(grid, {0, 0, 2000, 2000}, 20);
    const Extent boxes[] = {{400, 400, 420, 420}, {1000, 1000, 1020, 1020}, {1600, 1600, 1620, 1620}};
    for (int i = 0; i < 3; i++) grid_insert(grid, i, boxes[i]);
    struct Case {
        const char* name;
        LDATA path;
        int box;  // the one it must find
    };
    const Case cases[] = {
        {"upright, left of the lowest column", make_segment(399, -50000, 399, 50000), 0},
        {"level, below the lowest row", make_segment(-50000, 399, 50000, 399), 0},
        {"upright, right of the highest column", make_segment(1621, -50000, 1621, 50000), 2},
        {"slanted past the lowest corner", make_segment(-40000, 40798, 40798, -40000), 0},
        {"slanted past the highest corner", make_segment(-40000, 43242, 43242, -40000), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(path_meets(c.path, 1.5, boxes[c.box]));
        bool found = false;
        EXPECT_EQ(grid_walk_path(grid, &c.path, 1.5, [&](int p) { return found = p == c.box; }), PathWalk::stopped);
        EXPECT_TRUE(found);
    }
}

// A grid that keeps removals, with positions taken out along the way (some
// filed everywhere, some filed twice, some before the blocks are made and
// some after), answers every query and walk as a grid filed with only the
// positions left does.
TEST(PairGrid, RemovedPositionsAreGoneFromQueriesAndWalks) {
    std::mt19937 random(41);
    std::vector<Extent> boxes = diagonal_boxes(random, 4000);
    std::uniform_real_distribution<double> unit(0, 1);
    PairGrid grid;
    grid_reset(grid, {0, 0, 60000, 60000}, 20);
    grid_keep_removals(grid);
    std::vector<char> removed(boxes.size(), 0);
    const int late = 3000;
    for (int i = 0; i < late; i++) {
        if (i % 97 == 0)
            grid_insert_everywhere(grid, i);
        else
            grid_insert(grid, i, boxes[i]);
        if (i % 13 == 0) {  // filed again, further on: the cells of both hold it
            boxes[i].max_x += 30;
            grid_insert(grid, i, boxes[i]);
        }
    }
    auto remove_some = [&](int from, int to) {
        for (int i = from; i < to; i++) {
            // Most of a stretch of the diagonal goes, as the searched squares do.
            const bool stretch = boxes[i].min_x > 20000 && boxes[i].min_x < 40000;
            if (unit(random) < (stretch ? 0.98 : 0.3)) {
                grid_remove(grid, i);
                removed[i] = 1;
            }
        }
    };
    remove_some(0, 1000);
    std::vector<int> found;
    ASSERT_TRUE(grid_query(grid, {0, 0, 60000, 300}, found));  // the blocks are made now
    remove_some(1000, late);
    for (int i = late; i < static_cast<int>(boxes.size()); i++) grid_insert(grid, i, boxes[i]);
    remove_some(late, late + 200);

    PairGrid left;
    grid_reset(left, {0, 0, 60000, 60000}, 20);
    for (int i = 0; i < static_cast<int>(boxes.size()); i++) {
        if (removed[i]) continue;
        if (i < late && i % 97 == 0)
            grid_insert_everywhere(left, i);
        else
            grid_insert(left, i, boxes[i]);
    }
    std::vector<int> want;
    for (int q = 0; q < 500; q++) {
        const Extent query = random_query(random);
        ASSERT_TRUE(grid_query(grid, query, found));
        ASSERT_TRUE(grid_query(left, query, want));
        ASSERT_EQ(found, want) << "query " << q;
    }
    std::uniform_real_distribution<double> place(-5000, 65000), angle(0, 6.283185307179586), length(0, 100000);
    for (int w = 0; w < 300; w++) {
        LDATA path{};
        path.x1 = place(random);
        path.y1 = place(random);
        const double a = angle(random), l = length(random);
        path.x2 = path.x1 + l * std::cos(a);
        path.y2 = path.y1 + l * std::sin(a);
        std::vector<int> walked, walked_left;
        grid_walk_path(grid, &path, 2, [&](int p) {
            walked.push_back(p);
            return false;
        });
        grid_walk_path(left, &path, 2, [&](int p) {
            walked_left.push_back(p);
            return false;
        });
        std::sort(walked.begin(), walked.end());
        std::sort(walked_left.begin(), walked_left.end());
        ASSERT_EQ(walked, walked_left) << "walk " << w;
    }
}

// A walk for the active positions hands over every active position near
// the path and no other (see active_walk_is_sound), whatever was made
// passive or active again before the active counts were made and after,
// filed again, taken out or filed everywhere in between.
TEST(PairGrid, ActiveWalkHandsOverTheActivePositionsNearThePath) {
    std::mt19937 random(43);
    std::vector<Extent> boxes = diagonal_boxes(random, 4000);
    // Two boxes far up the diagonal, beyond a stretch of empty cells that
    // the walks pass over a square of blocks at a time.
    boxes.push_back({170000, 170000, 170010, 170010});
    boxes.push_back({250000, 250010, 250010, 250020});
    std::uniform_real_distribution<double> unit(0, 1);
    PairGrid grid;
    grid_reset(grid, {0, 0, 60000, 60000}, 20);
    grid_keep_removals(grid);
    const int count = static_cast<int>(boxes.size());
    // Positions not filed yet count as taken out.
    std::vector<char> passive(count, 0), removed(count, 1), everywhere(count, 0);
    grid_insert(grid, count - 2, boxes[count - 2]);
    removed[count - 2] = removed[count - 1] = 0;
    grid_insert(grid, count - 1, boxes[count - 1]);
    auto set_passive = [&](int i, bool p) {
        grid_set_passive(grid, i, p);
        passive[i] = p;
    };
    // Made passive before it is filed, and right after.
    for (int i = 0; i < 3000; i++) {
        if (i % 5 == 0) set_passive(i, true);
        if (i % 97 == 0) {
            grid_insert_everywhere(grid, i);
            everywhere[i] = 1;
        } else {
            grid_insert(grid, i, boxes[i]);
        }
        removed[i] = 0;
        if (i % 7 == 0) set_passive(i, true);
    }
    std::uniform_real_distribution<double> place(-5000, 65000), angle(0, 6.283185307179586), length(0, 100000);
    auto check_walks = [&](int walks, const char* phase) {
        for (int w = 0; w < walks; w++) {
            LDATA path{};
            path.x1 = place(random);
            path.y1 = place(random);
            const bool up_the_diagonal = unit(random) < 0.3;
            const double a = up_the_diagonal ? 0.785398 : angle(random), l = (up_the_diagonal ? 3 : 1) * length(random);
            if (up_the_diagonal) path.y1 = path.x1 + 20 * (unit(random) - 0.5);
            path.x2 = path.x1 + l * std::cos(a);
            path.y2 = path.y1 + l * std::sin(a);
            ASSERT_TRUE(active_walk_is_sound(grid, path, 2, boxes, passive, removed, everywhere)) << phase << ", walk " << w;
        }
    };
    check_walks(100, "first walks");  // the active counts are made now
    for (int i = 0; i < 3000; i++) {
        // A stretch of the diagonal goes passive, as found loops do; some
        // come back, some are filed again further on or taken out.
        const bool stretch = boxes[i].min_x > 20000 && boxes[i].min_x < 40000;
        if (stretch || unit(random) < 0.2) set_passive(i, true);
        if (unit(random) < 0.1) set_passive(i, false);
        if (i % 13 == 0 && i % 97 != 0) {
            boxes[i].max_x += 30;
            grid_insert(grid, i, boxes[i]);
        }
        if (unit(random) < 0.05) {
            grid_remove(grid, i);
            removed[i] = 1;
        }
    }
    for (int i = 3000; i < count - 2; i++) {
        if (i % 3 == 0) set_passive(i, true);
        grid_insert(grid, i, boxes[i]);
        removed[i] = 0;
    }
    for (int i = 0; i < count; i++)
        if (passive[i] && !removed[i] && unit(random) < 0.3) set_passive(i, false);
    check_walks(300, "after the changes");
    // A walk that stops stops only at an active position.
    LDATA along = make_segment(-1000, -1000, 61000, 61000);
    grid_walk_path(
        grid, &along, 2,
        [&](int p) {
            EXPECT_FALSE(passive[p]) << p;
            return p % 2 == 1;
        },
        true);
}

// The walk for the active positions on paths that test its box test at its
// edges: paths that start among the boxes, touch a box only at a corner of
// a group of cells, run exactly along the borders of cells, reach far
// beyond the grid or pass by its outermost cells, a point, a steep path;
// with positions going passive, active again, filed again and filed after
// the active counts are made.
TEST(PairGrid, ActiveWalkFindsBoxesAtTheEdgesOfItsTest) {
    // Cells of 20 from -5 (a quarter of a cell below the bounds), so the
    // borders of cells lie at -5 + 20 k and those of groups of 4 by 4 cells
    // at -5 + 80 k.
    PairGrid grid;
    grid_reset(grid, {0, 0, 2000, 2000}, 20);
    grid_keep_removals(grid);
    std::mt19937 random(47);
    std::uniform_real_distribution<double> place(0, 800), size(0, 12), unit(0, 1);
    std::vector<Extent> boxes;
    for (int i = 0; i < 1500; i++) {
        const double x = place(random), y = place(random);
        boxes.push_back({x, y, x + size(random), y + size(random)});
    }
    const Extent edge_boxes[] = {
        {315, 315, 325, 325},    // its lowest corner on a corner of groups
        {305, 305, 315, 315},    // its highest corner on it
        {175, 500, 195, 505},    // its right side on the border of a column
        {195, 600, 200, 610},    // its left side on it
        {600, 180, 610, 195},    // its top on the border of a row
        {195.2, 700, 205, 705},  // in the next column to a path 2 short of its border
        {700, 195.2, 705, 205},  // in the next row to one
        {-9000, 100, -8990, 110},  // beyond the bounds, in the outermost column
        {5000, 5000, 5004, 5004},  // beyond the bounds, up and right
    };
    for (const Extent& e : edge_boxes) boxes.push_back(e);
    const int count = static_cast<int>(boxes.size());
    std::vector<char> passive(count, 0), gone(count, 0), everywhere(count, 0);
    for (int i = 0; i < count; i++) grid_insert(grid, i, boxes[i]);
    struct Case {
        const char* name;
        LDATA path;
        double width;
    };
    const Case cases[] = {
        {"from among the boxes out", make_segment(400, 400, 400 + 5000 * 0.866, 400 + 5000 * 0.5), 1},
        {"touching a box only at a corner of groups", make_segment(-1685, 2315, 2315, -1685), 0},
        {"along the border of a column", make_segment(195, -3000, 195, 3000), 0},
        {"along the border of a row", make_segment(-3000, 195, 3000, 195), 0},
        {"grown over the border of a column", make_segment(193, -3000, 193, 3000), 2.5},
        {"grown over the border of a row", make_segment(-3000, 193, 3000, 193), 2.5},
        {"far beyond the grid", make_segment(400, 405, 400000, 405), 1},
        {"from far beyond the grid back across it", make_segment(-300000, -200000, 700, 500), 2},
        {"past the outermost cells", make_segment(-8988, -50000, -8987.5, 50000), 3},
        {"past the corner up and right", make_segment(4000, 6008.5, 6008.5, 4000), 1},
        {"a point", make_segment(400, 400, 400, 400), 3},
        {"steep", make_segment(300, -1000, 300.001, 3000), 0.5},
    };
    // The boxes of the cases must be among those the paths touch.
    ASSERT_TRUE(path_meets(cases[1].path, 0, edge_boxes[0]));
    ASSERT_TRUE(path_meets(cases[1].path, 0, edge_boxes[1]));
    ASSERT_TRUE(path_meets(cases[2].path, 0, edge_boxes[2]));
    ASSERT_TRUE(path_meets(cases[2].path, 0, edge_boxes[3]));
    ASSERT_TRUE(path_meets(cases[3].path, 0, edge_boxes[4]));
    ASSERT_TRUE(path_meets(cases[4].path, 2.5, edge_boxes[5]));
    ASSERT_TRUE(path_meets(cases[5].path, 2.5, edge_boxes[6]));
    ASSERT_TRUE(path_meets(cases[8].path, 3, edge_boxes[7]));
    ASSERT_TRUE(path_meets(cases[9].path, 1, edge_boxes[8]));
    auto check_cases = [&](const char* phase) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(active_walk_is_sound(grid, c.path, c.width, boxes, passive, gone, everywhere)) << phase;
        }
    };
    check_cases("all active");  // the active counts are made now
    for (int i = 0; i < count; i++) {
        if (i % 3 != 0) continue;
        grid_set_passive(grid, i, true);
        passive[i] = 1;
    }
    check_cases("every third passive");
    for (int i = 0; i < count; i++) {
        if (passive[i] && unit(random) < 0.5) {
            grid_set_passive(grid, i, false);
            passive[i] = 0;
        }
        if (i % 11 == 0) {  // filed again, further on, whether passive or not
            boxes[i].max_y += 40;
            grid_insert(grid, i, boxes[i]);
        }
    }
    // Filed after the counts are made: some passive first, one of them
    // filed everywhere.
    for (int i = 0; i < 200; i++) {
        const double x = 150 + 2 * i;
        boxes.push_back({x, x, x + 3, x + 3});
        passive.push_back(i % 2 == 0);
        gone.push_back(0);
        everywhere.push_back(i == 10);
        if (i % 2 == 0) grid_set_passive(grid, count + i, true);
        if (i == 10)
            grid_insert_everywhere(grid, count + i);
        else
            grid_insert(grid, count + i, boxes.back());
    }
    check_cases("some active again, some filed again, some new");
    for (int i = 0; i < static_cast<int>(boxes.size()); i++) {
        if (unit(random) < 0.2) {
            grid_remove(grid, i);
            gone[i] = 1;
        } else if (passive[i]) {
            grid_set_passive(grid, i, false);
            passive[i] = 0;
        }
    }
    check_cases("the passive active again, some taken out");
}

// The cell table answers as a map does, for keys crowding one block of
// cells, spread along a diagonal, at the largest columns and rows, and
// across growth, a reservation and a clear.
TEST(CellTable, AnswersAsAMapDoes) {
    auto key = [](uint64_t column, uint64_t row) { return (column << 32) | row; };
    std::mt19937 random(5);
    std::uniform_int_distribution<uint64_t> near(0, 7), far(0, 2000000000);
    std::vector<uint64_t> keys;
    for (int i = 0; i < 3000; i++) {
        keys.push_back(key(near(random), near(random)));                  // one block and its neighbours
        keys.push_back(key(2 * i + near(random) % 2, 2 * i + near(random) % 2));  // a diagonal
        keys.push_back(key(far(random), far(random)));                    // anywhere
    }
    keys.push_back(key(2000000000, 2000000000));
    for (bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved" : "grown");
        CellTable table;
        if (reserved) table.reserve(keys.size());
        for (int round = 0; round < 2; round++) {
            std::map<uint64_t, int> want;
            for (size_t i = 0; i < keys.size(); i++) {
                bool made;
                int& value = table.find_or_add(keys[i], made);
                ASSERT_EQ(made, want.count(keys[i]) == 0) << i;
                ASSERT_EQ(value, made ? -1 : want[keys[i]]) << i;
                value = static_cast<int>(i);
                want[keys[i]] = static_cast<int>(i);
            }
            ASSERT_EQ(table.filed_count(), want.size());
            for (const auto& k : want) {
                ASSERT_EQ(table.find(k.first), k.second);
                ASSERT_TRUE(table.contains(k.first));
            }
            for (int i = 0; i < 1000; i++) {
                const uint64_t k = key(far(random), far(random));
                ASSERT_EQ(table.find(k), want.count(k) ? want[k] : -1);
                ASSERT_EQ(table.contains(k), want.count(k) > 0);
            }
            table.clear();
            ASSERT_TRUE(table.empty());
            ASSERT_EQ(table.find(keys[0]), -1);
        }
    }
}

}  // namespace

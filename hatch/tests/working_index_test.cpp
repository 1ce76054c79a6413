// The index of the region search's working list, against the list itself:
// after pieces are pushed, segments cut and segments unlinked, every query
// must hand back each segment the plain walk could act on, in list order,
// and nothing that has left the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "kernel/geometry.h"
#include "stages/regions/regions.h"
#include "stages/regions/working_index.h"
#include "test_support.h"

namespace {

class WorkingIndexTest : public ::testing::Test {
protected:
    RunContext run;

    // Pushes the sides of `count` squares of side 10 on the diagonal, `step`
    // apart, each counter-clockwise from its lower left corner.
    void add_diagonal_squares(LDATA*& list, int count, double step) {
        for (int i = 0; i < count; i++) {
            const double x = step * i, y = step * i;
            const double corners[5][2] = {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}, {x, y}};
            for (int c = 0; c < 4; c++) {
                LDATA s = make_segment(corners[c][0], corners[c][1], corners[c + 1][0], corners[c + 1][1]);
                insert_copy(run.drawing.pools, list, &s, run.settings.tolerance);
            }
        }
    }
};

// The list as a vector, head first.
std::vector<LDATA*> walk(LDATA* list) {
    std::vector<LDATA*> v;
    for (LDATA* s = list; s; s = s->next) v.push_back(s);
    return v;
}

// Whether found holds every segment of want, and only segments of the list,
// in list order.
// Whether found holds every segment of want, each segment of found once and
// of the list, in list order unless any_order.
::testing::AssertionResult in_list_order_holding(const std::vector<LDATA*>& list,
                                                 const std::vector<LDATA*>& found,
                                                 const std::vector<LDATA*>& want, bool any_order = false) {
    long last = -1;
    std::vector<long> places;
    for (LDATA* s : found) {
        auto at = std::find(list.begin(), list.end(), s);
        if (at == list.end()) return ::testing::AssertionFailure() << "a segment not in the list";
        long place = at - list.begin();
        if (!any_order && place <= last) return ::testing::AssertionFailure() << "out of list order at " << place;
        if (std::find(places.begin(), places.end(), place) != places.end())
            return ::testing::AssertionFailure() << "the segment at " << place << " twice";
        places.push_back(place);
        last = place;
    }
    for (LDATA* s : want)
        if (std::find(found.begin(), found.end(), s) == found.end())
            return ::testing::AssertionFailure() << "missing the segment at "
                                                 << (std::find(list.begin(), list.end(), s) - list.begin());
    return ::testing::AssertionSuccess();
}

bool box_meets(const LDATA* s, const Extent& b) {
    return std::fmax(s->x1, s->x2) >= b.min_x && std::fmin(s->x1, s->x2) <= b.max_x &&
           std::fmax(s->y1, s->y2) >= b.min_y && std::fmin(s->y1, s->y2) <= b.max_y;
}

// Random segments of every kind the index files differently: short and long,
// level, upright and slanted, and shorter than the axis shortcut; their
// places and sizes taken times scale.
LDATA random_segment(std::mt19937& random, double scale = 1) {
    std::uniform_real_distribution<double> place(0, 200 * scale), size(-20 * scale, 20 * scale), kind(0, 1);
    double x = place(random), y = place(random), k = kind(random);
    double dx = size(random), dy = size(random);
    if (k < 0.2) dy = 0;
    else if (k < 0.4) dx = 0;
    else if (k < 0.45) dx *= 15, dy *= 15;
    else if (k < 0.5) dx *= 1e-5, dy *= 1e-5;
    LDATA s = make_segment(x, y, x + dx, y + dy);
    return s;
}

TEST_F(WorkingIndexTest, QueriesFollowTheListThroughPushesCutsAndUnlinks) {
    std::mt19937 random(7);
    LDATA* list = nullptr;
    for (int i = 0; i < 300; i++) {
        LDATA s = random_segment(random);
        insert_copy(run.drawing.pools, list, &s, run.settings.tolerance);
    }
    WorkingIndex index;
    build_working_index(index, list, run.settings.tolerance);
    WorkingList work(list, run.drawing.pools, run.settings.tolerance, &index);
    std::uniform_real_distribution<double> unit(0, 1), place(-10, 210);
    std::vector<LDATA*> near;
    for (int step = 0; step < 600; step++) {
        std::vector<LDATA*> now = walk(list);
        ASSERT_EQ(index.length, static_cast<long long>(now.size()));
        LDATA* some = now[static_cast<size_t>(unit(random) * now.size()) % now.size()];
        // A contact query about a segment of the list, whose answer the
        // index keeps: asked again below, after the list has changed.
        contact_candidates(index, some, near);
        // A probe level or upright from a random point, asked about now;
        // the probe the other way from the same point, asked about after
        // the change, may be answered from the line kept for the first.
        LDATA probe = make_segment(place(random), place(random), 0, 0);
        const bool level = unit(random) < 0.5;
        auto ask_probe = [&](double reach, const std::vector<LDATA*>& list_now) {
            probe.x2 = probe.x1 + (level ? reach : 0);
            probe.y2 = probe.y1 + (level ? 0 : reach);
            std::vector<LDATA*> want;
            for (LDATA* s : list_now)
                if (contact_possible(s, &probe, run.settings.tolerance)) want.push_back(s);
            if (!probe_candidates(index, &probe, near)) return ::testing::AssertionSuccess();
            return in_list_order_holding(list_now, near, want, true);
        };
        const double reach = unit(random) < 0.5 ? 1e5 : -1e5;
        ASSERT_TRUE(ask_probe(reach, now)) << "probe, step " << step;
        double op = unit(random);
        if (op < 0.35) {
            LDATA s = random_segment(random);
            insert_piece(work, &s);
        } else if (op < 0.65) {
            // A cut moves an end along the segment, or beyond it (a cut
            // point counted within the tolerance of the end).
            const LDATA before = *some;
            double t = unit(random) * 2;
            some->x2 = some->x1 + t * (some->x2 - some->x1);
            some->y2 = some->y1 + t * (some->y2 - some->y1);
            refile(work, some, before);
        } else if (op < 0.8 && now.size() > 50) {
            remove_segment(work, some);
        } else {
            set_marks(work, some, !some->mark_lo, some->mark_hi);
        }
        now = walk(list);
        // A box query: every other one at the end point of a segment, which
        // may have just moved.
        Extent box{place(random), place(random), 0, 0};
        box.max_x = box.min_x + 30 * unit(random);
        box.max_y = box.min_y + 30 * unit(random);
        if (step % 2 && std::find(now.begin(), now.end(), some) != now.end())
            box = point_box(some->x2, some->y2, 0);
        std::vector<LDATA*> want;
        for (LDATA* s : now)
            if (box_meets(s, box)) want.push_back(s);
        ASSERT_TRUE(segments_near(index, box, near)) << step;
        ASSERT_TRUE(in_list_order_holding(now, near, want)) << "box query, step " << step;
        // A contact query.
        LDATA query = random_segment(random);
        want.clear();
        for (LDATA* s : now)
            if (contact_possible(s, &query, run.settings.tolerance)) want.push_back(s);
        if (contact_candidates(index, &query, near)) {
            ASSERT_TRUE(in_list_order_holding(now, near, want)) << "contact query, step " << step;
        }
        // The same asked through the list, as a trace's level asks it: each
        // segment contact_possible admits passes the box test of its filed
        // box.
        auto filed_boxes_pass = [&](const LDATA* asked, const std::vector<LDATA*>& admitted) {
            near.clear();
            for (LDATA* s : segments_that_may_touch(work, asked)) near.push_back(s);
            for (LDATA* s : admitted)
                if (!filed_near(work, s)) return ::testing::AssertionFailure() << "a filed box misses the query";
            return ::testing::AssertionSuccess();
        };
        ASSERT_TRUE(filed_boxes_pass(&query, want)) << "contact scan, step " << step;
        // The segment asked about before the change, if still in the list,
        // asked about twice: once anew or from the kept answer, once from it.
        if (std::find(now.begin(), now.end(), some) != now.end()) {
            want.clear();
            for (LDATA* s : now)
                if (s != some && contact_possible(s, some, run.settings.tolerance)) want.push_back(s);
            for (int again = 0; again < 2; again++) {
                if (contact_candidates(index, some, near)) {
                    ASSERT_TRUE(in_list_order_holding(now, near, want)) << "kept contact query, step " << step;
                }
            }
            ASSERT_TRUE(filed_boxes_pass(some, want)) << "contact scan of a segment cut, step " << step;
        }
        ASSERT_TRUE(ask_probe(-reach, now)) << "probe the other way, step " << step;
        // The walk over the segments that may be free of marks.
        want.clear();
        for (LDATA* s : now)
            if (!s->mark_lo && !s->mark_hi) want.push_back(s);
        near.clear();
        for (int slot = next_maybe_unmarked(index, -1); slot >= 0; slot = next_maybe_unmarked(index, slot))
            near.push_back(index.segments[slot]);
        ASSERT_TRUE(in_list_order_holding(now, near, want)) << "unmarked walk, step " << step;
    }
    free_segment_list(run.drawing.pools, list);
}

// The pairs of a freshly indexed list that may touch, as the cutting of
// open pieces asks for them: every pair whose contact the classification
// finds, or whose ends lie within the tolerance of each other, comes once,
// in ascending order of the first place and then the second. Random
// segments of every kind, and chains whose joints are off by less than the
// tolerance; in half of the drawings all of them so short that the cells
// are made from the growth of their filed boxes rather than from their
// sizes.
TEST_F(WorkingIndexTest, PairsThatMayTouchHoldEveryPairThatMeets) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(0, 200), step(-6, 6), off(-0.4, 0.4);
    const double tolerance = run.settings.tolerance;
    for (int drawing = 0; drawing < 4; drawing++) {
        const double scale = drawing % 2 ? 0.05 : 1;
        LDATA* list = nullptr;
        for (int i = 0; i < 150; i++) {
            LDATA s = random_segment(random, scale);
            insert_copy(run.drawing.pools, list, &s, tolerance);
        }
        for (int chain = 0; chain < 15; chain++) {
            double x = scale * place(random), y = scale * place(random);
            for (int i = 0; i < 8; i++) {
                const double nx = x + scale * step(random), ny = y + scale * step(random);
                LDATA s = make_segment(x + off(random) * tolerance, y + off(random) * tolerance, nx, ny);
                insert_copy(run.drawing.pools, list, &s, tolerance);
                x = nx;
                y = ny;
            }
        }
        const std::vector<LDATA*> all = walk(list);
        const std::vector<const LDATA*> segments(all.begin(), all.end());
        WorkingIndex index;
        build_working_index(index, list, tolerance);
        std::vector<std::pair<int, int>> indexed, plain;
        visit_pairs_that_may_touch(WorkingList(list, run.drawing.pools, tolerance, &index), segments,
                                   [&](int a, int b) { indexed.emplace_back(a, b); });
        visit_pairs_that_may_touch(WorkingList(list, run.drawing.pools, tolerance), segments,
                                   [&](int a, int b) { plain.emplace_back(a, b); });
        const size_t count = segments.size();
        EXPECT_EQ(plain.size(), count * (count - 1) / 2) << "every pair without the index";
        for (size_t i = 0; i < indexed.size(); i++) {
            ASSERT_LT(indexed[i].first, indexed[i].second) << i;
            if (i > 0) {
                ASSERT_LT(indexed[i - 1], indexed[i]) << i;
            }
        }
        int meeting = 0;
        for (const auto& pair : plain) {
            const LDATA* a = segments[pair.first];
            const LDATA* b = segments[pair.second];
            const bool ends_meet = points_equal(a->x1, b->x1, a->y1, b->y1, tolerance) ||
                                   points_equal(a->x1, b->x2, a->y1, b->y2, tolerance) ||
                                   points_equal(a->x2, b->x1, a->y2, b->y1, tolerance) ||
                                   points_equal(a->x2, b->x2, a->y2, b->y2, tolerance);
            if (!ends_meet && classify_junction(a, b, tolerance).kind == JunctionKind::none) continue;
            meeting++;
            EXPECT_TRUE(std::binary_search(indexed.begin(), indexed.end(), pair))
                << "drawing " << drawing << ": the pair " << pair.first << ", " << pair.second;
        }
        EXPECT_GT(meeting, 50) << drawing;
        // Spread out, most pairs lie far apart and are left out.
        if (scale == 1) {
            EXPECT_LT(indexed.size(), plain.size() / 10) << drawing;
        }
        free_segment_list(run.drawing.pools, list);
    }
}

TEST_F(WorkingIndexTest, UnlinkingKeepsTheOthersLinkedInOrder) {
    LDATA* list = nullptr;
    for (int i = 0; i < 6; i++) {
        LDATA s = make_segment(i, 0, i, 1);
        insert_copy(run.drawing.pools, list, &s, run.settings.tolerance);
    }
    WorkingIndex index;
    build_working_index(index, list, run.settings.tolerance);
    WorkingList work(list, run.drawing.pools, run.settings.tolerance, &index);
    LDATA piece = make_segment(9, 0, 9, 1);
    LDATA* pushed = insert_piece(work, &piece);
    std::vector<LDATA*> all = walk(list);
    ASSERT_EQ(all.front(), pushed);
    // The head, one in the middle and the last.
    remove_segment(work, all[0]);
    remove_segment(work, all[3]);
    remove_segment(work, all[6]);
    std::vector<LDATA*> want = {all[1], all[2], all[4], all[5]};
    EXPECT_EQ(walk(list), want);
    EXPECT_EQ(index.length, 4);
    // A piece pushed after the unlinking goes in front.
    LDATA* again = insert_piece(work, &piece);
    remove_segment(work, all[1]);
    want = {again, all[2], all[4], all[5]};
    EXPECT_EQ(walk(list), want);
    free_segment_list(run.drawing.pools, list);
}

// The sides of small separate squares asked about in turn, as a trace walks
// round one: a side within the cells of the side asked about before may be
// answered from the answer kept for it. Every answer must still hold each
// segment contact_possible admits, in list order, also after a side is cut
// and a piece pushed between the questions, and after a segment is unlinked.
TEST_F(WorkingIndexTest, SidesOfASquareAskedInTurnKeepEveryCandidate) {
    LDATA* list = nullptr;
    add_diagonal_squares(list, 20, 13.0);
    // A long slanted line across several squares shares cells with them.
    LDATA across = make_segment(-5, 30, 120, 2);
    insert_copy(run.drawing.pools, list, &across, run.settings.tolerance);
    WorkingIndex index;
    build_working_index(index, list, run.settings.tolerance);
    WorkingList work(list, run.drawing.pools, run.settings.tolerance, &index);
    std::vector<LDATA*> near;
    auto ask = [&](LDATA* side, const char* when) {
        const std::vector<LDATA*> now = walk(list);
        std::vector<LDATA*> want;
        for (LDATA* s : now)
            if (s != side && contact_possible(s, side, run.settings.tolerance)) want.push_back(s);
        if (contact_candidates(index, side, near)) {
            EXPECT_TRUE(in_list_order_holding(now, near, want)) << when;
        }
    };
    auto ask_all = [&](const char* when) {
        for (LDATA* side : walk(list)) ask(side, when);
    };
    ask_all("as built");
    // Cut a side of the fifth square in two: the piece goes to the head. The
    // side that follows it, asked about just before and just after, meets
    // the piece at their common corner.
    LDATA* cut = walk(list)[walk(list).size() - 18];
    LDATA* following = walk(list)[walk(list).size() - 19];
    ask(following, "before a cut");
    const LDATA before = *cut;
    LDATA rest = make_segment((cut->x1 + cut->x2) / 2, (cut->y1 + cut->y2) / 2, cut->x2, cut->y2);
    insert_piece(work, &rest);
    cut->x2 = rest.x1;
    cut->y2 = rest.y1;
    refile(work, cut, before);
    ask(following, "after a cut");
    ask_all("after a cut");
    remove_segment(work, walk(list)[7]);
    ask_all("after an unlink");
    free_segment_list(run.drawing.pools, list);
}

// The scans of the working list, with its index and without (the plain
// walk), on small squares, a long slanted line, a level line and a segment
// shorter than the axis shortcut: each scan hands over the segments in list
// order, and those that can meet the question are the same with and
// without the index.
TEST_F(WorkingIndexTest, ScansGiveThePlainWalksSegmentsInListOrder) {
    LDATA* list = nullptr;
    add_diagonal_squares(list, 6, 20.0);
    const LDATA extra[] = {make_segment(-5, 40, 130, 3), make_segment(0, 65, 120, 65),
                           make_segment(41, 41, 41.0002, 41.0001)};
    for (const LDATA& s : extra) insert_copy(run.drawing.pools, list, &s, run.settings.tolerance);
    WorkingIndex index;
    build_working_index(index, list, run.settings.tolerance);
    const WorkingList indexed(list, run.drawing.pools, run.settings.tolerance, &index),
        walked(list, run.drawing.pools, run.settings.tolerance);
    const std::vector<LDATA*> all = walk(list);

    struct BoxCase {
        const char* name;
        Extent box;
    };
    const BoxCase boxes[] = {
        {"corner of a square", point_box(30, 30, 0.5)},
        {"between squares", {12, 14, 18, 18}},
        {"along the level line", {-10, 64, 200, 66}},
        {"over the short segment", point_box(41, 41, 0.01)},
        {"beyond the drawing", {500, 500, 510, 510}},
        {"not a number", {NAN, 0, 10, 10}},
    };
    for (const BoxCase& c : boxes) {
        std::vector<LDATA*> with_index, without;
        for (LDATA* s : segments_near(indexed, c.box)) with_index.push_back(s);
        for (LDATA* s : segments_near(walked, c.box)) without.push_back(s);
        EXPECT_EQ(without, all) << c.name;
        std::vector<LDATA*> want;
        for (LDATA* s : all)
            if (box_meets(s, c.box)) want.push_back(s);
        EXPECT_TRUE(in_list_order_holding(all, with_index, want)) << c.name;
    }

    struct TouchCase {
        const char* name;
        LDATA query;
    };
    const TouchCase queries[] = {
        {"side of a square", make_segment(40, 40, 50, 40)},
        {"slanted across squares", make_segment(0, 30, 100, 50)},
        {"ray to the right", make_segment(25, 25, 1e6, 25)},
        {"short segment", make_segment(60, 60, 60.0004, 60)},
    };
    for (const TouchCase& c : queries) {
        std::vector<LDATA*> with_index, without;
        for (LDATA* s : segments_that_may_touch(indexed, &c.query))
            if (worth_classifying(s, &c.query, run.settings.tolerance)) with_index.push_back(s);
        for (LDATA* s : segments_that_may_touch(walked, &c.query))
            if (worth_classifying(s, &c.query, run.settings.tolerance)) without.push_back(s);
        EXPECT_EQ(with_index, without) << c.name;
    }

    // After a contact scan about a side, a piece pushed at the head and the
    // side cut short: a place at its new end is answered with the piece
    // first, then the others in list order.
    LDATA* side = all[5];
    std::vector<LDATA*> touching;
    for (LDATA* s : segments_that_may_touch(indexed, side)) touching.push_back(s);
    LDATA rest = make_segment((side->x1 + side->x2) / 2, (side->y1 + side->y2) / 2, side->x2, side->y2);
    LDATA* piece = insert_piece(indexed, &rest);
    const LDATA before = *side;
    side->x2 = rest.x1;
    side->y2 = rest.y1;
    refile(indexed, side, before);
    const Extent at_end = point_box(side->x2, side->y2, 2 * run.settings.tolerance);
    std::vector<LDATA*> near_end;
    for (LDATA* s : segments_near_place(indexed, at_end)) near_end.push_back(s);
    ASSERT_FALSE(near_end.empty());
    EXPECT_EQ(near_end.front(), piece);
    std::vector<LDATA*> want;
    for (LDATA* s : walk(list))
        if (box_meets(s, at_end)) want.push_back(s);
    EXPECT_TRUE(in_list_order_holding(walk(list), near_end, want));
    free_segment_list(run.drawing.pools, list);
}

// A segment whose marks are cleared is found again by the walk of the free
// segments, also after an earlier walk dropped it as marked; one marked
// again is passed by. With and without the index alike.
TEST_F(WorkingIndexTest, ClearedMarksBringASegmentBackToTheFreeWalk) {
    for (const bool with_index : {true, false}) {
        LDATA* list = nullptr;
        for (int i = 0; i < 100; i++) {
            LDATA s = make_segment(i, 0, i, 1);
            insert_copy(run.drawing.pools, list, &s, run.settings.tolerance);
        }
        WorkingIndex index;
        if (with_index) build_working_index(index, list, run.settings.tolerance);
        const WorkingList work(list, run.drawing.pools, run.settings.tolerance, with_index ? &index : nullptr);
        const std::vector<LDATA*> all = walk(list);
        auto first_free = [&] { return first_free_segment(work, [](LDATA*) { return true; }); };
        EXPECT_EQ(first_free(), all[0]);
        for (LDATA* s : all) set_marks(work, s, 1, 0);
        EXPECT_EQ(first_free(), nullptr) << with_index;
        clear_marks(work, all[70]);
        EXPECT_EQ(first_free(), all[70]) << with_index;
        set_marks(work, all[3], 0, 0);
        EXPECT_EQ(first_free(), all[3]) << with_index;
        set_marks(work, all[3], 0, 1);
        EXPECT_EQ(first_free(), all[70]) << with_index;
        // Only the segments it is handed are asked: the first one wanted.
        clear_marks(work, all[90]);
        EXPECT_EQ(first_free_segment(work, [&](LDATA* s) { return s == all[90]; }), all[90]) << with_index;
        free_segment_list(run.drawing.pools, list);
    }
}

// A slanted probe is blocked by a segment not on a found loop that it
// meets, and passes segments on found loops (mark_lo) as if they were not
// there, however often their marks are set and cleared; with and without
// the index alike.
TEST_F(WorkingIndexTest, ProbesPassSegmentsOnFoundLoops) {
    for (const bool with_index : {true, false}) {
        SCOPED_TRACE(with_index ? "with the index" : "without");
        // Squares on a diagonal, 20 apart, as in a large selection; the
        // probe runs down the diagonal from beyond the last square.
        LDATA* list = nullptr;
        add_diagonal_squares(list, 200, 20.0);
        const LDATA start = make_segment(4000, 4020, 4020, 4000);  // beyond the last square, slanted
        LDATA* edge = insert_copy(run.drawing.pools, list, &start, run.settings.tolerance);
        WorkingIndex index;
        if (with_index) build_working_index(index, list, run.settings.tolerance);
        const WorkingList work(list, run.drawing.pools, run.settings.tolerance, with_index ? &index : nullptr);
        const std::vector<LDATA*> all = walk(list);
        const LDATA probe = side_probe(edge, run.settings.tolerance);
        ASSERT_LT(probe.x2, 0);  // down the diagonal, across every square
        auto blocked = [&] {
            return probe_meets_any(work, &probe, [&](const LDATA* o) {
                if (o == edge || o->mark_lo || !worth_classifying(o, &probe, run.settings.tolerance)) return false;
                return classify_junction(o, &probe, run.settings.tolerance).kind != JunctionKind::none;
            });
        };
        EXPECT_TRUE(blocked());
        for (LDATA* s : all)
            if (s != edge) set_marks(work, s, 1, 0);
        EXPECT_FALSE(blocked()) << "every square on a found loop";
        // One side of a square halfway down freed, then marked again, and
        // a side of the first square freed.
        LDATA* halfway = all[all.size() / 2];
        ASSERT_NE(halfway, edge);
        clear_marks(work, halfway);
        EXPECT_TRUE(blocked()) << "a side freed halfway";
        set_marks(work, halfway, 1, 1);
        EXPECT_FALSE(blocked()) << "marked again";
        set_marks(work, halfway, 0, 1);  // on the trace's path, not on a loop
        EXPECT_TRUE(blocked()) << "marked on the path only";
        set_marks(work, halfway, 1, 0);
        LDATA* first = all.back();
        clear_marks(work, first);
        EXPECT_TRUE(blocked()) << "a side of the first square freed";
        set_marks(work, first, 1, 0);
        EXPECT_FALSE(blocked());
        // A piece pushed on a found loop's side, free of marks, blocks.
        LDATA* piece = insert_piece(work, halfway);
        EXPECT_TRUE(blocked()) << "a piece pushed";
        set_marks(work, piece, 1, 0);
        EXPECT_FALSE(blocked());
        free_segment_list(run.drawing.pools, list);
    }
}

}  // namespace

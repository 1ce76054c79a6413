// The closed-loop tracer: from a start segment it walks to the segment that
// turns sharpest to one side at each end point, cutting segments at their
// crossings as it goes and backing up from dead ends, until the path is back
// at its start point. Also the two ways a trace is started: the segment an
// indicated point sees along its ray, and the place on the start segment
// where the loop begins.
//
// Each segment of the path is one level. The levels are kept on a stack of
// their own rather than on the machine stack, so no path can overflow the
// machine stack; the stack grows in blocks as the path gets deeper, and when
// a block cannot be had the run ends with the working-memory message.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/pair_index.h"
#include "regions/regions.h"
#include "regions/working_index.h"
#include "run/message_texts.h"
#include "run/run.h"

namespace {

// A candidate within this angle (radians) of the way back along the current
// segment is not taken when there is another one.
constexpr double back_direction_bound = 0.01;

// One level of a trace: the segment it continues from, its end point after
// cutting, the candidates that leave that point and the one being tried.
struct Level {
    LDATA* current;
    double ex, ey;
    work_cell* candidates;
    work_cell* chosen;
};

// The level stack of one trace: blocks of levels made as the path first gets
// that deep, given back when the trace ends. Enough blocks for the longest
// path allowed and the level that finds it too long. The first block is
// part of the record itself: most paths are short, and a search makes one
// trace after another.
constexpr int levels_per_block = 64;
constexpr int level_blocks = max_path_segments / levels_per_block + 1;
struct LevelStack {
    Level first[levels_per_block];
    Level* blocks[level_blocks] = {};
    LevelStack() = default;
    LevelStack(const LevelStack&) = delete;
    LevelStack& operator=(const LevelStack&) = delete;
    // The blocks are made in order as the path gets deeper (a level is
    // opened only below the one open before it), so the first one not made
    // ends those to give back.
    ~LevelStack() {
        for (int b = 1; b < level_blocks && blocks[b]; b++) std::free(blocks[b]);
    }
};

#ifdef HATCH_TEST_SEAMS
// Test seam: blocks taken until one cannot be had (0: none fails); the
// first block, within the stack's record, counts as well.
long level_allocations_until_failure = 0;
#endif

// The level at index i of the stack, or null when its block cannot be had.
Level* level_at(LevelStack& stack, int i) {
    Level*(&blocks)[level_blocks] = stack.blocks;
    int b = i / levels_per_block;
    if (b >= level_blocks) return nullptr;
    if (!blocks[b]) {
#ifdef HATCH_TEST_SEAMS
        if (level_allocations_until_failure > 0 && --level_allocations_until_failure == 0)
            return nullptr;
#endif
        blocks[b] = b == 0 ? stack.first : static_cast<Level*>(std::malloc(sizeof(Level) * levels_per_block));
        if (!blocks[b]) return nullptr;
    }
    return &blocks[b][i % levels_per_block];
}

// Ends the run: no room for another level of the path, depth levels deep.
[[noreturn]] void out_of_working_memory(int depth) {
    char message[128];
    std::snprintf(message, sizeof message, path_out_of_memory_format, depth);
    fatal_error(message);
}

// Ends the run: the path has more segments than a loop may have.
[[noreturn]] void path_too_long() {
    char message[128];
    std::snprintf(message, sizeof message, path_too_long_format, max_path_segments);
    fatal_error(message);
}

// A segment made of two points that takes over the id and arc of its source.
LDATA piece_of(const LDATA* source, double x1, double y1, double x2, double y2) {
    LDATA piece{};
    piece.id = source->id;
    piece.arc = source->arc;
    piece.x1 = x1;
    piece.y1 = y1;
    piece.x2 = x2;
    piece.y2 = y2;
    return piece;
}

// --- branches that cannot close ---
//
// The search backs out of a branch only when every way on from it has
// failed, which can take exponentially many steps among the small faces of
// circles crossed by lines. A branch is passed over without being walked
// when it provably cannot lead back to the loop start S:
//
// Every move of the tracer goes from the current segment to a free segment
// with an end within the tolerance of the current one's end point, and that
// point lies on the current segment (within the tolerance: a cut point a
// little beyond its end is taken as its end). Cutting makes pieces whose
// ends lie on the segment cut or within the tolerance of it. So along any
// path the tracer can walk, each segment lies within a few tolerances
// (reach_bound) of the next, and every segment it walks is a free segment
// of now or a piece of one. Free segments only get fewer as a branch goes
// deeper (it marks its path; a failed branch gives back only its own
// marks), and pieces lie on what they were cut from. Hence: group the free
// segments by "within reach_bound of each other"; a candidate whose group
// holds no segment within reach_bound of S cannot close the loop, now or
// after any cut the branch would make. The start segment takes no part:
// it is taken from S and is never walked again (see gather_candidates).
//
// The groups made with the trace's own path counted as free hold for the
// whole trace. Groups made with the marks of the moment hold while the path
// only grows; when the search backs out of a segment, that segment is free
// again and may join groups: if it comes within reach of both a segment cut
// off and the start's group, the groups are worked out anew, otherwise it
// only joins the cut-off segments (when it reaches none of the start's
// group) or not. Working the groups out costs about the square of the list
// length, so it is done only after the search has walked that much since it
// last did; a trace that ends quickly never pays it.

// The distance within which the tracer may step from one segment to the
// next, in tolerances, with room for the drift of cut ends.
constexpr double reach_bound_in_tolerances = 4.0;

double squared(double v) { return v * v; }

// Squared distance of the point from the segment.
double point_segment_distance2(double px, double py, const LDATA* s) {
    double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s->x1) * dx + (py - s->y1) * dy) / len2 : 0;
    t = std::min(1.0, std::max(0.0, t));
    return squared(s->x1 + t * dx - px) + squared(s->y1 + t * dy - py);
}

// Whether the two segments come within bound of each other.
bool within_reach(const LDATA* a, const LDATA* b, double bound) {
    if (!boxes_meet(a, b, bound / 2)) return false;
    // Segments that cross are at no distance.
    double d1 = (b->x1 - a->x1) * (a->y2 - a->y1) - (b->y1 - a->y1) * (a->x2 - a->x1);
    double d2 = (b->x2 - a->x1) * (a->y2 - a->y1) - (b->y2 - a->y1) * (a->x2 - a->x1);
    double d3 = (a->x1 - b->x1) * (b->y2 - b->y1) - (a->y1 - b->y1) * (b->x2 - b->x1);
    double d4 = (a->x2 - b->x1) * (b->y2 - b->y1) - (a->y2 - b->y1) * (b->x2 - b->x1);
    if (((d1 < 0 && d2 > 0) || (d1 > 0 && d2 < 0)) && ((d3 < 0 && d4 > 0) || (d3 > 0 && d4 < 0))) return true;
    double bound2 = bound * bound;
    return point_segment_distance2(a->x1, a->y1, b) <= bound2 || point_segment_distance2(a->x2, a->y2, b) <= bound2 ||
           point_segment_distance2(b->x1, b->y1, a) <= bound2 || point_segment_distance2(b->x2, b->y2, a) <= bound2;
}

// The growth of a query box that finds every segment within bound of the
// segment or point queried, with room for rounding.
double reach_query_margin(double bound) { return bound * (1 + 1e-9) + 1e-9; }

// Works out which free segments of the list cannot lead back to the loop
// start; path holds the trace's own path segments, counted as free when
// given.
void find_cut_off(Trace& trace, WorkingList list, const std::vector<const LDATA*>& path, CutOff& result) {
    double bound = reach_bound_in_tolerances * list.tolerance;
    std::vector<const LDATA*> free_segments;
    for (const LDATA* n = list.head; n; n = n->next) {
        arm_interrupt();
        if (n == trace.start) continue;
        if (n->mark_hi && std::find(path.begin(), path.end(), n) == path.end()) continue;
        free_segments.push_back(n);
    }
    // Spread from the segments near the start over everything within reach.
    std::vector<char> reached(free_segments.size(), 0);
    std::vector<size_t> queue;
    for (size_t i = 0; i < free_segments.size(); i++) {
        if (point_segment_distance2(trace.start_x, trace.start_y, free_segments[i]) > bound * bound) continue;
        reached[i] = 1;
        queue.push_back(i);
    }
    // What is reached is the closure of the start's group under "within
    // reach", whatever the order of the spreading; with an index each
    // segment asks only for the free segments near it.
    std::unordered_map<const LDATA*, size_t> place;
    if (list.index)
        for (size_t i = 0; i < free_segments.size(); i++) place[free_segments[i]] = i;
    std::vector<LDATA*> unindexed;
    std::vector<LDATA*>& near = list.index ? list.index->answer : unindexed;
    while (!queue.empty()) {
        arm_interrupt();
        const LDATA* a = free_segments[queue.back()];
        queue.pop_back();
        if (list.index && segments_near(*list.index, segment_box(a, reach_query_margin(bound)), near)) {
            for (const LDATA* n : near) {
                auto at = place.find(n);
                if (at == place.end() || reached[at->second] || !within_reach(a, n, bound)) continue;
                reached[at->second] = 1;
                queue.push_back(at->second);
            }
            continue;
        }
        for (size_t i = 0; i < free_segments.size(); i++) {
            if (reached[i] || !within_reach(a, free_segments[i], bound)) continue;
            reached[i] = 1;
            queue.push_back(i);
        }
    }
    result.segments.clear();
    for (size_t i = 0; i < free_segments.size(); i++)
        if (!reached[i]) result.segments.push_back(free_segments[i]);
    std::sort(result.segments.begin(), result.segments.end());
    result.known = true;
    trace.visits_at_grouping = trace.visits;
}

bool known_cut_off(const CutOff& c, const LDATA* n) {
    return c.known && std::binary_search(c.segments.begin(), c.segments.end(), n);
}

// Whether a free segment other than the start segment comes within reach of
// the loop start: without one no path can close there, and the whole trace
// is cut off before it begins. seen, when given, holds segments of the list
// that are tried first: one of them that reaches the start answers the
// question as the whole list would (whether any segment reaches it does not
// depend on the order of asking), so the index is asked only when none does.
bool start_within_reach(const Trace& trace, WorkingList list, const std::vector<LDATA*>* seen) {
    double bound = reach_bound_in_tolerances * list.tolerance;
    auto reaches = [&](const LDATA* n) {
        return n != trace.start && !n->mark_hi &&
               point_segment_distance2(trace.start_x, trace.start_y, n) <= bound * bound;
    };
    if (seen && std::any_of(seen->begin(), seen->end(), reaches)) return true;
    std::vector<LDATA*> unindexed;
    std::vector<LDATA*>& near = list.index ? list.index->answer : unindexed;
    if (list.index &&
        segments_near(*list.index, point_box(trace.start_x, trace.start_y, reach_query_margin(bound)), near))
        return std::any_of(near.begin(), near.end(), reaches);
    for (const LDATA* n = list.head; n; n = n->next)
        if (reaches(n)) return true;
    return false;
}

// The search has backed out of f, which is free again: f joins the groups.
void free_again(Trace& trace, WorkingList list, const LDATA* f) {
    CutOff& for_path = trace.for_path;
    if (!for_path.known) return;
    double bound = reach_bound_in_tolerances * list.tolerance;
    bool reaches_start = point_segment_distance2(trace.start_x, trace.start_y, f) <= bound * bound;
    bool reaches_cut_off = false;
    auto meet = [&](const LDATA* n) {
        if (n == f || n == trace.start || n->mark_hi || !within_reach(f, n, bound)) return;
        // A piece cut since the groups were made belongs to no known group;
        // it may lead anywhere.
        if (known_cut_off(for_path, n))
            reaches_cut_off = true;
        else
            reaches_start = true;
    };
    std::vector<LDATA*> unindexed;
    std::vector<LDATA*>& near = list.index ? list.index->answer : unindexed;
    if (list.index && segments_near(*list.index, segment_box(f, reach_query_margin(bound)), near)) {
        for (size_t i = 0; i < near.size() && !(reaches_start && reaches_cut_off); i++) meet(near[i]);
    } else {
        for (const LDATA* n = list.head; n && !(reaches_start && reaches_cut_off); n = n->next) meet(n);
    }
    if (reaches_start && reaches_cut_off) {
        for_path.known = false;
    } else if (!reaches_start) {
        auto at = std::lower_bound(for_path.segments.begin(), for_path.segments.end(), f);
        if (at == for_path.segments.end() || *at != f) for_path.segments.insert(at, f);
    }
}

// Whether (x, y) lies behind the start of s, against its direction, and is
// not the start itself.
bool behind_start(const LDATA* s, double x, double y, double tolerance) {
    if (points_equal(x, s->x1, y, s->y1, tolerance)) return false;
    return (x - s->x1) * (s->x2 - s->x1) + (y - s->y1) * (s->y2 - s->y1) < 0;
}

// Opens the level for current at index i of the stack: counts it against
// the path limit and reserves its place.
Level* open_level(Trace& trace, LevelStack& stack, int i, LDATA* current) {
    Level* level = level_at(stack, i);
    if (!level) out_of_working_memory(trace.depth);
    trace.depth++;
    if (trace.depth > max_path_segments) path_too_long();
    level->current = current;
    level->candidates = nullptr;
    level->chosen = nullptr;
    return level;
}

// What a cut asked the index: the box of its contact query and the number
// of slots at the time; narrowed false when it walked the list instead.
struct ContactQuery {
    bool narrowed = false;
    Extent box{};
    size_t slots = 0;
};

// cut_at_first_crossing, noting its query in asked.
bool cut_noting_query(WorkingList list, LDATA* current, double& ex, double& ey, ContactQuery* asked);

// Whether the box holds the other one.
bool box_holds_box(const Extent& outer, const Extent& inner) {
    return outer.min_x <= inner.min_x && outer.min_y <= inner.min_y && inner.max_x <= outer.max_x &&
           inner.max_y <= outer.max_y;
}

// Cuts the level's segment at its first crossing and gathers the free
// segments that leave its end point, each turned to start there, in the
// reverse of their order in the list. Returns false when a work cell cannot
// be allocated, which makes the level fail. When it returns true, seen
// points at the answer the index gave for the gathering (all of them
// segments of the list, none unlinked since), or is null when the list was
// walked.
bool gather_candidates(Trace& trace, WorkingList list, Level* level, const std::vector<LDATA*>*& seen) {
    seen = nullptr;
    LDATA* current = level->current;
    ContactQuery asked;
    if (!cut_noting_query(list, current, level->ex, level->ey, &asked)) return false;
    // The start segment leaves S and is the candidate that closes the loop
    // there; anywhere else it would be walked back towards S, over itself.
    bool at_start = points_equal(trace.start_x, level->ex, trace.start_y, level->ey, list.tolerance);
    auto take = [&](LDATA* n) {
        arm_interrupt();
        if (n == current || n->mark_hi) return true;
        if (n == trace.start && !at_start) return true;
        if (!points_equal(n->x1, level->ex, n->y1, level->ey, list.tolerance)) {
            if (!points_equal(n->x2, level->ex, n->y2, level->ey, list.tolerance)) return true;
            reverse_segment(n);  // it ends here: turned to leave from here
        }
        return push_cell(list.pools, level->candidates, n) != nullptr;
    };
    long long length = 0;
    // A candidate has an end within the tolerance of the end point; the
    // length of the list is what the walk would have counted.
    const Extent at_end = point_box(level->ex, level->ey, 2 * list.tolerance);
    std::vector<LDATA*> unindexed;
    std::vector<LDATA*>& near = list.index ? list.index->answer : unindexed;
    if (list.index && asked.narrowed && box_holds_box(asked.box, at_end)) {
        // The cut's answer, still in near, holds every segment filed then
        // whose box meets the end point's box; the segments filed since are
        // the pieces the cut pushed, at the head of the list, and the two it
        // shortened, which were in the answer. Nothing has been unlinked.
        WorkingIndex& index = *list.index;
        for (size_t slot = index.segments.size(); slot-- > asked.slots;)
            if (index.segments[slot] && !take(index.segments[slot])) return false;
        for (LDATA* n : near)
            if (!take(n)) return false;
        length = index.length;
        seen = &near;
    } else if (list.index && segments_near(*list.index, at_end, near)) {
        for (LDATA* n : near)
            if (!take(n)) return false;
        length = list.index->length;
        seen = &near;
    } else {
        for (LDATA* n = list.head; n; n = n->next) {
            length++;
            if (!take(n)) return false;
        }
    }
    trace.list_length = length;
    trace.visits += 2 * length;  // this scan and the one cutting current
    return true;
}

// What a level comes to: it fails (no candidate left, or the trace has
// taken too many), it closes the path, or its candidate needs a deeper level.
enum class Step { fails, closes, goes_deeper };

// What a level does with its chosen candidate: fails (its count stays for
// the level above to take back), closes (current is pushed on the loop), or
// goes deeper with entering set.
Step take_candidate(WorkingList list, Trace& trace, Level* level, LDATA*& loop, LDATA*& entering) {
    if (!level->chosen) return Step::fails;
    if (++trace.steps >= max_trace_steps) return Step::fails;
    arm_interrupt();
    LDATA* n = static_cast<LDATA*>(level->chosen->item);
    n->mark_hi = 1;
    if (points_equal(trace.start_x, level->ex, trace.start_y, level->ey, list.tolerance)) {
        // Closed: n only leaves the start point, it is not part of the loop.
        n->mark_lo = 0;
        n->mark_hi = 0;
        note_unmarked(list, n);
        insert_copy(list.pools, loop, level->current, list.tolerance);
        trace.depth--;
        return Step::closes;
    }
    entering = n;
    return Step::goes_deeper;
}

// The candidate the level tries next: the turn rule's choice among those
// not known to be cut off from the loop start (those are dropped untried).
// At the start point itself any candidate closes the loop.
work_cell* choose_open_candidate(WorkingList list, const Trace& trace, Level* level, Turn turn) {
    work_cell* c = choose_next_edge(level->candidates, level->current, turn);
    if (points_equal(trace.start_x, level->ex, trace.start_y, level->ey, list.tolerance)) return c;
    while (c) {
        const LDATA* n = static_cast<const LDATA*>(c->item);
        if (!known_cut_off(trace.whole_trace, n) && !known_cut_off(trace.for_path, n)) return c;
        unlink_cell(list.pools, level->candidates, c);
        c = choose_next_edge(level->candidates, level->current, turn);
    }
    return nullptr;
}

// After a branch has failed below the level of this index: works out which
// segments are cut off from the loop start when the search has walked
// enough since it last did so to pay for it. The first time for the whole
// trace, then for the path as it is.
void learn_cut_off(Trace& trace, WorkingList list, LevelStack& stack, int index) {
    if (trace.for_path.known) return;
    if (trace.visits - trace.visits_at_grouping < trace.list_length * trace.list_length / 2) return;
    std::vector<const LDATA*> path;
    if (!trace.whole_trace.known) {
        for (int i = 0; i <= index; i++) path.push_back(level_at(stack, i)->current);
        find_cut_off(trace, list, path, trace.whole_trace);
    } else {
        find_cut_off(trace, list, path, trace.for_path);
    }
}

}  // namespace

bool boxes_meet(const LDATA* a, const LDATA* b, double margin) {
    double grown = 2 * margin;
    double ax_lo = a->x1 < a->x2 ? a->x1 : a->x2, ax_hi = a->x1 < a->x2 ? a->x2 : a->x1;
    double bx_lo = b->x1 < b->x2 ? b->x1 : b->x2, bx_hi = b->x1 < b->x2 ? b->x2 : b->x1;
    if (ax_hi + grown < bx_lo || bx_hi + grown < ax_lo) return false;
    double ay_lo = a->y1 < a->y2 ? a->y1 : a->y2, ay_hi = a->y1 < a->y2 ? a->y2 : a->y1;
    double by_lo = b->y1 < b->y2 ? b->y1 : b->y2, by_hi = b->y1 < b->y2 ? b->y2 : b->y1;
    return !(ay_hi + grown < by_lo || by_hi + grown < ay_lo);
}

bool contact_possible(const LDATA* a, const LDATA* b, double tolerance) {
    if (reference_loops) return true;
    // The scans ask this for every candidate, so both segments are taken
    // at once rather than in a loop.
    const double aw = std::fabs(a->x2 - a->x1), ah = std::fabs(a->y2 - a->y1);
    const double bw = std::fabs(b->x2 - b->x1), bh = std::fabs(b->y2 - b->y1);
    const double shortcut = scaled_bound(axis_shortcut, tolerance);
    if ((aw < shortcut && ah < shortcut) || (bw < shortcut && bh < shortcut)) return true;
    // Nearly parallel long segments can have their crossing moved far by
    // rounding: the boxes then need the wider margin that allows for it (the
    // diagonal of a box is at most 1.5 times its longer side). When one of
    // them is level or upright, both parameters of the crossing come out to
    // within a few roundings, and the contact band is enough.
    double margin = 2 * scaled_bound(end_contact, tolerance);
    if (!(aw == 0 || ah == 0 || bw == 0 || bh == 0)) {
        const double longest = larger(larger(0.0, larger(aw, ah)), larger(bw, bh));
        margin = larger(margin, contact_margin(1.5 * longest, tolerance));
    }
    if (!std::isfinite(margin)) return true;
    return boxes_meet(a, b, margin);
}

#ifdef HATCH_TEST_SEAMS
void fail_level_allocation(long nth) { level_allocations_until_failure = nth; }
#endif

Trace start_trace(LDATA* s, double x, double y) {
    Trace trace;
    trace.start = s;
    trace.start_x = x;
    trace.start_y = y;
    return trace;
}

bool trace_loop(WorkingList list, Trace& trace, Turn turn, LDATA*& loop) {
    // Each pass of the outer loop opens a level for `entering`; the inner
    // loop ends levels and carries their results up until a level takes a
    // candidate that needs a deeper level. open counts this trace's levels.
    LevelStack stack;
    int open = 0;
    LDATA* entering = trace.start;
    for (;;) {
        Level* level = open_level(trace, stack, open, entering);
        open++;
        Step result = Step::fails;
        const std::vector<LDATA*>* seen = nullptr;
        if (gather_candidates(trace, list, level, seen)) {
            if (open == 1 && !points_equal(trace.start_x, level->ex, trace.start_y, level->ey, list.tolerance) &&
                !start_within_reach(trace, list, seen))
                free_cell_list(list.pools, level->candidates);
            level->chosen = choose_open_candidate(list, trace, level, turn);
            result = take_candidate(list, trace, level, loop, entering);
        }
        while (result != Step::goes_deeper) {
            // The top level has ended; hand its result to the level above.
            free_cell_list(list.pools, level->candidates);
            open--;
            if (open == 0) return result == Step::closes;
            level = level_at(stack, open - 1);
            LDATA* n = static_cast<LDATA*>(level->chosen->item);
            if (result == Step::closes) {
                // A left trace leaves no marks; a right trace keeps its loop
                // taken so that later traces pass it by.
                if (turn == Turn::left) {
                    n->mark_lo = 0;
                    n->mark_hi = 0;
                    note_unmarked(list, n);
                } else {
                    n->mark_lo = 1;
                }
                insert_copy(list.pools, loop, level->current, list.tolerance);
                trace.depth--;
            } else {
                n->mark_lo = 0;
                n->mark_hi = 0;
                note_unmarked(list, n);
                unlink_cell(list.pools, level->candidates, level->chosen);
                trace.depth--;  // the count of the level that failed
                free_again(trace, list, n);
                learn_cut_off(trace, list, stack, open - 1);
                level->chosen = choose_open_candidate(list, trace, level, turn);
                result = take_candidate(list, trace, level, loop, entering);
            }
        }
    }
}

bool cut_at_first_crossing(WorkingList list, LDATA* current, double& ex, double& ey) {
    return cut_noting_query(list, current, ex, ey, nullptr);
}

namespace {

bool cut_noting_query(WorkingList list, LDATA* current, double& ex, double& ey, ContactQuery* asked) {
    double length = ldata_length(current, list.tolerance);
    ex = current->x2;
    ey = current->y2;
    bool cut = false;
    work_cell* hits = nullptr;
    // Notes the contact of n with current; false when the work cell for a
    // crossed segment cannot be allocated.
    auto meet = [&](LDATA* n) {
        arm_interrupt();
        if (n == current || n->mark_hi || !contact_possible(n, current, list.tolerance)) return true;
        const Contact<CrossingKind> contact = classify_crossing(n, current, list.tolerance);
        if (contact.kind == CrossingKind::none) return true;
        double x = contact.x, y = contact.y;
        if (points_equal(x, current->x1, y, current->y1, list.tolerance)) return true;
        // A contact counted at current's start may lie just behind it, off
        // the segment: cutting there would turn current round.
        if (behind_start(current, x, y, list.tolerance)) return true;
        double d = distance(current->x1, current->y1, x, y, list.tolerance);
        if (d < length) {
            cut = true;
            length = d;
            ex = x;
            ey = y;
        } else if (nearly_equal(length, d, list.tolerance)) {
            length = d;
            ex = x;
            ey = y;
        }
        // The end of current on n's inside, or a proper crossing: n is split
        // at the cut if this contact turns out to be the first one.
        if (contact.kind == CrossingKind::b_end_on_a || contact.kind == CrossingKind::proper) {
            work_cell* hit = push_cell(list.pools, hits, n);
            if (!hit) return false;
            hit->dist = d;
        }
        return true;
    };
    std::vector<LDATA*> unindexed;
    std::vector<LDATA*>& near = list.index ? list.index->answer : unindexed;
    bool complete = true;
    Extent box;
    // The query also takes in every segment within twice the tolerance of
    // current, so that its answer holds the segments that may leave
    // current's new end point (see gather_candidates); the contact test
    // passes the others by.
    if (list.index && contact_candidates(*list.index, current, near, &box)) {
        if (asked) *asked = ContactQuery{true, box, list.index->segments.size()};
        for (size_t i = 0; i < near.size() && complete; i++) complete = meet(near[i]);
    } else {
        for (LDATA* n = list.head; n && complete; n = n->next) complete = meet(n);
    }
    if (!complete) {
        free_cell_list(list.pools, hits);
        return false;
    }
    for (work_cell* h = hits; h; h = h->next) {
        if (!nearly_equal(length, h->dist, list.tolerance)) continue;
        LDATA* n = static_cast<LDATA*>(h->item);
        LDATA rest = piece_of(n, ex, ey, n->x2, n->y2);
        insert_piece(list, &rest);
        const LDATA before = *n;
        n->x2 = ex;
        n->y2 = ey;
        refile(list, n, before);
    }
    if (cut) {
        LDATA rest = piece_of(current, ex, ey, current->x2, current->y2);
        insert_piece(list, &rest);
        const LDATA before = *current;
        current->x2 = ex;
        current->y2 = ey;
        refile(list, current, before);
    }
    free_cell_list(list.pools, hits);
    return true;
}

}  // namespace

work_cell* choose_next_edge(work_cell* candidates, const LDATA* current, Turn turn) {
    if (!candidates) return nullptr;
    if (!candidates->next) return candidates;
    // Measure every candidate counter-clockwise from the way back along current.
    double back = direction_angle(current->x1 - current->x2, current->y1 - current->y2);
    const Transform from_back = rotation(back > pi ? 2 * pi - back : -back);
    double best = turn == Turn::right ? 2 * pi : 0;
    work_cell* taken = nullptr;
    for (work_cell* c = candidates; c; c = c->next) {
        const LDATA* n = static_cast<const LDATA*>(c->item);
        if (n == current) continue;
        double x1 = n->x1, y1 = n->y1, x2 = n->x2, y2 = n->y2;
        transform_point(from_back, x1, y1);
        transform_point(from_back, x2, y2);
        double a = direction_angle(x2 - x1, y2 - y1);
        bool sharper = turn == Turn::right ? a < best : a > best;
        bool not_back = std::fabs(a) > back_direction_bound && std::fabs(2 * pi - a) > back_direction_bound;
        if (sharper && not_back) {
            best = a;
            taken = c;
        }
    }
    return taken;
}

LDATA* ray_hit(WorkingList list, double px, double py, double& hx, double& hy) {
    // The ray ends at x = beyond_drawing itself (taken with the scale, so
    // that it lies as far beyond a drawing at any scale), so a point beyond
    // it looks back.
    const double far = scaled_bound(beyond_drawing, list.tolerance);
    LDATA ray{};
    ray.x1 = px;
    ray.y1 = py;
    ray.x2 = far;
    ray.y2 = py;
    double best = far;
    LDATA* hit = nullptr;
    auto meet = [&](LDATA* n) {
        if (n->mark_lo || n->mark_hi) return;
        const Contact<CrossingKind> contact = classify_crossing(&ray, n, list.tolerance);
        if (contact.kind == CrossingKind::none) return;
        double d = distance(px, py, contact.x, contact.y, list.tolerance);
        if (d < best) {
            best = d;
            hit = n;
            hx = contact.x;
            hy = contact.y;
        }
    };
    // Only a segment for which a contact is possible can be hit; the first
    // of the nearest in list order is taken either way.
    std::vector<LDATA*> unindexed;
    std::vector<LDATA*>& near = list.index ? list.index->answer : unindexed;
    if (list.index && contact_candidates(*list.index, &ray, near)) {
        for (LDATA* n : near)
            if (contact_possible(n, &ray, list.tolerance)) meet(n);
    } else {
        for (LDATA* n = list.head; n; n = n->next) meet(n);
    }
    // Turn the hit segment so that the point lies on its left.
    if (hit && (hit->x1 - px) * (hit->y2 - py) - (hit->y1 - py) * (hit->x2 - px) < 0) reverse_segment(hit);
    return hit;
}

bool split_at_start(WorkingList list, LDATA* s, double hx, double hy, Trace& trace) {
    const CrossingTable crossings = collect_crossings(list, s);
    int k = crossings.count;
    if (k < 2) return false;
    double d = distance(s->x1, s->y1, hx, hy, list.tolerance);
    int last = -1;
    // A contact counted at s's start may lie just behind it, off s; the loop
    // cannot begin there (a piece from s's start to it would run backwards
    // over s and pile up as the search comes back to s).
    for (int i = 0; i < k; i++)
        if (crossings.entries[i].dist < d &&
            !behind_start(s, crossings.entries[i].x, crossings.entries[i].y, list.tolerance))
            last = i;
    double sx = s->x1, sy = s->y1;
    if (last >= 0) {
        const Crossing& e = crossings.entries[last];
        bool at_end = points_equal(e.x, s->x1, e.y, s->y1, list.tolerance) ||
                      points_equal(e.x, s->x2, e.y, s->y2, list.tolerance);
        if (!at_end) {
            sx = e.x;
            sy = e.y;
            LDATA before = piece_of(s, s->x1, s->y1, sx, sy);
            insert_piece(list, &before);
            const LDATA uncut = *s;
            s->x1 = sx;
            s->y1 = sy;
            refile(list, s, uncut);
        }
    }
    trace = start_trace(s, sx, sy);
    return true;
}

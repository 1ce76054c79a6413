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

#include "kernel/geometry.h"
#include "stages/regions/regions.h"
#include "stages/regions/working_index.h"
#include "base/message_texts.h"
#include "base/run.h"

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
// that deep, given back when the trace ends; a level stays where it was made
// while the stack grows. The first block is part of the record itself: most
// paths are short, and a search makes one trace after another.
constexpr int levels_per_block = 64;
struct LevelStack {
    Level first[levels_per_block];
    int blocks = 0;           // blocks taken, the first one included
    std::vector<Level*> more;  // the blocks after the first, in order
    LevelStack() = default;
    LevelStack(const LevelStack&) = delete;
    LevelStack& operator=(const LevelStack&) = delete;
    ~LevelStack() {
        for (Level* block : more) std::free(block);
    }
};

#ifdef HATCH_TEST_SEAMS
// Test seam: blocks taken until one cannot be had (0: none fails); the
// first block, within the stack's record, counts as well.
long level_allocations_until_failure = 0;
#endif

// The level at index i of the stack, or null when its block cannot be had.
// A level is opened only below the one open before it, so the block it
// needs is one that is made, or the next one.
Level* level_at(LevelStack& stack, int i) {
    const int b = i / levels_per_block;
    if (b == stack.blocks) {
#ifdef HATCH_TEST_SEAMS
        if (level_allocations_until_failure > 0 && --level_allocations_until_failure == 0)
            return nullptr;
#endif
        if (b > 0) {
            stack.more.push_back(nullptr);
            stack.more.back() = static_cast<Level*>(std::malloc(sizeof(Level) * levels_per_block));
            if (!stack.more.back()) {
                stack.more.pop_back();
                return nullptr;
            }
        }
        stack.blocks++;
    }
    Level* block = b == 0 ? stack.first : stack.more[b - 1];
    return &block[i % levels_per_block];
}

// Ends the run: no room for another level of the path, depth levels deep.
[[noreturn]] void out_of_working_memory(int depth) {
    char message[128];
    std::snprintf(message, sizeof message, path_out_of_memory_format, depth);
    fatal_error(message);
}

// The candidates the trace may take, with the list as long as it was at the
// last gathering.
long long trace_step_bound(const Trace& trace) {
    return std::max(trace_steps_floor, trace_steps_per_segment * trace.list_length);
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
    // reach", whatever the order of the spreading: each segment asks only
    // for the free segments near it.
    std::unordered_map<const LDATA*, size_t> place;
    for (size_t i = 0; i < free_segments.size(); i++) place[free_segments[i]] = i;
    while (!queue.empty()) {
        arm_interrupt();
        const LDATA* a = free_segments[queue.back()];
        queue.pop_back();
        for (const LDATA* n : segments_near(list, segment_box(a, reach_query_margin(bound)))) {
            auto at = place.find(n);
            if (at == place.end() || reached[at->second] || !within_reach(a, n, bound)) continue;
            reached[at->second] = 1;
            queue.push_back(at->second);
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
// depend on the order of asking), so the list is asked only when none does.
bool start_within_reach(const Trace& trace, WorkingList list, const NearSegments& seen) {
    double bound = reach_bound_in_tolerances * list.tolerance;
    auto reaches = [&](const LDATA* n) {
        return n != trace.start && !n->mark_hi &&
               point_segment_distance2(trace.start_x, trace.start_y, n) <= bound * bound;
    };
    if (std::any_of(seen.begin(), seen.end(), reaches)) return true;
    const NearSegments near =
        segments_near(list, point_box(trace.start_x, trace.start_y, reach_query_margin(bound)));
    return std::any_of(near.begin(), near.end(), reaches);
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
    for (const LDATA* n : segments_near(list, segment_box(f, reach_query_margin(bound)))) {
        if (reaches_start && reaches_cut_off) break;
        meet(n);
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

// Opens the level for current at index i of the stack: counts it and
// reserves its place.
Level* open_level(Trace& trace, LevelStack& stack, int i, LDATA* current) {
    Level* level = level_at(stack, i);
    if (!level) out_of_working_memory(trace.depth);
    trace.depth++;
    level->current = current;
    level->candidates = nullptr;
    level->chosen = nullptr;
    return level;
}

// Cuts the level's segment at its first crossing and gathers the free
// segments that leave its end point, each turned to start there, in the
// reverse of their order in the list. Returns false when a work cell cannot
// be allocated, which makes the level fail. When it returns true, seen
// holds the segments scanned for the gathering (all of them segments of
// the list, none unlinked since).
bool gather_candidates(Trace& trace, WorkingList list, Level* level, NearSegments& seen) {
    LDATA* current = level->current;
    if (!cut_at_first_crossing(list, current, level->ex, level->ey, &trace)) return false;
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
    // A candidate has an end within the tolerance of the end point. The
    // cut's scan took in every segment within twice the tolerance of
    // current, and so of its new end, and usually answers this one.
    seen = segments_near_place(list, point_box(level->ex, level->ey, 2 * list.tolerance));
    for (LDATA* n : seen)
        if (!take(n)) return false;
    // The length of the list is what the walk would have counted.
    const long long length = list_length(list);
    trace.list_length = length;
    trace.visits += 2 * length;  // this scan and the one cutting current
    return true;
}

// What a level comes to: it fails (no candidate left), it closes the path,
// or its candidate needs a deeper level.
enum class Step { fails, closes, goes_deeper };

// What a level does with its chosen candidate: fails (its count stays for
// the level above to take back), closes (current is pushed on the loop), or
// goes deeper with entering set. Ends the run with its message when the
// trace has taken as many candidates as it may.
Step take_candidate(WorkingList list, Trace& trace, Level* level, LDATA*& loop, LDATA*& entering) {
    if (!level->chosen) return Step::fails;
    if (++trace.steps >= trace_step_bound(trace)) fatal_error(search_too_long);
    arm_interrupt();
    LDATA* n = static_cast<LDATA*>(level->chosen->item);
    set_marks(list, n, n->mark_lo, 1);
    if (points_equal(trace.start_x, level->ex, trace.start_y, level->ey, list.tolerance)) {
        // Closed: n only leaves the start point, it is not part of the loop.
        clear_marks(list, n);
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
        NearSegments seen(nullptr);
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
                if (turn == Turn::left)
                    clear_marks(list, n);
                else
                    set_marks(list, n, 1, n->mark_hi);
                insert_copy(list.pools, loop, level->current, list.tolerance);
                trace.depth--;
            } else {
                clear_marks(list, n);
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

bool cut_at_first_crossing(WorkingList list, LDATA* current, double& ex, double& ey, const Trace* trace) {
    const double current_length = ldata_length(current, list.tolerance);
    double length = current_length;
    ex = current->x2;
    ey = current->y2;
    bool cut = false;
    work_cell* hits = nullptr;
    // Whether the classification should work out the contact of n with
    // current: worth_classifying(n, current), with current's part taken once.
    const ContactQuery reach(current, list.tolerance);
    // Notes the contact of n with current; false when the work cell for a
    // crossed segment cannot be allocated.
    auto meet = [&](LDATA* n) {
        arm_interrupt();
        if (n == current || n->mark_hi) return true;
        // The filed boxes pass most of the others by before the finer test.
        if (!filed_near(list, n) || !(reference_loops || reach.admits(n))) return true;
        const Contact<CrossingKind> contact = classify_crossing(n, current, current_length, list.tolerance);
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
    bool complete = true;
    // The scan also takes in every segment within twice the tolerance of
    // current, so that its answer holds the segments that may leave
    // current's new end point (see gather_candidates); the contact test
    // passes the others by.
    for (LDATA* n : segments_that_may_touch(list, current))
        if (!(complete = meet(n))) break;
    if (!complete) {
        free_cell_list(list.pools, hits);
        return false;
    }
    for (work_cell* h = hits; h; h = h->next) {
        if (!nearly_equal(length, h->dist, list.tolerance)) continue;
        LDATA* n = static_cast<LDATA*>(h->item);
        if (trace && n == trace->start && points_equal(ex, trace->start_x, ey, trace->start_y, list.tolerance))
            continue;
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

double ray_end_x(const LDATA* list, double tolerance) {
    const double far = scaled_bound(beyond_drawing, tolerance);
    double reach = -INFINITY;
    for (const LDATA* s = list; s; s = s->next) reach = larger(reach, larger(s->x1, s->x2));
    // A drawing beyond all reason is left to the fixed end.
    if (!(reach + tolerance >= far) || !(reach < far_reach)) return far;
    return reach + far;
}

LDATA* ray_hit(WorkingList list, double px, double py, double end_x, double& hx, double& hy) {
    const double far = scaled_bound(beyond_drawing, list.tolerance);
    LDATA ray{};
    ray.x1 = px;
    ray.y1 = py;
    ray.x2 = end_x;
    ray.y2 = py;
    // Hits beyond the fixed end's distance count only on a ray that runs
    // past it.
    double best = end_x == far ? far : INFINITY;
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
    for (LDATA* n : segments_that_may_touch(list, &ray))
        if (worth_classifying(n, &ray, list.tolerance)) meet(n);
    // Turn the hit segment so that the point lies on its left.
    if (hit && (hit->x1 - px) * (hit->y2 - py) - (hit->y1 - py) * (hit->x2 - px) < 0) reverse_segment(hit);
    return hit;
}

namespace {

// How many of s's two ends meet the end of another segment within the
// tolerance with no contact of the table there: the tracer steps across
// such a meeting as across any other (gather_candidates), though the
// contact classification finds none where the two are nearly collinear
// and their ends miss each other (a curve drawn as short lines that do not
// quite meet).
int ends_met_beyond(WorkingList list, const LDATA* s, const Crossing* crossings, int count) {
    int met = 0;
    for (int end = 0; end < 2; end++) {
        const double x = end ? s->x2 : s->x1, y = end ? s->y2 : s->y1;
        bool counted = false;
        for (int i = 0; i < count && !counted; i++)
            counted = points_equal(crossings[i].x, x, crossings[i].y, y, list.tolerance);
        if (counted) continue;
        for (const LDATA* n : segments_near_place(list, point_box(x, y, 2 * list.tolerance))) {
            if (n == s) continue;
            if (points_equal(n->x1, x, n->y1, y, list.tolerance) || points_equal(n->x2, x, n->y2, y, list.tolerance)) {
                met++;
                break;
            }
        }
    }
    return met;
}

}  // namespace

bool split_at_start(WorkingList list, LDATA* s, double hx, double hy, Trace& trace) {
    const CrossingTable table = collect_crossings(list, s);
    const Crossing* crossings = crossing_entries(table);
    int k = table.count;
    // A segment that meets others at fewer than two places lies on no loop.
    if (k < 2 && k + ends_met_beyond(list, s, crossings, k) < 2) return false;
    double d = distance(s->x1, s->y1, hx, hy, list.tolerance);
    int last = -1;
    // A contact counted at s's start may lie just behind it, off s; the loop
    // cannot begin there (a piece from s's start to it would run backwards
    // over s and pile up as the search comes back to s).
    for (int i = 0; i < k; i++)
        if (crossings[i].dist < d && !behind_start(s, crossings[i].x, crossings[i].y, list.tolerance)) last = i;
    double sx = s->x1, sy = s->y1;
    if (last >= 0) {
        const Crossing& e = crossings[last];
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

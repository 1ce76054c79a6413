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

#include "geometry/geometry.h"
#include "regions/regions.h"
#include "run/run.h"
#include "settings/settings.h"

double loop_start_x = 0.0, loop_start_y = 0.0;
int trace_depth = 0;
int trace_steps = 0;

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

// The level stack: blocks of levels made as the path first gets that deep
// and kept for later traces. Enough blocks for the longest path allowed and
// the level that finds it too long.
constexpr int levels_per_block = 64;
constexpr int level_blocks = max_path_segments / levels_per_block + 1;
Level* blocks[level_blocks];

#ifdef HATCH_TEST_SEAMS
// Test seam: block allocations left until one fails (0: none fails).
long level_allocations_until_failure = 0;
#endif

// The level at index i of the stack, or null when its block cannot be had.
Level* level_at(int i) {
    int b = i / levels_per_block;
    if (b >= level_blocks) return nullptr;
    if (!blocks[b]) {
#ifdef HATCH_TEST_SEAMS
        if (level_allocations_until_failure > 0 && --level_allocations_until_failure == 0)
            return nullptr;
#endif
        blocks[b] = static_cast<Level*>(std::malloc(sizeof(Level) * levels_per_block));
        if (!blocks[b]) return nullptr;
    }
    return &blocks[b][i % levels_per_block];
}

// Ends the run: no room for another level of the path.
[[noreturn]] void out_of_working_memory() {
    char message[128];
    std::snprintf(message, sizeof message, "閉領域の辺数が%d本で作業メモリが不足しました。", trace_depth);
    fatal_error(message);
}

// Ends the run: the path has more segments than a loop may have.
[[noreturn]] void path_too_long() {
    char message[128];
    std::snprintf(message, sizeof message, "閉領域の辺数は%d迄です", max_path_segments);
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

// Opens the level for current at index i of the stack: counts it against
// the path limit and reserves its place.
Level* open_level(int i, LDATA* current) {
    Level* level = level_at(i);
    if (!level) out_of_working_memory();
    trace_depth++;
    if (trace_depth > max_path_segments) path_too_long();
    level->current = current;
    level->candidates = nullptr;
    level->chosen = nullptr;
    return level;
}

// Cuts the level's segment at its first crossing and gathers the free
// segments that leave its end point, each turned to start there, in the
// reverse of their order in the list. Returns 0 when a work cell cannot be
// allocated, which makes the level fail.
int gather_candidates(LDATA*& list, Level* level) {
    LDATA* current = level->current;
    if (!cut_at_first_crossing(list, current, level->ex, level->ey)) return 0;
    for (LDATA* n = list; n; n = n->next) {
        arm_interrupt();
        if (n == current || n->mark_hi) continue;
        if (!points_equal(n->x1, level->ex, n->y1, level->ey)) {
            if (!points_equal(n->x2, level->ex, n->y2, level->ey)) continue;
            reverse_segment(n);  // it ends here: turned to leave from here
        }
        if (!push_cell(level->candidates, n)) return 0;
    }
    return 1;
}

// What a level does with its chosen candidate: 0 when it has none left or
// the trace has taken too many (the level fails, its count stays for the
// level above to take back), 1 when the path is closed (current is pushed on
// the loop), go_deeper with entering set when the candidate needs a level.
constexpr int go_deeper = 2;

int take_candidate(Level* level, LDATA*& loop, LDATA*& entering) {
    if (!level->chosen) return 0;
    if (++trace_steps >= max_trace_steps) return 0;
    arm_interrupt();
    LDATA* n = static_cast<LDATA*>(level->chosen->item);
    n->mark_hi = 1;
    if (points_equal(loop_start_x, level->ex, loop_start_y, level->ey)) {
        // Closed: n only leaves the start point, it is not part of the loop.
        n->mark_lo = 0;
        n->mark_hi = 0;
        insert_copy(loop, level->current);
        trace_depth--;
        return 1;
    }
    entering = n;
    return go_deeper;
}

}  // namespace

#ifdef HATCH_TEST_SEAMS
void fail_level_allocation(long nth) {
    for (Level*& block : blocks) {
        std::free(block);
        block = nullptr;
    }
    level_allocations_until_failure = nth;
}
#endif

int trace_loop(LDATA*& list, LDATA* current, int turn, LDATA*& loop) {
    // Each pass of the outer loop opens a level for `entering`; the inner
    // loop ends levels and carries their results up until a level takes a
    // candidate that needs a deeper level. open counts this trace's levels.
    int open = 0;
    LDATA* entering = current;
    for (;;) {
        Level* level = open_level(open, entering);
        open++;
        int result = 0;
        if (gather_candidates(list, level)) {
            level->chosen = choose_next_edge(level->candidates, level->current, turn);
            result = take_candidate(level, loop, entering);
        }
        while (result != go_deeper) {
            // The top level has ended; hand its result to the level above.
            free_cell_list(level->candidates);
            open--;
            if (open == 0) return result;
            level = level_at(open - 1);
            LDATA* n = static_cast<LDATA*>(level->chosen->item);
            if (result == 1) {
                // A left trace leaves no marks; a right trace keeps its loop
                // taken so that later traces pass it by.
                if (turn == turn_left) {
                    n->mark_lo = 0;
                    n->mark_hi = 0;
                } else {
                    n->mark_lo = 1;
                }
                insert_copy(loop, level->current);
                trace_depth--;
            } else {
                n->mark_lo = 0;
                n->mark_hi = 0;
                unlink_cell(level->candidates, level->chosen);
                trace_depth--;  // the count of the level that failed
                level->chosen = choose_next_edge(level->candidates, level->current, turn);
                result = take_candidate(level, loop, entering);
            }
        }
    }
}

int cut_at_first_crossing(LDATA*& list, LDATA* current, double& ex, double& ey) {
    double length = ldata_length(current);
    ex = current->x2;
    ey = current->y2;
    bool cut = false;
    work_cell* hits = nullptr;
    for (LDATA* n = list; n; n = n->next) {
        arm_interrupt();
        if (n == current || n->mark_hi) continue;
        int r = classify_crossing(n, current);
        if (r == 0) continue;
        double x = crossing_x, y = crossing_y;
        if (points_equal(x, current->x1, y, current->y1)) continue;
        double d = distance(current->x1, current->y1, x, y);
        if (d < length) {
            cut = true;
            length = d;
            ex = x;
            ey = y;
        } else if (nearly_equal(length, d)) {
            length = d;
            ex = x;
            ey = y;
        }
        // The end of current on n's inside, or a proper crossing: n is split
        // at the cut if this contact turns out to be the first one.
        if (r == 2 || r == 4) {
            work_cell* hit = push_cell(hits, n);
            if (!hit) {
                free_cell_list(hits);
                return 0;
            }
            hit->dist = d;
        }
    }
    for (work_cell* h = hits; h; h = h->next) {
        if (!nearly_equal(length, h->dist)) continue;
        LDATA* n = static_cast<LDATA*>(h->item);
        LDATA rest = piece_of(n, ex, ey, n->x2, n->y2);
        insert_copy(list, &rest);
        n->x2 = ex;
        n->y2 = ey;
    }
    if (cut) {
        LDATA rest = piece_of(current, ex, ey, current->x2, current->y2);
        insert_copy(list, &rest);
        current->x2 = ex;
        current->y2 = ey;
    }
    free_cell_list(hits);
    return 1;
}

work_cell* choose_next_edge(work_cell* candidates, const LDATA* current, int turn) {
    if (!candidates) return nullptr;
    if (!candidates->next) return candidates;
    // Measure every candidate counter-clockwise from the way back along current.
    double back = direction_angle(current->x1 - current->x2, current->y1 - current->y2);
    set_rotation(back > pi ? 2 * pi - back : -back);
    double best = turn == turn_right ? 2 * pi : 0;
    work_cell* taken = nullptr;
    for (work_cell* c = candidates; c; c = c->next) {
        const LDATA* n = static_cast<const LDATA*>(c->item);
        if (n == current) continue;
        double x1 = n->x1, y1 = n->y1, x2 = n->x2, y2 = n->y2;
        transform_point(x1, y1);
        transform_point(x2, y2);
        double a = direction_angle(x2 - x1, y2 - y1);
        bool sharper = turn == turn_right ? a < best : a > best;
        bool not_back = std::fabs(a) > back_direction_bound && std::fabs(2 * pi - a) > back_direction_bound;
        if (sharper && not_back) {
            best = a;
            taken = c;
        }
    }
    return taken;
}

LDATA* ray_hit(LDATA* list, double px, double py, double& hx, double& hy) {
    // The ray ends at x = 100000 itself, so a point beyond it looks back.
    LDATA ray{};
    ray.x1 = px;
    ray.y1 = py;
    ray.x2 = beyond_drawing;
    ray.y2 = py;
    double best = beyond_drawing;
    LDATA* hit = nullptr;
    for (LDATA* n = list; n; n = n->next) {
        if (n->mark_lo || n->mark_hi) continue;
        if (classify_crossing(&ray, n) == 0) continue;
        double d = distance(px, py, crossing_x, crossing_y);
        if (d < best) {
            best = d;
            hit = n;
            hx = crossing_x;
            hy = crossing_y;
        }
    }
    // Turn the hit segment so that the point lies on its left.
    if (hit && (hit->x1 - px) * (hit->y2 - py) - (hit->y1 - py) * (hit->x2 - px) < 0) reverse_segment(hit);
    return hit;
}

int split_at_start(LDATA*& list, LDATA* s, double hx, double hy) {
    int k = collect_crossings(list, s, 0);
    if (k < 2) return 0;
    double d = distance(s->x1, s->y1, hx, hy);
    int last = -1;
    for (int i = 0; i < k; i++)
        if (crossing_table[i].dist < d) last = i;
    double sx = s->x1, sy = s->y1;
    if (last >= 0) {
        const Crossing& e = crossing_table[last];
        bool at_end = points_equal(e.x, s->x1, e.y, s->y1) || points_equal(e.x, s->x2, e.y, s->y2);
        if (!at_end) {
            sx = e.x;
            sy = e.y;
            LDATA before = piece_of(s, s->x1, s->y1, sx, sy);
            insert_copy(list, &before);
            s->x1 = sx;
            s->y1 = sy;
        }
    }
    loop_start_x = sx;
    loop_start_y = sy;
    return 1;
}

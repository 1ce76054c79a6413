// The region search: turns the prepared segments of line_list into regions.
//
// Point mode traces, for each indicated point, the smallest loop around it
// (left turns, starting from the segment the point sees to its right), then
// gives each region the closed figures inside it as islands. Automatic mode
// traces the outer contour of every figure (right turns, starting from a
// segment with nothing on one side) and discards what lies inside it.
#include "geometry/geometry.h"
#include "regions/regions.h"
#include "run/run.h"
#include "settings/settings.h"

namespace {

// Starts a trace from s, which begins at the loop start point.
int trace_from(LDATA*& list, LDATA* s, int turn, LDATA*& loop) {
    trace_depth = 0;
    trace_steps = 0;
    return trace_loop(list, s, turn, loop);
}

// 1 when no segment of the list other than e, and not on a found loop,
// meets the probe.
int probe_is_clear(const LDATA* list, const LDATA* e, const LDATA* probe) {
    for (const LDATA* o = list; o; o = o->next) {
        if (o == e || o->mark_lo) continue;
        if (classify_junction(o, probe) != 0) return 0;
    }
    return 1;
}

// The region that the point lies in, traced in line_list, or no region.
void region_around(double px, double py, int& number) {
    for (LDATA* t = line_list; t; t = t->next) t->mark_hi = 0;
    for (;;) {
        double hx, hy;
        LDATA* s = ray_hit(line_list, px, py, hx, hy);
        if (!s) return;
        if (split_at_start(line_list, s, hx, hy)) {
            LDATA* loop = nullptr;
            int found = trace_from(line_list, s, turn_left, loop);
            // A loop around a figure that stands between the point and the
            // enclosing boundary does not hold the point; the ray moves on.
            if (found && point_in_loop(loop, px, py) == 1 && point_in_any_loop(region_list, px, py) == -1) {
                add_region(number++, loop);
                return;
            }
            if (loop) free_segment_list(loop);
        }
        // Given up for this point: the next ray hit lies beyond it.
        s->mark_hi = 1;
    }
}

}  // namespace

void search_by_points() {
    int number = 0;
    for (const MDATA* p = point_list; p; p = p->next) region_around(p->x, p->y, number);
}

void mark_region_edges() {
    for (LDATA* t = line_list; t; t = t->next) {
        t->mark_lo = 0;
        t->mark_hi = 0;
        for (const GRP* r = region_list; r; r = r->next) {
            for (const LDATA* e = r->outer; e; e = e->next) {
                if (!segments_coincide(t, e)) continue;
                t->mark_lo = 1;
                t->mark_hi = 1;
                break;
            }
        }
    }
}

void search_islands() {
    for (GRP* r = region_list; r; r = r->next) search_islands_in(r);
}

// Segments on the outer loop of any region are not island material: an area
// indicated by a point of its own is a region, not an island.
void search_islands_in(GRP* region) {
    LDATA* inner = nullptr;
    int count = 0;
    for (const LDATA* t = line_list; t; t = t->next) {
        if (t->mark_lo) continue;
        double mx, my;
        mid_point(t, mx, my);
        if (point_in_loop(region->outer, mx, my) != 1) continue;
        insert_copy(inner, t);
        count++;  // also when the copy was refused for zero length
    }
    if (count < 3) return;
    while (LDATA* e = pick_outer_edge(inner)) {
        arm_interrupt();
        LDATA* loop = nullptr;
        double mx, my;
        mid_point(e, mx, my);
        if (split_at_start(inner, e, mx, my) && trace_from(inner, e, turn_right, loop)) {
            drop_enclosed(loop, inner);
            add_island(region, loop);
        }
        unlink_segment(inner, e);
    }
    free_segment_list(inner);
}

void search_all_regions() {
    int number = 0;
    while (LDATA* e = pick_outer_edge(line_list)) {
        arm_interrupt();
        LDATA* loop = nullptr;
        double mx, my;
        mid_point(e, mx, my);
        if (split_at_start(line_list, e, mx, my) && trace_from(line_list, e, turn_right, loop)) {
            drop_enclosed(loop, line_list);
            add_region(number++, loop);
        }
        // Every pass removes its start segment, so the search ends.
        unlink_segment(line_list, e);
    }
}

LDATA* pick_outer_edge(LDATA*& list) {
    for (LDATA* e = list; e; e = e->next) {
        if (e->mark_lo || e->mark_hi) continue;
        double ex, ey;
        // Without room to note the crossed segments e cannot be cut; it is
        // passed over as a start.
        if (!cut_at_first_crossing(list, e, ex, ey)) continue;
        LDATA probe = side_probe(e);
        if (probe_is_clear(list, e, &probe)) return e;
        reverse_segment(e);
        probe = side_probe(e);
        if (probe_is_clear(list, e, &probe)) return e;
    }
    return nullptr;
}

LDATA side_probe(const LDATA* e) {
    double length = ldata_length(e);
    LDATA probe{};
    mid_point(e, probe.x1, probe.y1);
    probe.x2 = probe.x1 + beyond_drawing * ((e->y2 - e->y1) / length);
    probe.y2 = probe.y1 + beyond_drawing * (-(e->x2 - e->x1) / length);
    return probe;
}

void drop_enclosed(const LDATA* loop, LDATA*& list) {
    LDATA** link = &list;
    while (LDATA* t = *link) {
        double mx, my;
        mid_point(t, mx, my);
        if (!t->mark_lo && point_in_loop(loop, mx, my) == 1) {
            // Unlinking from the link that holds t finds it at once.
            unlink_segment(*link, t);
        } else {
            link = &t->next;
        }
    }
}

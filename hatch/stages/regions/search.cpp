// The region search: turns the prepared segments of line_list into regions.
//
// Point mode traces, for each indicated point, the smallest loop around it
// (left turns, starting from the segment the point sees to its right), then
// gives each region the closed figures inside it as islands. Automatic mode
// traces the outer contour of every figure (right turns, starting from a
// segment with nothing on one side) and discards what lies inside it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"
#include "kernel/point_grid.h"
#include "stages/regions/regions.h"
#include "stages/regions/working_index.h"
#include "base/run.h"

namespace {

// The box of a loop's edge ends grown by margin on every side.
Extent loop_box(const LDATA* loop, double margin) {
    Extent b{loop->x1, loop->y1, loop->x1, loop->y1};
    for (const LDATA* e = loop; e; e = e->next) {
        b.min_x = smaller(b.min_x, smaller(e->x1, e->x2));
        b.min_y = smaller(b.min_y, smaller(e->y1, e->y2));
        b.max_x = larger(b.max_x, larger(e->x1, e->x2));
        b.max_y = larger(b.max_y, larger(e->y1, e->y2));
    }
    return Extent{b.min_x - margin, b.min_y - margin, b.max_x + margin, b.max_y + margin};
}

// A point beyond this distance from a closed loop's box sees the whole loop
// within half a turn, so point_in_loop finds it outside: it lies beyond the
// band in which a point counts as on an edge, and beyond the gap of up to the
// tolerance that a loop traced back to its start may leave.
double outside_margin(double tolerance) { return 2 * larger(on_segment_margin, tolerance); }

// Whether no segment of the list other than e, and not on a found loop,
// meets the probe.
bool probe_is_clear(WorkingList list, const LDATA* e, const LDATA* probe) {
    auto blocks = [&](const LDATA* o) {
        if (o == e || o->mark_lo || !worth_classifying(o, probe, list.tolerance)) return false;
        return classify_junction(o, probe, list.tolerance).kind != JunctionKind::none;
    };
    // Whether any segment blocks the probe does not depend on the order in
    // which they are asked.
    return !probe_meets_any(list, probe, blocks);
}

// The regions found by points so far, from the first to the last, with
// their boxes filed in a grid by their place in that order.
struct FoundRegions {
    std::vector<const GRP*> regions;
    std::vector<Extent> boxes;
    PairGrid grid;
    std::vector<int> near;
};

// Outside when the point lies outside every region found so far, as
// point_in_any_loop says; only regions whose box holds the point are asked,
// newest first as region_list holds them.
LoopSide in_found_region(FoundRegions& found, double px, double py, double tolerance) {
    if (grid_query(found.grid, point_box(px, py, 0), found.near)) {
        for (auto i = found.near.rbegin(); i != found.near.rend(); ++i) {
            if (!box_holds(found.boxes[*i], px, py)) continue;
            LoopSide r = point_in_loop(found.regions[*i]->outer, px, py, tolerance);
            if (r != LoopSide::outside) return r;
        }
        return LoopSide::outside;
    }
    for (size_t i = found.regions.size(); i-- > 0;) {
        if (!box_holds(found.boxes[i], px, py)) continue;
        LoopSide r = point_in_loop(found.regions[i]->outer, px, py, tolerance);
        if (r != LoopSide::outside) return r;
    }
    return LoopSide::outside;
}

// Room beyond twice the list's length for the segments a point may give
// up: pieces cut from the segments its ray hits.
constexpr long long max_given_up_pieces = 64;

// The segments given up for the point before: the only ones a trace leaves
// with a mark on the path of the moment, since a left trace clears the
// marks of every segment it took, closed or not.
struct GivenUp {
    bool all_cleared = false;  // whether every segment's mark has been cleared once
    std::vector<LDATA*> segments;
};

// The region that the point lies in, traced in line_list, or no region.
// Returns whether the point lies in a region: the one found now, or one
// found before (then no second region is added for it).
bool region_around(Drawing& drawing, WorkingList work, double px, double py, double ray_end, int& number,
                   FoundRegions& found, GivenUp& given_up) {
    const bool in_earlier_region = in_found_region(found, px, py, work.tolerance) != LoopSide::outside;
    const long long segments = list_length(work);
    if (!given_up.all_cleared) {
        for (LDATA* t = work.head; t; t = t->next) set_marks(work, t, t->mark_lo, 0);
        given_up.all_cleared = true;
    } else {
        for (LDATA* t : given_up.segments) set_marks(work, t, t->mark_lo, 0);
    }
    given_up.segments.clear();
    // Each segment given up lets the ray pass on to the next one, but a
    // start segment cut where the ray hits it leaves a piece that the ray
    // can hit again at the same place, trace after trace. No ray passes
    // more segments than the list holds and the pieces cut from them, so a
    // point that has given up twice as many has found nothing.
    const long long most_given_up = 2 * segments + max_given_up_pieces;
    for (long long tries = 0; tries <= most_given_up; tries++) {
        double hx, hy;
        LDATA* s = ray_hit(work, px, py, ray_end, hx, hy);
        if (!s) return in_earlier_region;
        Trace trace;
        if (split_at_start(work, s, hx, hy, trace)) {
            LDATA* loop = nullptr;
            bool closed = trace_loop(work, trace, Turn::left, loop);
            // A loop around a figure that stands between the point and the
            // enclosing boundary does not hold the point; the ray moves on.
            if (closed && point_in_loop(loop, px, py, work.tolerance) == LoopSide::inside &&
                in_found_region(found, px, py, work.tolerance) == LoopSide::outside) {
                const GRP* region = add_region(drawing, number++, loop);
                const Extent box = loop_box(loop, outside_margin(work.tolerance));
                grid_insert(found.grid, static_cast<int>(found.boxes.size()), box);
                found.regions.push_back(region);
                found.boxes.push_back(box);
                return true;
            }
            if (loop) free_segment_list(work.pools, loop);
        }
        // Given up for this point: the next ray hit lies beyond it.
        set_marks(work, s, s->mark_lo, 1);
        given_up.segments.push_back(s);
    }
    return in_earlier_region;
}

// Traces the closed loops of the list from the outside in: each pass starts
// at an outer edge, hands the loop traced from it, if any, to take_loop once
// the segments it encloses are dropped, and removes its start segment, so
// the search ends.
template <typename TakeLoop>
void trace_outer_loops(RecordPools& pools, double tolerance, LDATA*& list, TakeLoop take_loop) {
    WorkingIndex index;
    const WorkingList work = working_list(list, pools, tolerance, index);
    if (drop_open_pieces(work)) renew_index(work);
    while (LDATA* e = pick_outer_edge(work)) {
        arm_interrupt();
        LDATA* loop = nullptr;
        double mx, my;
        mid_point(e, mx, my);
        Trace trace;
        // A loop whose every side was shorter than the tolerance leaves no
        // copy: nothing was found.
        if (split_at_start(work, e, mx, my, trace) && trace_loop(work, trace, Turn::right, loop) && loop) {
            // The start segment is removed below in any case; freed here, it
            // would be read again there.
            drop_enclosed(loop, work, e);
            take_loop(loop);
        }
        remove_segment(work, e);
    }
}

// The closed figures among the candidates (segments of line_list, in list
// order) whose mid-point lies inside the region become its islands.
void islands_among(RecordPools& pools, double tolerance, GRP* region, const std::vector<const LDATA*>& candidates) {
    LDATA* inner = nullptr;
    int count = 0;
    for (const LDATA* t : candidates) {
        if (t->mark_lo) continue;
        double mx, my;
        mid_point(t, mx, my);
        if (point_in_loop(region->outer, mx, my, tolerance) != LoopSide::inside) continue;
        insert_copy(pools, inner, t, tolerance);
        count++;  // also when the copy was refused for zero length
    }
    if (count < 3) return;
    trace_outer_loops(pools, tolerance, inner, [&](LDATA* loop) { add_island(pools, region, loop); });
    free_segment_list(pools, inner);
}

}  // namespace

std::vector<int> search_by_points(Drawing& drawing, double tolerance) {
    LDATA*& line_list = drawing.lines;
    int number = 0;
    WorkingIndex index;
    const WorkingList work = working_list(line_list, drawing.pools, tolerance, index);
    FoundRegions found;
    // Region boxes filed in cells of the working index's size (twice the
    // common segment size), laid as its cells are, over the bounds it has
    // worked out: a small figure indicated by a point lies within one cell,
    // as its sides do in the index, and a point asks about one cell.
    grid_reset(found.grid, list_extent(work), index.grid.cell);
    // Room at once for a region a point, a box over a cell or two, rather
    // than growing the grid box by box; no more than the segments, which
    // keeps a drawing of many points and few lines from reserving much.
    size_t points = 0;
    for (const MDATA* p = drawing.points; p; p = p->next) points++;
    const size_t expected_regions = std::min(points, static_cast<size_t>(index.first_count));
    grid_reserve(found.grid, expected_regions, expected_regions, 2 * expected_regions);
    found.regions.reserve(expected_regions);
    found.boxes.reserve(expected_regions);
    GivenUp given_up;
    // The pieces cut from the segments during the search lie within them.
    const double ray_end = ray_end_x(work.head, tolerance);
    // The list holds the points from the last indicated to the first.
    std::vector<int> without_region;
    int place = static_cast<int>(points);
    for (const MDATA* p = drawing.points; p; p = p->next, place--)
        if (!region_around(drawing, work, p->x, p->y, ray_end, number, found, given_up))
            without_region.push_back(place);
    std::reverse(without_region.begin(), without_region.end());
    return without_region;
}

namespace {

void mark_region_edges_indexed(Drawing& drawing, double tolerance) {
    LDATA* const line_list = drawing.lines;
    const GRP* const region_list = drawing.regions;
    // The outer edges filed by their start point: an edge that coincides
    // with t starts within the tolerance of one of t's ends.
    std::vector<const LDATA*> edges;
    std::vector<double> xs, ys;
    for (const GRP* r = region_list; r; r = r->next) {
        for (const LDATA* e = r->outer; e; e = e->next) {
            edges.push_back(e);
            xs.push_back(e->x1);
            ys.push_back(e->y1);
        }
    }
    PointGrid starts = make_point_grid(std::move(xs), std::move(ys));
    // Twice the tolerance, so that no rounding of the box loses a start.
    const double reach = 2 * tolerance;
    std::vector<int> near;
    for (LDATA* t = line_list; t; t = t->next) {
        t->mark_lo = 0;
        t->mark_hi = 0;
        for (int end = 0; end < 2 && !t->mark_lo; end++) {
            double x = end ? t->x2 : t->x1, y = end ? t->y2 : t->y1;
            points_in_box(starts, x - reach, y - reach, x + reach, y + reach, near);
            for (int i : near) {
                if (!segments_coincide(t, edges[i], tolerance)) continue;
                t->mark_lo = 1;
                t->mark_hi = 1;
                break;
            }
        }
    }
}

}  // namespace

void mark_region_edges(Drawing& drawing, double tolerance) {
    with_shortcut([&] { mark_region_edges_indexed(drawing, tolerance); }, [&] {
        for (LDATA* t = drawing.lines; t; t = t->next) {
            t->mark_lo = 0;
            t->mark_hi = 0;
            for (const GRP* r = drawing.regions; r; r = r->next) {
                for (const LDATA* e = r->outer; e; e = e->next) {
                    if (!segments_coincide(t, e, tolerance)) continue;
                    t->mark_lo = 1;
                    t->mark_hi = 1;
                    break;
                }
            }
        }
    });
}

namespace {

void search_islands_indexed(Drawing& drawing, double tolerance) {
    // The mid-points of line_list filed by their place in the list; each
    // region asks only for those in its box, in list order.
    std::vector<const LDATA*> segments;
    std::vector<double> xs, ys;
    for (const LDATA* t = drawing.lines; t; t = t->next) {
        double mx, my;
        mid_point(t, mx, my);
        segments.push_back(t);
        xs.push_back(mx);
        ys.push_back(my);
    }
    PointGrid mids = make_point_grid(std::move(xs), std::move(ys));
    std::vector<int> near;
    std::vector<const LDATA*> inside;
    for (GRP* r = drawing.regions; r; r = r->next) {
        const Extent b = loop_box(r->outer, outside_margin(tolerance));
        points_in_box(mids, b.min_x, b.min_y, b.max_x, b.max_y, near);
        inside.clear();
        for (int i : near) inside.push_back(segments[i]);
        islands_among(drawing.pools, tolerance, r, inside);
    }
}

}  // namespace

void search_islands(Drawing& drawing, double tolerance) {
    with_shortcut([&] { search_islands_indexed(drawing, tolerance); }, [&] {
        for (GRP* r = drawing.regions; r; r = r->next) search_islands_in(drawing, tolerance, r);
    });
}

// Segments on the outer loop of any region are not island material: an area
// indicated by a point of its own is a region, not an island.
void search_islands_in(Drawing& drawing, double tolerance, GRP* region) {
    std::vector<const LDATA*> all;
    for (const LDATA* t = drawing.lines; t; t = t->next) all.push_back(t);
    islands_among(drawing.pools, tolerance, region, all);
}

void search_all_regions(Drawing& drawing, double tolerance) {
    int number = 0;
    trace_outer_loops(drawing.pools, tolerance, drawing.lines,
                      [&](LDATA* loop) { add_region(drawing, number++, loop); });
}

namespace {

// Whether e, a free segment, has nothing on one side: then it is turned so
// that side is on its right.
bool outer_edge(WorkingList list, LDATA* e) {
    double ex, ey;
    // Without room to note the crossed segments e cannot be cut; it is
    // passed over as a start.
    if (!cut_at_first_crossing(list, e, ex, ey)) return false;
    LDATA probe = side_probe(e, list.tolerance);
    if (probe_is_clear(list, e, &probe)) return true;
    reverse_segment(e);
    probe = side_probe(e, list.tolerance);
    return probe_is_clear(list, e, &probe);
}

}  // namespace

LDATA* pick_outer_edge(WorkingList list) {
    return first_free_segment(list, [&](LDATA* e) { return outer_edge(list, e); });
}

LDATA side_probe(const LDATA* e, double tolerance) {
    double length = ldata_length(e, tolerance);
    LDATA probe{};
    mid_point(e, probe.x1, probe.y1);
    const double far = scaled_bound(beyond_drawing, tolerance);
    probe.x2 = probe.x1 + far * ((e->y2 - e->y1) / length);
    probe.y2 = probe.y1 + far * (-(e->x2 - e->x1) / length);
    return probe;
}

namespace {

// A loop's edges with the heights between which the winding count of
// point_in_loop must visit each (winding_pass_reach), so that the inside
// tests of several points ask point_in_loop_near about the edges near each
// point's height alone. Edges beyond: r + 1e-12 (1 + Y) beyond an edge's
// range of heights, Y the larger magnitude of its ends' heights, taken here
// twice over on the 1e-12, which covers the rounding of the sums.
struct LoopHeights {
    const LDATA* loop = nullptr;
    bool made = false;
    bool near_only = false;  // false: every test walks the whole loop
    std::vector<const LDATA*> edges, near;
    std::vector<double> low, high;
    LoopGaps gaps;
};

void make_heights(LoopHeights& h, double tolerance) {
    h.made = true;
    const double reach = winding_pass_reach(h.loop, tolerance);
    if (!std::isfinite(reach)) return;
    h.near_only = true;
    h.gaps = loop_gaps(h.loop, reach);
    for (const LDATA* e = h.loop; e; e = e->next) {
        const double margin = reach + 2e-12 * (1 + larger(std::fabs(e->y1), std::fabs(e->y2)));
        h.edges.push_back(e);
        h.low.push_back(smaller(e->y1, e->y2) - margin);
        h.high.push_back(larger(e->y1, e->y2) + margin);
    }
}

// point_in_loop of the point in h's loop.
LoopSide inside_by_heights(LoopHeights& h, double x, double y, double tolerance) {
    if (!h.made) make_heights(h, tolerance);
    if (!h.near_only) return point_in_loop(h.loop, x, y, tolerance);
    h.near.clear();
    for (size_t i = 0; i < h.edges.size(); i++)
        if (!(y < h.low[i] || y > h.high[i])) h.near.push_back(h.edges[i]);
    return point_in_loop_near(h.loop, h.near.data(), static_cast<int>(h.near.size()), &h.gaps, x, y, tolerance);
}

}  // namespace

void drop_enclosed(const LDATA* loop, WorkingList list, const LDATA* keep) {
    // Only a mid-point within the loop's box can lie inside the loop.
    const Extent box = loop_box(loop, outside_margin(list.tolerance));
    LoopHeights heights;
    heights.loop = loop;
    auto inside = [&](double x, double y) {
        return with_shortcut([&] { return inside_by_heights(heights, x, y, list.tolerance); },
                             [&] { return point_in_loop(loop, x, y, list.tolerance); }) == LoopSide::inside;
    };
    for (LDATA* t : segments_near(list, box)) {
        double mx, my;
        mid_point(t, mx, my);
        if (t != keep && !t->mark_lo && box_holds(box, mx, my) && inside(mx, my)) remove_segment(list, t);
    }
}

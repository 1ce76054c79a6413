// The hatch area shared by every hatch kind: the frame moves of the region
// set, its extent and index, the inside test and the clipping.
#include "stages/output/hatch_area.h"

#include <algorithm>
#include <cmath>

#include "kernel/geometry.h"
#include "stages/regions/near_winding.h"
#include "stages/regions/regions.h"
#include "base/bounds.h"
#include "base/message_texts.h"
#include "base/run.h"

namespace {

// Calls visit on every loop of the area: each region's outer loop and its
// islands, then every text box.
template <typename Visit>
void for_each_loop(const HatchArea& area, Visit visit) {
    for (GRP* r = area.regions; r; r = r->next) {
        visit(r->outer);
        for (IRP* island = r->islands; island; island = island->next) visit(island->loop);
    }
    for (IRP* box = area.text_boxes; box; box = box->next) visit(box->loop);
}

// Calls visit on both end points of every edge of every loop.
template <typename Visit>
void for_each_loop_point(const HatchArea& area, Visit visit) {
    for_each_loop(area, [&](LDATA* loop) {
        for (LDATA* e = loop; e; e = e->next) {
            visit(e->x1, e->y1);
            visit(e->x2, e->y2);
        }
    });
}

// The start of a sweep along one axis: the multiple of step given by
// truncating twice, lowered by whole steps while it still lies above low. The
// double truncation alone can stop up to one unit above low when low - step
// is negative and not whole, which would leave a strip of the extent
// unhatched; on whole-number extents it is already at or below low.
double grid_start(double low, double step) {
    double k = std::trunc(std::trunc(low - step) / step);
    double start = step * k;
    while (start > low) {
        k = k - 1;
        start = step * k;
    }
    return start;
}

// The inside test's verdict from the kinds of loop that hold the point.
bool area_verdict(const HatchArea& area, bool in_outer, bool in_island, bool in_text) {
    if (in_outer && !in_island && !in_text) return true;
    // In all regions mode a text standing outside every region is hatched.
    return !in_outer && !in_island && in_text && area.region_mode == RegionMode::all_regions;
}

// The side of the point from what the loops whose box holds it said: which
// kinds hold it, and whether it lies on the boundary of a region (on_outer)
// or of a text box (on_text) that does not hold it. An island that holds it
// puts it outside whatever else; in points mode a point in no region is
// outside (on the boundary when it lies on a region's), and otherwise the
// verdict stands, outside on the boundary when it lies on one.
AreaSide side_from(const HatchArea& area, bool in_outer, bool in_island, bool in_text, bool on_outer,
                   bool on_text) {
    if (in_island) return AreaSide::outside;
    const bool on_boundary = (on_outer && !in_outer) || (on_text && !in_text);
    if (!in_outer && area.region_mode != RegionMode::all_regions)
        return on_outer ? AreaSide::on_boundary : AreaSide::outside;
    if (area_verdict(area, in_outer, false, in_text)) return AreaSide::inside;
    return on_boundary ? AreaSide::on_boundary : AreaSide::outside;
}

// Whether the point is in the hatch area, judged on the loops listed (ids of
// area.index.loops, ascending) whose box holds it: the list must hold every
// loop whose box holds the point, since no other loop can hold it. Each
// loop is asked in turn (the plain form of the test below).
AreaSide inside_given_loops_in_turn(const HatchArea& area, const std::vector<int>& ids, double x, double y,
                                    const LDATA* const* met, int met_count) {
    bool in_outer = false, in_island = false, in_text = false, on_outer = false, on_text = false;
    for (int id : ids) {
        const IndexedLoop& l = area.index.loops[id];
        if (!box_holds(l.box, x, y)) continue;
        bool& found = l.role == LoopRole::outer ? in_outer : l.role == LoopRole::island ? in_island : in_text;
        if (found) continue;
        const LoopSide side = point_in_indexed_loop(area.index, id, x, y, met, met_count);
        found = side == LoopSide::inside;
        if (side == LoopSide::on && l.role != LoopRole::island)
            (l.role == LoopRole::outer ? on_outer : on_text) = true;
    }
    return side_from(area, in_outer, in_island, in_text, on_outer, on_text);
}

// Regions, and text boxes, whose box holds a point that the test below
// keeps for later; a point held by more boxes of either kind is tested in
// turn.
constexpr int held_loops_most = 16;

// Whether any of the loops of the index listed holds the point: inside when
// one does, else on when the point lies on one's boundary.
LoopSide any_holds(const HatchArea& area, const int* ids, int count, double x, double y, const LDATA* const* met,
                   int met_count) {
    LoopSide found = LoopSide::outside;
    for (int i = 0; i < count; i++) {
        const LoopSide side = point_in_indexed_loop(area.index, ids[i], x, y, met, met_count);
        if (side == LoopSide::inside) return side;
        if (side == LoopSide::on) found = side;
    }
    return found;
}

// The same verdict, with the loops asked only while it is open: a point in
// an island is outside whatever else holds it, so an island is asked as soon
// as it is met; the regions and text boxes whose box holds the point are
// kept, and asked afterwards: a point in no region is outside except for a
// text box in all regions mode, and one in a region inside unless a text box
// holds it. The inside test of a loop only reads, so the loops left unasked
// change nothing. A point that no box holds is outside.
AreaSide inside_given_loops(const HatchArea& area, const std::vector<int>& ids, double x, double y,
                            const LDATA* const* met, int met_count) {
    int outer[held_loops_most], text[held_loops_most];
    int outer_count = 0, text_count = 0;
    for (int id : ids) {
        const IndexedLoop& l = area.index.loops[id];
        if (!box_holds(l.box, x, y)) continue;
        if (l.role == LoopRole::island) {
            if (point_in_indexed_loop(area.index, id, x, y, met, met_count) == LoopSide::inside)
                return AreaSide::outside;
            continue;
        }
        int* held = l.role == LoopRole::outer ? outer : text;
        int& count = l.role == LoopRole::outer ? outer_count : text_count;
        if (count == held_loops_most) return inside_given_loops_in_turn(area, ids, x, y, met, met_count);
        held[count++] = id;
    }
    const LoopSide outer_side = any_holds(area, outer, outer_count, x, y, met, met_count);
    const bool in_outer = outer_side == LoopSide::inside;
    if (!in_outer && area.region_mode != RegionMode::all_regions)
        return side_from(area, false, false, false, outer_side == LoopSide::on, false);
    const LoopSide text_side = any_holds(area, text, text_count, x, y, met, met_count);
    return side_from(area, in_outer, false, text_side == LoopSide::inside, outer_side == LoopSide::on,
                     text_side == LoopSide::on);
}

// Level loops fewer than this are looked at one by one for each point.
constexpr size_t least_walked_loops = 8;

// Starts the walk of the judging points of a level segment along its level
// loops, which come ordered by the left side of their box; the order is kept
// for the next segment with the same loops (the next hatch line, mostly).
void start_level_walk(const HatchArea& area, const std::vector<int>& level) {
    LevelWalk& walk = area.level_walk;
    walk.started = false;
    // A few loops are looked at more cheaply than walked.
    if (level.size() < least_walked_loops) {
        walk.usable = false;
        return;
    }
    if (walk.ordered_from == level && !walk.ordered.empty()) return;
    walk.ordered_from = level;
    walk.ordered = level;
    walk.usable = true;
    for (int id : level) {
        const FiledBox& b = area.index.loops[id].box;
        if (b.min_x != b.min_x || b.max_x != b.max_x) walk.usable = false;
    }
    if (!walk.usable) return;
    std::sort(walk.ordered.begin(), walk.ordered.end(), [&](int a, int b) {
        const float left_a = area.index.loops[a].box.min_x, left_b = area.index.loops[b].box.min_x;
        return left_a < left_b || (!(left_b < left_a) && a < b);
    });
}

// The level loops whose box holds the point (x, the level's height), in no
// particular order: the loops whose box begins at or left of x are taken in,
// and those whose box ends left of x let go. A point left of the one before
// (or NaN) starts the walk again, so that every loop let go ends left of the
// point and every loop not yet taken in begins right of it.
const std::vector<int>& loops_beside(const HatchArea& area, double x) {
    LevelWalk& walk = area.level_walk;
    if (!walk.started || !(x >= walk.x)) {
        walk.entered = 0;
        walk.beside.clear();
        walk.started = true;
    }
    walk.x = x;
    const std::vector<IndexedLoop>& loops = area.index.loops;
    while (walk.entered < walk.ordered.size() && loops[walk.ordered[walk.entered]].box.min_x <= x)
        walk.beside.push_back(walk.ordered[walk.entered++]);
    size_t kept = 0;
    for (int id : walk.beside)
        if (!(loops[id].box.max_x < x)) walk.beside[kept++] = id;
    walk.beside.resize(kept);
    return walk.beside;
}

// Writes the stretch from (xa, ya) to (xb, yb) when its judging point
// (mx, my) lies in the hatch area; the point is not judged on the met edges.
// The loops near a level segment's height, when given, stand in for the
// loops near a judging point at that height: those of them beside it, when
// they are many enough to be walked. Inlined: it is called for every stretch.
[[gnu::always_inline]] inline void write_if_inside(ResultWriter& w, const HatchArea& area, double mx, double my,
                                                   double xa, double ya, double xb, double yb,
                                                   const LDATA* const* met = nullptr, int met_count = 0,
                                                   const std::vector<int>* level_loops = nullptr,
                                                   double level_y = 0) {
    auto side_at = [&](double x, double y) {
        if (level_loops && y == level_y)
            return inside_given_loops(area, area.level_walk.usable ? loops_beside(area, x) : *level_loops, x, y,
                                      met, met_count);
        return side_in_hatch_area(area, x, y, met, met_count);
    };
    // A quarter point as (3 a + b) / 4, its weights whole numbers.
    const AreaSide side = side_beside_boundary(side_at(mx, my), points_equal(xa, xb, ya, yb, area.tolerance),
                                               [&](double along) {
                                                   const double wa = 4 - 4 * along, wb = 4 * along;
                                                   return side_at((wa * xa + wb * xb) / 4, (wa * ya + wb * yb) / 4);
                                               });
    if (side != AreaSide::inside) return;
    write_marker(w);
    write_segment(w, area.frame, xa, ya, xb, yb);
}

// Whether the segment cannot touch the hatch area in all regions mode, so
// that its crossings need not be computed.
bool skip_outside_extent(const Extent& e, const LDATA& segment, double tolerance) {
    return !segment_touches_box(&segment, e.min_x, e.min_y, e.max_x, e.max_y, tolerance);
}

}  // namespace

HatchArea make_hatch_area(RecordPools& pools, double tolerance, GRP* regions, IRP* text_boxes, CDATA* arcs, double x0,
                          double y0, RegionMode region_mode) {
    HatchArea area{};
    area.frame = HatchFrame{x0, y0, 0.0};
    area.region_mode = region_mode;
    area.regions = regions;
    area.text_boxes = text_boxes;
    area.arcs = arcs;
    area.pools = &pools;
    area.tolerance = tolerance;
    area.extent = unbounded_empty_extent();
    return area;
}

void to_hatch_frame(HatchArea& area, double angle) {
    area.frame.angle = angle;
    const double x0 = area.frame.x0, y0 = area.frame.y0;
    const Transform turn = rotation(-angle);
    // The extent grows edge by edge as each is moved, in the order of the
    // loops, so the edges are walked once for both; the index is told how
    // many there are, so that it need not walk them to count.
    area.extent = unbounded_empty_extent();
    LoopCounts counts{0, 0};
    for_each_loop(area, [&](LDATA* loop) {
        if (loop) counts.loops++;
        for (LDATA* e = loop; e; e = e->next) {
            counts.edges++;
            e->x1 = e->x1 - x0;
            e->y1 = e->y1 - y0;
            transform_point(turn, e->x1, e->y1);
            e->x2 = e->x2 - x0;
            e->y2 = e->y2 - y0;
            transform_point(turn, e->x2, e->y2);
            grow_extent_by_segment(e, area.extent);
        }
    });
    for (CDATA* a = area.arcs; a; a = a->next) {
        a->cx = a->cx - x0;
        a->cy = a->cy - y0;
        a->tilt = a->tilt - angle;
        transform_point(turn, a->cx, a->cy);
    }
    area.index = index_boundaries(area.regions, area.text_boxes, area.tolerance, counts);
    // The order of the level loops was made from the boxes of the frame before.
    area.level_walk = LevelWalk{};
}

std::vector<Extent> frame_extents(const HatchArea& area, const double* angles, int count) {
    // The ends of every edge, in the order of the loops; only they move.
    struct Ends {
        double x1, y1, x2, y2;
    };
    std::vector<Ends> edges;
    for_each_loop(area, [&](const LDATA* loop) {
        for (const LDATA* e = loop; e; e = e->next) edges.push_back(Ends{e->x1, e->y1, e->x2, e->y2});
    });
    const double x0 = area.frame.x0, y0 = area.frame.y0;
    std::vector<Extent> extents;
    for (int i = 0; i < count; i++) {
        // In, as to_hatch_frame moves each edge and grows the extent ...
        const Transform in = rotation(-angles[i]);
        Extent extent = unbounded_empty_extent();
        for (Ends& e : edges) {
            e.x1 = e.x1 - x0;
            e.y1 = e.y1 - y0;
            transform_point(in, e.x1, e.y1);
            e.x2 = e.x2 - x0;
            e.y2 = e.y2 - y0;
            transform_point(in, e.x2, e.y2);
            const LDATA moved = make_segment(e.x1, e.y1, e.x2, e.y2);
            grow_extent_by_segment(&moved, extent);
        }
        extents.push_back(extent);
        // ... and out again, as from_hatch_frame moves it back.
        const Transform out = rotation(angles[i]);
        for (Ends& e : edges) {
            transform_point(out, e.x1, e.y1);
            e.x1 = e.x1 + x0;
            e.y1 = e.y1 + y0;
            transform_point(out, e.x2, e.y2);
            e.x2 = e.x2 + x0;
            e.y2 = e.y2 + y0;
        }
    }
    return extents;
}

void from_hatch_frame(HatchArea& area) {
    const double angle = area.frame.angle;
    const double x0 = area.frame.x0, y0 = area.frame.y0;
    const Transform turn = rotation(angle);
    for_each_loop_point(area, [&](double& x, double& y) {
        transform_point(turn, x, y);
        x = x + x0;
        y = y + y0;
    });
    for (CDATA* a = area.arcs; a; a = a->next) {
        transform_point(turn, a->cx, a->cy);
        a->cx = a->cx + x0;
        a->cy = a->cy + y0;
        a->tilt = a->tilt + angle;
    }
}

bool extent_is_empty(const Extent& e) { return e.max_x < e.min_x || e.max_y < e.min_y; }

void require_usable_step(double step, double low, double high) {
    if (!(step > 0) || !std::isfinite(step)) fatal_error(step_too_small);
    if ((high - low) / step > max_steps_across) fatal_error(step_too_small);
    double largest = std::fmax(std::fabs(low), std::fabs(high));
    if (step < largest * least_step_fraction) fatal_error(step_too_small);
}

LDATA first_hatch_line(const Extent& extent, double pitch_x, double pitch_y) {
    LDATA line{};
    line.x1 = grid_start(extent.min_x, pitch_x);
    line.x2 = extent.max_x + pitch_x;
    line.y1 = grid_start(extent.min_y, 2 * pitch_y);
    line.y2 = line.y1;
    return line;
}

void sweep_hatch_lines(ResultWriter& w, const HatchArea& area, LDATA& line, double pitch) {
    int written = 0;
    const bool all_regions = area.region_mode == RegionMode::all_regions;
    std::vector<int>& near = area.index.near_edges;
    LevelSweep sweep;
    while (line.y1 < area.extent.max_y) {
        arm_interrupt();
        // In all regions mode a line that misses the extent box meets nothing.
        // The table is made in place: a line that meets nothing needs none.
        // A line with no edge near it has no crossing whatever the extent
        // test says, so the index is asked first and the extent test (four
        // contact classifications) only for a line that has some. The lines
        // rise one by one, so the sweep keeps the edges near them from line
        // to line. Where the index narrows nothing, every edge is near.
        const bool narrowed = edges_near_level(area.index, sweep, line, near);
        const bool asked = (!narrowed || !near.empty()) &&
                           (!all_regions || !skip_outside_extent(area.extent, line, area.tolerance));
        if (asked) {
            const CrossingTable crossings =
                narrowed ? collect_crossings_among(area.index, &line, near)
                         : collect_all_crossings(area.index.regions, area.index.text_boxes, &line, area.tolerance);
            if (crossings.count > 0) {
                write_family_attributes(w, written % 2);
                written = written + 1;
                write_inside_pieces(w, area, crossings, line);
            }
        }
        line.y1 = line.y1 + pitch;
        line.y2 = line.y2 + pitch;
    }
}

// A stretch between two crossings of a segment crosses no edge inside it, so
// the edges that the segment meets (those with an entry in the crossing
// table) only add their angle when its mid-point is judged: the band of such
// an edge would catch the mid-point of a short stretch that ends at a sharp
// tip, and "on the boundary" counts as outside. An edge joined to a met one
// across a gap, where the segment passes by that joint across both, counts
// as met too, as the two edges of a corner that the segment runs through
// both are. A stretch whose ends nearly
// coincide may be one contact counted twice (at a corner, on an edge that two
// loops share, where the segment starts on an edge): its mid-point is judged
// against every edge.
//
// The stretches of a level segment (every hatch line) are judged at its own
// height, where their mid-points lie unless rounding moved them: the loops
// whose box spans that height are found once for the segment, and each
// mid-point at that height is judged on those of them whose box holds it,
// which are exactly the loops loops_near_point would give it; the walk of
// the mid-points from left to right (loops_beside) finds them without
// looking at every loop of the height for each.
void write_inside_pieces(ResultWriter& w, const HatchArea& area, const CrossingTable& crossings,
                         const LDATA& segment) {
    const Crossing* c = crossing_entries(crossings);
    const int count = crossings.count;
    // Each entry's edge, and the edge joined to it where it was met at a
    // loose joint.
    const LDATA* met_held[2 * crossings_held];
    std::vector<const LDATA*> met_more;
    const LDATA** met = met_held;
    if (count > crossings_held) {
        met_more.resize(2 * static_cast<size_t>(count));
        met = met_more.data();
    }
    int met_count = 0;
    for (int i = 0; i < count; i++) {
        met[met_count++] = c[i].edge;
        if (c[i].joined) met[met_count++] = c[i].joined;
    }
    // The edges not to judge the stretch from a to b on.
    auto met_for = [&](double xa, double ya, double xb, double yb) {
        return points_equal(xa, xb, ya, yb, area.tolerance) ? 0 : met_count;
    };
    const std::vector<int>* level_loops = nullptr;
    const double level_y = segment.y1;
    if (segment.y1 == segment.y2 && loops_near_level(area.index, level_y, area.level_loops)) {
        level_loops = &area.level_loops;
        start_level_walk(area, area.level_loops);
    }
    double mx, my;
    mid_point(segment.x1, segment.y1, c[0].x, c[0].y, mx, my);
    write_if_inside(w, area, mx, my, segment.x1, segment.y1, c[0].exact_x, c[0].exact_y, met,
                    met_for(segment.x1, segment.y1, c[0].x, c[0].y), level_loops, level_y);
    for (int i = 0; i + 1 < count; i++) {
        mid_point(c[i].x, c[i].y, c[i + 1].x, c[i + 1].y, mx, my);
        write_if_inside(w, area, mx, my, c[i].exact_x, c[i].exact_y, c[i + 1].exact_x,
                        c[i + 1].exact_y, met, met_for(c[i].x, c[i].y, c[i + 1].x, c[i + 1].y),
                        level_loops, level_y);
    }
    const Crossing& last = c[count - 1];
    mid_point(last.x, last.y, segment.x2, segment.y2, mx, my);
    write_if_inside(w, area, mx, my, last.exact_x, last.exact_y, segment.x2, segment.y2, met,
                    met_for(last.x, last.y, segment.x2, segment.y2), level_loops, level_y);
}

// The side of the point, judged on the loops whose box holds it: through
// the index, or on every loop in turn where the index narrows nothing.
AreaSide side_in_hatch_area(const HatchArea& area, double x, double y, const LDATA* const* met, int met_count) {
    // Only a loop whose box holds the point can hold it.
    if (loops_near_point(area.index, x, y, area.near_loops))
        return inside_given_loops(area, area.near_loops, x, y, met, met_count);
    bool in_outer = false, in_island = false, in_text = false, on_outer = false, on_text = false;
    auto ask = [&](const LDATA* loop, bool& found, bool* on) {
        const LoopSide side = point_in_loop(loop, x, y, area.tolerance, met, met_count);
        if (side == LoopSide::inside) found = true;
        if (side == LoopSide::on && on) *on = true;
    };
    for (const GRP* r = area.regions; r; r = r->next) {
        if (!in_outer) ask(r->outer, in_outer, &on_outer);
        for (const IRP* island = r->islands; island && !in_island; island = island->next)
            ask(island->loop, in_island, nullptr);
    }
    for (const IRP* box = area.text_boxes; box && !in_text; box = box->next) ask(box->loop, in_text, &on_text);
    return side_from(area, in_outer, in_island, in_text, on_outer, on_text);
}

bool inside_hatch_area(const HatchArea& area, double x, double y, const LDATA* const* met,
                       int met_count) {
    return side_in_hatch_area(area, x, y, met, met_count) == AreaSide::inside;
}

bool overlaps_extent(const Extent& e, const LDATA& s) {
    if (s.x1 < e.min_x && s.x2 < e.min_x) return false;
    if (s.x1 > e.max_x && s.x2 > e.max_x) return false;
    if (s.y1 < e.min_y && s.y2 < e.min_y) return false;
    if (s.y1 > e.max_y && s.y2 > e.max_y) return false;
    return true;
}

void clip_and_write_segment(ResultWriter& w, const HatchArea& area, const LDATA& segment) {
    if (area.region_mode != RegionMode::all_regions || !skip_outside_extent(area.extent, segment, area.tolerance) ||
        overlaps_extent(area.extent, segment)) {
        const CrossingTable crossings = collect_crossings_near(area.index, &segment);
        if (crossings.count > 0) {
            write_inside_pieces(w, area, crossings, segment);
            return;
        }
    }
    // No crossing: the segment lies wholly inside or wholly outside.
    double mx, my;
    mid_point(segment.x1, segment.y1, segment.x2, segment.y2, mx, my);
    write_if_inside(w, area, mx, my, segment.x1, segment.y1, segment.x2, segment.y2);
}

// Hatch generation shared by every hatch kind (frame, extent, inside test,
// clipping), the line hatch of /s1 /s2 /s3, the dispatch to the generator of
// the chosen kind and the reference-angle adjustment.
#include <cmath>
#include <vector>

#include "geometry/geometry.h"
#include "output/figures.h"
#include "output/hatch.h"
#include "output/writer.h"
#include "geometry/pair_index.h"
#include "regions/boundary_index.h"
#include "regions/regions.h"
#include "run/run.h"
#include "settings/settings.h"

Extent hatch_extent = {beyond_drawing, beyond_drawing, -beyond_drawing, -beyond_drawing};

namespace {

// The loops and edges of the region set filed as they lie in the current
// frame; built again with the extent whenever the frame changes.
BoundaryIndex hatch_index;

// Calls visit on every loop of the region set: each region's outer loop and
// its islands, then every text box.
template <typename Visit>
void for_each_loop(Visit visit) {
    for (GRP* r = region_list; r; r = r->next) {
        visit(r->outer);
        for (IRP* island = r->islands; island; island = island->next) visit(island->loop);
    }
    for (IRP* box = text_box_loops; box; box = box->next) visit(box->loop);
}

// Calls visit on both end points of every edge of every loop.
template <typename Visit>
void for_each_loop_point(Visit visit) {
    for_each_loop([&](LDATA* loop) {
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

// Writes the stretch from (xa, ya) to (xb, yb) when its judging point
// (mx, my) lies in the hatch area; the point is not judged on the met edges.
void write_if_inside(TextFile* out, double mx, double my, double xa, double ya, double xb,
                     double yb, const LDATA* const* met = nullptr, int met_count = 0) {
    if (!inside_hatch_area(mx, my, met, met_count)) return;
    write_marker(out);
    write_segment(out, xa, ya, xb, yb);
}

// Raises (or with a negative shift lowers) a hatch line.
void shift_line(LDATA& line, double shift) {
    line.y1 = line.y1 + shift;
    line.y2 = line.y2 + shift;
}

// Whether the segment cannot touch the hatch area in all regions mode, so
// that its crossings need not be computed.
int skip_outside_extent(const LDATA& segment) {
    return !segment_touches_box(&segment, hatch_extent.min_x, hatch_extent.min_y,
                                hatch_extent.max_x, hatch_extent.max_y);
}

}  // namespace

void to_hatch_frame(double angle) {
    const double x0 = hatch_frame.x0, y0 = hatch_frame.y0;
    const Transform turn = rotation(-angle);
    for_each_loop_point([&](double& x, double& y) {
        x = x - x0;
        y = y - y0;
        transform_point(turn, x, y);
    });
    for (CDATA* a = arc_list; a; a = a->next) {
        a->cx = a->cx - x0;
        a->cy = a->cy - y0;
        a->tilt = a->tilt - angle;
        transform_point(turn, a->cx, a->cy);
    }
}

void from_hatch_frame(double angle) {
    const double x0 = hatch_frame.x0, y0 = hatch_frame.y0;
    const Transform turn = rotation(angle);
    for_each_loop_point([&](double& x, double& y) {
        transform_point(turn, x, y);
        x = x + x0;
        y = y + y0;
    });
    for (CDATA* a = arc_list; a; a = a->next) {
        transform_point(turn, a->cx, a->cy);
        a->cx = a->cx + x0;
        a->cy = a->cy + y0;
        a->tilt = a->tilt + angle;
    }
}

void compute_hatch_extent() {
    hatch_extent = Extent{beyond_drawing, beyond_drawing, -beyond_drawing, -beyond_drawing};
    for_each_loop([](LDATA* loop) { grow_extent(loop, hatch_extent); });
    hatch_index = index_boundaries(region_list, text_box_loops, settings.tolerance);
}

LDATA first_hatch_line(double pitch_x, double pitch_y) {
    LDATA line{};
    line.x1 = grid_start(hatch_extent.min_x, pitch_x);
    line.x2 = hatch_extent.max_x + pitch_x;
    line.y1 = grid_start(hatch_extent.min_y, 2 * pitch_y);
    line.y2 = line.y1;
    return line;
}

void sweep_hatch_lines(TextFile* out, LDATA& line, double pitch) {
    int written = 0;
    while (line.y1 < hatch_extent.max_y) {
        arm_interrupt();
        // In all regions mode a line that misses the extent box meets nothing.
        int count = 0;
        if (hatch_frame.regions != RegionMode::all_regions || !skip_outside_extent(line))
            count = collect_crossings_near(hatch_index, &line);
        if (count > 0) {
            write_family_attributes(out, written % 2);
            written = written + 1;
            write_inside_pieces(out, count, line);
        }
        shift_line(line, pitch);
    }
}

// A stretch between two crossings of a segment crosses no edge inside it, so
// the edges that the segment meets (those with an entry in the crossing
// table) only add their angle when its mid-point is judged: the band of such
// an edge would catch the mid-point of a short stretch that ends at a sharp
// tip, and "on the boundary" counts as outside. A stretch whose ends nearly
// coincide may be one contact counted twice (at a corner, on an edge that two
// loops share, where the segment starts on an edge): its mid-point is judged
// against every edge.
void write_inside_pieces(TextFile* out, int count, const LDATA& segment) {
    const Crossing* c = crossing_table;
    const LDATA* met[crossing_table_size];
    for (int i = 0; i < count; i++) met[i] = c[i].edge;
    // The edges not to judge the stretch from a to b on.
    auto met_for = [&](double xa, double ya, double xb, double yb) {
        return points_equal(xa, xb, ya, yb) ? 0 : count;
    };
    double mx, my;
    mid_point(segment.x1, segment.y1, c[0].x, c[0].y, mx, my);
    write_if_inside(out, mx, my, segment.x1, segment.y1, c[0].exact_x, c[0].exact_y, met,
                    met_for(segment.x1, segment.y1, c[0].x, c[0].y));
    for (int i = 0; i + 1 < count; i++) {
        mid_point(c[i].x, c[i].y, c[i + 1].x, c[i + 1].y, mx, my);
        write_if_inside(out, mx, my, c[i].exact_x, c[i].exact_y, c[i + 1].exact_x,
                        c[i + 1].exact_y, met, met_for(c[i].x, c[i].y, c[i + 1].x, c[i + 1].y));
    }
    const Crossing& last = c[count - 1];
    mid_point(last.x, last.y, segment.x2, segment.y2, mx, my);
    write_if_inside(out, mx, my, last.exact_x, last.exact_y, segment.x2, segment.y2, met,
                    met_for(last.x, last.y, segment.x2, segment.y2));
}

int inside_hatch_area(double x, double y, const LDATA* const* met, int met_count) {
    int in_outer = 0, in_island = 0, in_text = 0;
    if (reference_loops) {
        for (const GRP* r = region_list; r; r = r->next) {
            if (!in_outer && point_in_loop(r->outer, x, y, met, met_count) == LoopSide::inside) in_outer = 1;
            for (const IRP* island = r->islands; island && !in_island; island = island->next)
                if (point_in_loop(island->loop, x, y, met, met_count) == LoopSide::inside) in_island = 1;
        }
        for (const IRP* box = text_box_loops; box && !in_text; box = box->next)
            if (point_in_loop(box->loop, x, y, met, met_count) == LoopSide::inside) in_text = 1;
    } else {
        // Only a loop whose box holds the point can hold it.
        static std::vector<int> near;
        loops_near_point(hatch_index, x, y, near);
        for (int id : near) {
            const IndexedLoop& l = hatch_index.loops[id];
            int& found = l.role == LoopRole::outer ? in_outer : l.role == LoopRole::island ? in_island : in_text;
            if (!found && point_in_loop(l.loop, x, y, met, met_count) == LoopSide::inside) found = 1;
        }
    }
    if (in_outer && !in_island && !in_text) return 1;
    // In all regions mode a text standing outside every region is hatched.
    return !in_outer && !in_island && in_text && hatch_frame.regions == RegionMode::all_regions;
}

int overlaps_extent(const LDATA& s) {
    const Extent& e = hatch_extent;
    if (s.x1 < e.min_x && s.x2 < e.min_x) return 0;
    if (s.x1 > e.max_x && s.x2 > e.max_x) return 0;
    if (s.y1 < e.min_y && s.y2 < e.min_y) return 0;
    if (s.y1 > e.max_y && s.y2 > e.max_y) return 0;
    return 1;
}

void clip_and_write_segment(TextFile* out, const LDATA& segment) {
    int count = 0;
    if (hatch_frame.regions != RegionMode::all_regions || !skip_outside_extent(segment) ||
        overlaps_extent(segment))
        count = collect_crossings_near(hatch_index, &segment);
    if (count > 0) {
        write_inside_pieces(out, count, segment);
        return;
    }
    // No crossing: the segment lies wholly inside or wholly outside.
    double mx, my;
    mid_point(segment.x1, segment.y1, segment.x2, segment.y2, mx, my);
    write_if_inside(out, mx, my, segment.x1, segment.y1, segment.x2, segment.y2);
}

void line_hatch(TextFile* out) {
    const double gap = settings.line_gap;
    for (int i = 0; i < settings.angle_count; i++) {
        double angle = settings.hatch_angles[i];
        hatch_frame.angle = angle;
        to_hatch_frame(angle);
        compute_hatch_extent();
        double pitch = settings.hatch_pitches[i];
        const LDATA start = first_hatch_line(pitch, pitch);
        // A sweep of more lines than any drawing needs, or one whose pitch is
        // lost in the size of the coordinates (a text box 1e50 long), would
        // not end: the run ends with the message of the other hatch kinds.
        if (!extent_is_empty()) require_usable_step(pitch, start.y1, hatch_extent.max_y);
        LDATA line = start;
        if (settings.line_count == 2) {
            // Double lines: the upper lines of all pairs, then the lower ones.
            shift_line(line, gap / 2);
            sweep_hatch_lines(out, line, pitch);
            line = start;
            shift_line(line, -(gap / 2));
            sweep_hatch_lines(out, line, pitch);
        } else if (settings.line_count == 3) {
            // Triple lines: the middle lines, then the upper, then the lower.
            sweep_hatch_lines(out, line, pitch);
            line = start;
            shift_line(line, gap);
            sweep_hatch_lines(out, line, pitch);
            line = start;
            shift_line(line, -gap);
            sweep_hatch_lines(out, line, pitch);
        } else {
            sweep_hatch_lines(out, line, pitch);
        }
        from_hatch_frame(angle);
    }
}

void generate_hatch(TextFile* out, RegionMode regions) {
    hatch_frame.regions = regions;
    hatch_frame.x0 = intake.base_point_x;
    hatch_frame.y0 = intake.base_point_y;
    hatch_frame.angle = settings.hatch_angles[0];
    // Outlines are written in drawing coordinates, before anything moves.
    if (settings.outline_enabled) {
        for (const GRP* r = region_list; r; r = r->next) {
            write_region_outline(out, r->number, r->outer);
            for (const IRP* island = r->islands; island; island = island->next)
                write_region_outline(out, r->number, island->loop);
        }
    }
    // Every kind but the line families works in the frame of the first angle
    // and leaves the geometry there.
    if (settings.hatch_kind != HatchKind::lines) to_hatch_frame(settings.hatch_angles[0]);
    compute_hatch_extent();
    switch (settings.hatch_kind) {
    case HatchKind::lines:
        line_hatch(out);
        break;
    case HatchKind::figures:
        if (settings.random_mode)
            scatter_figures(out);
        else if (settings.figure_pitch_from_options == 1)
            grid_figures(out);
        else
            tile_figures(out);
        break;
    case HatchKind::bricks:
        write_family_attributes(out, 0);
        brick_hatch(out);
        break;
    case HatchKind::fans:
        write_family_attributes(out, 0);
        fan_hatch(out);
        break;
    case HatchKind::barbs:
        write_family_attributes(out, 0);
        barb_hatch(out);
        break;
    default:
        break;
    }
}

void apply_reference_angle(double reference) {
    for (double& a : settings.hatch_angles) {
        a = a + reference;
        // A family turned by half a turn is the same family.
        if (pi / 2 < a && a <= pi) a = a - pi;
        if (pi < a && a <= 3 * pi / 2) a = a - pi;
        if (-pi <= a && a < -pi / 2) a = a + pi;
        if (-3 * pi / 2 <= a && a < -pi) a = a + pi;
    }
}

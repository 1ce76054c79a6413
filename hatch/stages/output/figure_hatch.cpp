// Figure hatch: copies of the figure tiled over the hatch area and clipped
// at its boundaries (/s5), placed whole and upright on a grid (/s6), or
// scattered at pseudo-random points (/r).
//
// Every position is in the hatch frame of the first hatch angle; the writer
// turns each written entity back into the drawing.
#include <cmath>
#include <cstdint>

#include "kernel/geometry.h"
#include "stages/output/figures.h"
#include "stages/output/hatch_area.h"
#include "stages/output/writer.h"
#include "stages/regions/regions.h"
#include "base/bounds.h"
#include "base/message_texts.h"
#include "base/run.h"
#include "model/settings.h"

namespace {

// The scatter's generator: a linear congruential sequence modulo 2^32.
constexpr uint32_t random_multiplier = 1103515245u;
constexpr uint32_t random_increment = 12345u;
constexpr int random_max = 32767;

// The side of a part of a figure arc, cut at every boundary: that of its
// middle, judged beside the boundary as a stretch of a line is.
AreaSide side_of_arc_part(const HatchArea& area, const CDATA* part) {
    double x, y;
    arc_mid_point(part, x, y);
    const AreaSide side = side_in_hatch_area(area, x, y);
    if (side != AreaSide::on_boundary) return side;  // the ends are worked out only when needed
    double sx, sy, ex, ey;
    arc_point_along(part, 0, sx, sy);
    arc_point_along(part, 1, ex, ey);
    return side_beside_boundary(side, points_equal(sx, ex, sy, ey, area.tolerance), [&](double along) {
        arc_point_along(part, along, x, y);
        return side_in_hatch_area(area, x, y);
    });
}

// Lines and arcs set layer, line type and colour; the pen stays.
void load_attributes(ResultWriter& w, uint32_t attrs) {
    w.figure.layer = packed_layer(attrs);
    w.figure.line_type = packed_line_type(attrs);
    w.figure.colour = packed_colour(attrs);
}

// Points set layer and pen; line type and colour stay.
void load_point_attributes(ResultWriter& w, uint32_t flags) {
    w.figure.layer = packed_layer(flags);
    w.figure.pen = packed_pen(flags);
}

// What goes before a line or an arc of a copy: its attributes where they
// differ from the last written, then the marker.
void begin_line_or_arc(ResultWriter& w, uint32_t attrs) {
    load_attributes(w, attrs);
    write_figure_attributes(w);
    write_marker(w);
}

// What goes before a point of a copy: its layer and pen, then the marker.
void begin_point(ResultWriter& w, uint32_t flags) {
    load_point_attributes(w, flags);
    write_figure_attributes(w);
    write_marker(w);
}

// The steps of a grid of placements across a (not empty) extent.
void require_grid_steps(const Extent& e, double step_x, double step_y) {
    require_usable_step(step_x, e.min_x, e.max_x);
    require_usable_step(step_y, e.min_y, e.max_y);
}

// More figures than a sweep has steps would lie on each other by the
// thousand: refused like a step too small.
void require_scatter_count(const Settings& settings, const Extent& e) {
    if (!extent_is_empty(e) && settings.random_count > max_steps_across) fatal_error(step_too_small);
}

// Whether the figure has a size to tile by: without line records its extent
// stayed inside out.
bool has_tile_size(const Figure& figure) { return figure.extent.width >= 0 && figure.extent.height >= 0; }

// Places the figure at every point of a grid of the given steps, rows bottom
// to top and left to right, from the lowest grid line at or below the extent
// to one step beyond it on the right and at the top.
void place_on_grid(ResultWriter& w, const HatchArea& area, const Figure& figure, double step_x,
                   double step_y, bool whole) {
    const Extent& e = area.extent;
    if (extent_is_empty(e)) return;
    require_grid_steps(e, step_x, step_y);
    const LDATA start = first_hatch_line(e, step_x, step_y);
    for (double y = start.y1; y < e.max_y + step_y; y = y + step_y) {
        for (double x = start.x1; x < e.max_x + step_x; x = x + step_x) {
            if (whole)
                place_figure_whole(w, area, figure, x, y);
            else
                place_figure_clipped(w, area, figure, x, y);
        }
    }
}

// The seed of the scatter: the sum truncated toward zero to 64 bits, of
// which the low 32 are kept. Sums beyond the 64-bit range are held at its
// ends so that the conversion stays defined.
uint32_t scatter_seed(double sum) {
    const double limit = 9223372036854775808.0;  // 2^63
    int64_t whole;
    if (std::isnan(sum))
        whole = 0;
    else if (sum >= limit)
        whole = INT64_MAX;
    else if (sum <= -limit)
        whole = INT64_MIN;
    else
        whole = static_cast<int64_t>(sum);
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

}  // namespace

int draw_random(ScatterRandom& random) {
    random.state = random.state * random_multiplier + random_increment;
    return static_cast<int>((random.state >> 16) & 0x7fff);
}

void require_figure_steps(const Settings& settings, const Extent& e, const Figure& figure) {
    if (extent_is_empty(e)) return;
    if (settings.random_mode) {
        require_scatter_count(settings, e);
    } else if (settings.figure_pitch_from_options) {
        require_grid_steps(e, settings.line_gap, settings.hatch_pitches[0]);
    } else if (has_tile_size(figure)) {
        require_grid_steps(e, figure.extent.width, figure.extent.height);
    } else {
        fatal_error(figure_without_lines);  // no size to tile by
    }
}

void tile_figures(ResultWriter& w, const HatchArea& area, const Figure& figure) {
    if (!has_tile_size(figure)) return;  // nothing to tile by
    place_on_grid(w, area, figure, figure.extent.width, figure.extent.height, false);
}

void grid_figures(ResultWriter& w, const HatchArea& area, const Figure& figure) {
    place_on_grid(w, area, figure, w.settings->line_gap, w.settings->hatch_pitches[0], true);
}

void scatter_figures(ResultWriter& w, const HatchArea& area, const Figure& figure,
                     ScatterRandom& random) {
    const Extent& e = area.extent;
    const double width = e.max_x - e.min_x;
    const double height = e.max_y - e.min_y;
    const Settings& settings = *w.settings;
    require_scatter_count(settings, e);
    random.state = scatter_seed(e.max_x + e.max_y);
    for (int i = 0; i < settings.random_count; i++) {
        int rx = draw_random(random);
        int ry = draw_random(random);
        double x = rx / static_cast<double>(random_max) * width + e.min_x;
        double y = ry / static_cast<double>(random_max) * height + e.min_y;
        if (settings.figure_pitch_from_options)
            place_figure_whole(w, area, figure, x, y);
        else
            place_figure_clipped(w, area, figure, x, y);
    }
}

void place_figure_clipped(ResultWriter& w, const HatchArea& area, const Figure& figure, double dx,
                          double dy) {
    arm_interrupt();
    for (const ZDATA* z = figure.lines; z; z = z->next) {
        LDATA segment{};
        segment.x1 = z->x1 + dx;
        segment.y1 = z->y1 + dy;
        segment.x2 = z->x2 + dx;
        segment.y2 = z->y2 + dy;
        // The attributes go out before the clipping, even for a line of
        // which nothing lies inside.
        load_attributes(w, z->attrs);
        write_figure_attributes(w);
        clip_and_write_segment(w, area, segment);
    }
    for (const CDATA* a = figure.arcs; a; a = a->next) {
        // A working copy, cut at every boundary into parts that lie wholly
        // inside or wholly outside; each part is judged by its middle.
        CDATA* parts = nullptr;
        CDATA* copy = make_arc_piece(*area.pools, parts, a, a->start, a->end);
        if (!copy) continue;
        copy->cx = copy->cx + dx;
        copy->cy = copy->cy + dy;
        split_arcs_at_loops(*area.pools, area.tolerance, parts, area.regions, area.text_boxes);
        while (parts) {
            CDATA* part = parts;
            parts = part->next;
            if (side_of_arc_part(area, part) == AreaSide::inside) {
                begin_line_or_arc(w, a->attrs);
                write_figure_arc(w, area.frame, a->cx + dx, a->cy + dy, part);
            }
            free_record(*area.pools, part);
        }
    }
    for (const PDATA* p = figure.points; p; p = p->next) {
        double x = p->x + dx;
        double y = p->y + dy;
        if (!inside_hatch_area(area, x, y)) continue;
        begin_point(w, p->flags);
        write_figure_point(w, area.frame, x, y);
    }
}

bool place_figure_whole(ResultWriter& w, const HatchArea& area, const Figure& figure, double dx,
                        double dy) {
    arm_interrupt();
    if (!inside_hatch_area(area, dx, dy)) return false;
    for (const ZDATA* z = figure.lines; z; z = z->next) {
        begin_line_or_arc(w, z->attrs);
        write_segment(w, area.frame, z->x1 + dx, z->y1 + dy, z->x2 + dx, z->y2 + dy);
    }
    for (const CDATA* a = figure.arcs; a; a = a->next) {
        begin_line_or_arc(w, a->attrs);
        write_figure_arc(w, area.frame, a->cx + dx, a->cy + dy, a);
    }
    for (const PDATA* p = figure.points; p; p = p->next) {
        begin_point(w, p->flags);
        write_figure_point(w, area.frame, p->x + dx, p->y + dy);
    }
    return true;
}

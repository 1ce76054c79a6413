// The line hatch of /s1 /s2 /s3, the dispatch to the generator of the chosen
// kind and the reference-angle adjustment.
#include "stages/output/hatch.h"

#include <vector>

#include "stages/output/hatch_area.h"
#include "stages/output/writer.h"
#include "model/settings.h"

namespace {

// Raises (or with a negative shift lowers) a hatch line.
void shift_line(LDATA& line, double shift) {
    line.y1 = line.y1 + shift;
    line.y2 = line.y2 + shift;
}

// A sweep of more lines than any drawing needs, or one whose pitch is lost
// in the size of the coordinates (a text box 1e50 long), would not end: the
// run ends with the message of the other hatch kinds.
void require_family_step(const Extent& extent, double pitch) {
    if (extent_is_empty(extent)) return;
    const LDATA start = first_hatch_line(extent, pitch, pitch);
    require_usable_step(pitch, start.y1, extent.max_y);
}

}  // namespace

void require_usable_steps(const Settings& settings, const HatchArea& area, const Figure& figure) {
    if (settings.hatch_kind == HatchKind::lines) {
        const std::vector<Extent> extents = frame_extents(area, settings.hatch_angles, settings.angle_count);
        for (int i = 0; i < settings.angle_count; i++) require_family_step(extents[i], settings.hatch_pitches[i]);
        return;
    }
    const Extent extent = frame_extents(area, settings.hatch_angles, 1)[0];
    if (settings.hatch_kind == HatchKind::figures)
        require_figure_steps(settings, extent, figure);
    else
        require_pattern_steps(settings, extent);
}

void line_hatch(ResultWriter& w, HatchArea& area) {
    const Settings& settings = *w.settings;
    const double gap = settings.line_gap;
    for (int i = 0; i < settings.angle_count; i++) {
        to_hatch_frame(area, settings.hatch_angles[i]);
        double pitch = settings.hatch_pitches[i];
        const LDATA start = first_hatch_line(area.extent, pitch, pitch);
        require_family_step(area.extent, pitch);
        LDATA line = start;
        if (settings.line_count == 2) {
            // Double lines: the upper lines of all pairs, then the lower ones.
            shift_line(line, gap / 2);
            sweep_hatch_lines(w, area, line, pitch);
            line = start;
            shift_line(line, -(gap / 2));
            sweep_hatch_lines(w, area, line, pitch);
        } else if (settings.line_count == 3) {
            // Triple lines: the middle lines, then the upper, then the lower.
            sweep_hatch_lines(w, area, line, pitch);
            line = start;
            shift_line(line, gap);
            sweep_hatch_lines(w, area, line, pitch);
            line = start;
            shift_line(line, -gap);
            sweep_hatch_lines(w, area, line, pitch);
        } else {
            sweep_hatch_lines(w, area, line, pitch);
        }
        from_hatch_frame(area);
    }
}

long long generate_hatch(ResultWriter& w, RecordPools& pools, GRP* regions, IRP* text_boxes, CDATA* arcs,
                         RegionMode region_mode, const Figure& figure) {
    const long long drawn_before = w.drawn;
    const Settings& settings = *w.settings;
    HatchArea area = make_hatch_area(pools, settings.tolerance, regions, text_boxes, arcs,
                                     w.intake->base_point_x, w.intake->base_point_y, region_mode);
    // Every step is judged before the first record is written: a run refused
    // for a step too small leaves its message and nothing else.
    require_usable_steps(settings, area, figure);
    // Outlines are written in drawing coordinates, before anything moves.
    if (settings.outline_enabled) {
        for (const GRP* r = regions; r; r = r->next) {
            write_region_outline(w, r->number, r->outer);
            for (const IRP* island = r->islands; island; island = island->next)
                write_region_outline(w, r->number, island->loop);
        }
    }
    // Every kind but the line families works in the frame of the first angle
    // and leaves the geometry there.
    if (settings.hatch_kind != HatchKind::lines) to_hatch_frame(area, settings.hatch_angles[0]);
    switch (settings.hatch_kind) {
    case HatchKind::lines:
        line_hatch(w, area);
        break;
    case HatchKind::figures:
        if (settings.random_mode) {
            ScatterRandom random{0};
            scatter_figures(w, area, figure, random);
        } else if (settings.figure_pitch_from_options) {
            grid_figures(w, area, figure);
        } else {
            tile_figures(w, area, figure);
        }
        break;
    case HatchKind::bricks:
        write_family_attributes(w, 0);
        brick_hatch(w, area);
        break;
    case HatchKind::fans:
        write_family_attributes(w, 0);
        fan_hatch(w, area);
        break;
    case HatchKind::barbs:
        write_family_attributes(w, 0);
        barb_hatch(w, area);
        break;
    default:
        break;
    }
    return w.drawn - drawn_before;
}

void apply_reference_angle(Settings& settings, double reference) {
    for (double& a : settings.hatch_angles) {
        a = a + reference;
        // A family turned by half a turn is the same family.
        if (pi / 2 < a && a <= pi) a = a - pi;
        if (pi < a && a <= 3 * pi / 2) a = a - pi;
        if (-pi <= a && a < -pi / 2) a = a + pi;
        if (-3 * pi / 2 <= a && a < -pi) a = a + pi;
    }
}

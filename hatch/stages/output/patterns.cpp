// Pattern hatches: brickwork (/s4), fans (/s7) and barbed slanted lines
// (/s8). Each pattern is laid out once over the extent of the hatch area and
// every line of it is clipped to the area; an interrupt is taken before each
// line.
#include <cmath>

#include "kernel/geometry.h"
#include "stages/output/figures.h"
#include "stages/output/hatch_area.h"
#include "base/run.h"
#include "model/settings.h"

namespace {

// Slant of the long lines of the barbed pattern: 70 degrees.
constexpr double barb_slant_fraction = 7.0 / 18.0;  // of pi
// Spacing of the long lines of the barbed pattern, per unit of extent height.
constexpr double barb_spacing = 0.7;

// Moves a segment right by step.
void move_right(LDATA& segment, double step) {
    segment.x1 = segment.x1 + step;
    segment.x2 = segment.x2 + step;
}

// Clips and writes copies of the segment from left to right, step apart,
// while its first end lies left of the extent's right side.
void write_row(ResultWriter& w, const HatchArea& area, LDATA segment, double step) {
    while (segment.x1 < area.extent.max_x) {
        arm_interrupt();
        clip_and_write_segment(w, area, segment);
        move_right(segment, step);
    }
}

// The steps of each pattern over a (not empty) extent: each loop of the
// pattern below steps by them across it.
void require_brick_steps(const Settings& settings, const Extent& e) {
    require_usable_step(settings.brick_length, e.min_x, e.max_x);
    require_usable_step(settings.brick_height, e.min_y, e.max_y);
}

void require_fan_steps(const Settings& settings, const Extent& e) {
    const double h = e.max_y - e.min_y;
    require_usable_step(h, e.min_x, e.max_x);                           // each block starts h further right
    require_usable_step(h / settings.division_count, e.min_y, e.max_y);  // the segments of a block
}

void require_barb_steps(const Extent& e) {
    require_usable_step(barb_spacing * (e.max_y - e.min_y), e.min_x, e.max_x);
}

}  // namespace

void require_pattern_steps(const Settings& settings, const Extent& e) {
    if (extent_is_empty(e)) return;
    switch (settings.hatch_kind) {
    case HatchKind::bricks: require_brick_steps(settings, e); break;
    case HatchKind::fans:
        if (settings.division_count >= 1) require_fan_steps(settings, e);
        break;
    case HatchKind::barbs: require_barb_steps(e); break;
    default: break;
    }
}

void brick_hatch(ResultWriter& w, const HatchArea& area) {
    const Extent& e = area.extent;
    const double length = w.settings->brick_length;
    const double height = w.settings->brick_height;
    if (extent_is_empty(e)) return;
    require_brick_steps(*w.settings, e);

    // Courses: horizontal lines every course height.
    const LDATA start = first_hatch_line(e, length, height);
    LDATA course = start;
    sweep_hatch_lines(w, area, course, height);

    // Joints: the courses that start on an even multiple of the height get
    // them at multiples of the length, the others half a brick along.
    for (int k = 0; k < 2; k++) {
        LDATA joint{};
        joint.y1 = start.y1 + k * height;
        joint.y2 = joint.y1 + height;
        while (joint.y1 < e.max_y + height) {
            joint.x1 = start.x1 + k * length / 2;
            joint.x2 = joint.x1;
            while (joint.x1 < e.max_x + length) {
                arm_interrupt();
                clip_and_write_segment(w, area, joint);
                move_right(joint, length);
            }
            joint.y1 = joint.y1 + 2 * height;
            joint.y2 = joint.y2 + 2 * height;
        }
    }
}

void fan_hatch(ResultWriter& w, const HatchArea& area) {
    const Extent& e = area.extent;
    const int n = w.settings->division_count;
    if (n < 1) return;  // the settings check refuses it before any work
    if (extent_is_empty(e)) return;
    require_fan_steps(*w.settings, e);
    const double h = e.max_y - e.min_y;
    const double d = h / n;

    // Block b runs from P on the top (even b) or the bottom line (odd b) to Q
    // on a 45 degree zigzag; P moves twice as fast as Q, so the segments of a
    // block envelop a curved band. The end points are advanced step by step.
    LDATA block = make_segment(e.min_x - h, e.max_y, e.min_x, e.min_y);
    double sign = 1;
    while (block.x1 < e.max_x) {
        LDATA segment = block;
        for (int k = 0; k < n; k++) {
            arm_interrupt();
            clip_and_write_segment(w, area, segment);
            segment.x1 = segment.x1 + 2 * d;
            segment.x2 = segment.x2 + d;
            segment.y2 = segment.y2 + sign * d;
        }
        // The next block starts where this one's first segment ended and
        // runs back, its far end two heights on.
        block = make_segment(block.x2, block.y2, block.x1 + 2 * h, block.y1);
        sign = -sign;
    }
}

void barb_hatch(ResultWriter& w, const HatchArea& area) {
    const Extent& e = area.extent;
    if (extent_is_empty(e)) return;
    const double h = e.max_y - e.min_y;
    const double s = barb_spacing * h;
    const double run = h / std::tan(barb_slant_fraction * pi);  // run of a line of height h
    require_barb_steps(e);
    const double left = e.min_x - s;

    // Long lines from the bottom to the top of the extent.
    write_row(w, area, make_segment(left, e.min_y, left + run, e.max_y), s);
    // Upper barbs: from three quarters up a long line, up and left to the top.
    write_row(w, area, make_segment(left + 3 * run / 4, e.max_y - h / 4, left + run / 2, e.max_y), s);
    // Lower barbs: from a quarter up a long line, down and right to the bottom.
    write_row(w, area, make_segment(left + run / 4, e.min_y + h / 4, left + run / 2, e.min_y), s);
}

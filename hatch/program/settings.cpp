// Settings record: defaults, the check of the sizes before any work, the
// conversion of the angles, and the completions made after intake.
#include "model/settings.h"
#include "program/options.h"

#include <cmath>
#include <cstring>

#include "kernel/geometry.h"
#include "base/message_texts.h"
#include "base/run.h"

namespace {


// A step of a placement or sweep loop after prepare_angles: /v measures the
// pitches of the families along the axis and takes their absolute value.
double pitch_step(const Settings& settings, int i) {
    double p = settings.hatch_pitches[i];
    return settings.pitch_along_axis && i < settings.angle_count ? std::fabs(p) : p;
}

// Whether the pitch of family i is a step of the chosen hatch kind's loops.
bool pitch_is_step(const Settings& settings, int i) {
    if (settings.hatch_kind == HatchKind::lines) return i < settings.angle_count;
    return settings.hatch_kind == HatchKind::figures && settings.figure_pitch_from_options && !settings.random_mode && i == 0;
}

// Whether every value that the chosen hatch kind adds again and again to a
// running coordinate or count is positive; a step of zero or below would
// never reach the far side of the drawing. NaN is not positive.
bool steps_are_positive(const Settings& settings) {
    switch (settings.hatch_kind) {
    case HatchKind::lines:  // parallel lines: the pitch of each family drawn
        for (int i = 0; i < settings.angle_count; ++i)
            if (!(pitch_step(settings, i) > 0)) return false;
        return true;
    case HatchKind::bricks:  // brickwork: joints every brick length, courses every height
        return settings.brick_length > 0 && settings.brick_height > 0;
    case HatchKind::figures:  // figures on a grid of /w by the first pitch (not tiled or scattered)
        if (!settings.figure_pitch_from_options || settings.random_mode) return true;
        return settings.line_gap > 0 && pitch_step(settings, 0) > 0;
    case HatchKind::fans:  // fans: segments per block
        return settings.division_count >= 1;
    default:  // barbs are laid out from the extent alone
        return true;
    }
}

}  // namespace

Settings default_settings() {
    Settings s;
    std::memset(&s, 0, sizeof s);
    s.hatch_kind = HatchKind::lines;
    s.line_count = 1;
    s.figure_pitch_from_options = false;
    s.angle_count = 1;
    for (int i = 0; i < 4; ++i) {
        s.hatch_angles[i] = 0.0;
        s.hatch_pitches[i] = 100.0;
    }
    s.pitch_count = 1;
    s.pitch_along_axis = false;
    s.line_gap = 50.0;
    s.brick_length = 200.0;
    s.brick_height = 100.0;
    s.division_count = 5;
    s.figure_scale = 1.0;
    s.random_mode = false;
    s.random_count = 50;
    s.z_record = 0;
    s.outline_enabled = false;
    s.outline_layer_group = 0;
    s.break_check = false;
    s.break_beep = true;
    s.scale_by_layer_group = false;
    s.offset_mode = false;
    s.offset_distance = 100.0;
    s.output_attrs_given = false;
    for (auto& triple : s.output_attrs)
        for (int& value : triple) value = -1;
    s.filter_layer = -1;
    s.filter_line_type = -1;
    s.filter_colour = -1;
    s.filter_mask = 0;
    s.base_shift_x = 0.0;
    s.base_shift_y = 0.0;
    s.figure_file_name[0] = '\0';
    s.second_input_name[0] = '\0';
    s.command_file_name[0] = '\0';
    s.command_file_seen = false;
    s.tolerance = initial_tolerance;
    s.region_mode = RegionMode::all_regions;
    s.reference_line_given = false;
    s.reference_angle = 0.0;
    return s;
}

double drawing_tolerance(double header_scale) { return initial_tolerance / (100 / header_scale); }

void check_settings(const Settings& settings) {
    // Steps that would make a loop of the hatch generation run without end.
    if (!steps_are_positive(settings)) fatal_error(bad_parameter);
}

void check_sizes(const Settings& settings, double tolerance, double size_factor) {
    // Sizes within the tolerance of zero, whatever the hatch kind, judged as
    // they will be used (times the layer-group scale with /b) against the
    // drawing they are used on, so that a pitch of 0.4 is refused on a
    // drawing at the scale 100 and taken at the scale 1. A size that the
    // chosen kind does not draw with (the default line gap of a single line
    // hatch, the bricks of a line hatch) is held to no more than the
    // tolerance at the scale 100, so that its default is never refused on a
    // drawing at a large scale.
    const double unused_bound = std::fmin(tolerance, initial_tolerance);
    auto vanishes = [&](double size, bool used) {
        return within(size * size_factor, 0, used ? tolerance : unused_bound);
    };
    // The break check draws no hatch at all.
    const bool hatched = !settings.break_check;
    const bool lines = hatched && settings.hatch_kind == HatchKind::lines;
    const bool grid = hatched && settings.hatch_kind == HatchKind::figures && settings.figure_pitch_from_options &&
                      !settings.random_mode;
    const bool bricks = hatched && settings.hatch_kind == HatchKind::bricks;
    for (int i = 0; i < settings.angle_count; ++i)
        if (vanishes(settings.hatch_pitches[i], hatched && pitch_is_step(settings, i))) fatal_error(bad_parameter);
    if (vanishes(settings.line_gap, (lines && settings.line_count >= 2) || grid) ||
        vanishes(settings.brick_length, bricks) || vanishes(settings.brick_height, bricks))
        fatal_error(bad_parameter);
}

void prepare_angles(Settings& settings, double tolerance, double size_factor) {
    for (int i = 0; i < settings.angle_count; ++i) {
        double& a = settings.hatch_angles[i];
        a = degrees_to_radians(a);
        if (settings.pitch_along_axis) {
            double& p = settings.hatch_pitches[i];
            if (std::fabs(a) < pi / 4)
                p = std::fabs(std::cos(a) * p);
            else
                p = std::fabs(std::sin(a) * p);
            // Along the axis, a family near 180 or 360 degrees takes the sine
            // of its angle and its pitch all but vanishes: the sweep would
            // never reach the far side, so such a step is refused too.
            if (pitch_is_step(settings, i) && within(p * size_factor, 0, tolerance)) fatal_error(bad_parameter);
        }
    }
}

void apply_layer_group_scale(Settings& settings, double scale) {
    for (double& p : settings.hatch_pitches) p = p * scale;
    settings.line_gap = settings.line_gap * scale;
    settings.offset_distance = settings.offset_distance * scale;
    settings.brick_length = settings.brick_length * scale;
    settings.brick_height = settings.brick_height * scale;
}

void resolve_output_attrs(Settings& settings, int header_layer, int header_line_type, int header_colour) {
    for (auto& triple : settings.output_attrs) {
        if (triple[0] == -1) triple[0] = header_layer;
        if (triple[1] == -1) triple[1] = header_line_type;
        if (triple[2] == -1) triple[2] = header_colour;
    }
}

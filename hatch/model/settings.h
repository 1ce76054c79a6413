// Settings: the one record of all choices of a run and its defaults. The
// option words that set it and the checks of its values are the program's
// (program/options.h).
#pragma once

#include "base/bounds.h"

// The log of the settings of the last run, read back by /i.
constexpr const char* log_file_name = "hatchlog.txt";

// The hatch kinds of /s (and /r, which scatters figures).
enum class HatchKind {
    lines,    // /s1 /s2 /s3: parallel line families
    bricks,   // /s4
    figures,  // /s5 /s6, and /r
    fans,     // /s7
    barbs,    // /s8
};

// How the regions are found.
enum class RegionMode {
    by_points = 1,    // around the indicated points, with their islands
    all_regions = 2,  // every closed figure; texts outside all of them are hatched too
};

struct Settings {
    HatchKind hatch_kind;
    int line_count;                  // lines per pitch step of the line hatch
    bool figure_pitch_from_options;  // figure hatch: grid steps from /w and /p (/s6), upright
                                     // figures; else the figure's own size (/s5)
    int angle_count;                 // 0..4
    double hatch_angles[4];          // degrees; radians after prepare_angles
    int pitch_count;                 // 0..4
    double hatch_pitches[4];
    bool pitch_along_axis;           // /v: pitches measured along the axis
    double line_gap;                 // /w
    double brick_length, brick_height;  // /t
    int division_count;              // /g integer reading
    double figure_scale;             // /g real reading
    bool random_mode;                // /r: figures scattered at random points
    int random_count;
    int z_record;                    // /z
    bool outline_enabled;            // /j: region outlines written
    int outline_layer_group;         // /j: their layer group
    bool break_check;                // /e: only the free segment ends are reported
    bool break_beep;                 // /e: the bell rings when breaks are found (not /e0)
    bool scale_by_layer_group;       // /b
    bool offset_mode;                // /o: the band beside an open chain is hatched
    double offset_distance;
    bool output_attrs_given;         // /h
    int output_attrs[2][3];          // {layer, line type, colour}; -1 = header value
    int filter_layer, filter_line_type, filter_colour;  // /l; -1 = any
    int filter_mask;                 // 4 layer, 2 line type, 1 colour
    double base_shift_x, base_shift_y;  // /k
    char figure_file_name[figure_name_field];
    char second_input_name[second_input_name_field];
    char command_file_name[command_file_name_field];
    bool command_file_seen;
    double tolerance;                // coincidence tolerance of all comparisons
    RegionMode region_mode;          // by_points once an indicated point is read
    bool reference_line_given;
    double reference_angle;          // radians in [0, 2pi)
};

// The coincidence tolerance of a drawing whose header layer group has the
// given scale: 0.005 times the scale (initial_tolerance at the scale 100).
double drawing_tolerance(double header_scale);

// The settings with every field at its default.
Settings default_settings();

// Settings record: defaults, the size check, the angle conversion and the
// completions made after intake.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/settings.h"
#include "program/options.h"
#include "test_support.h"

namespace {

// The message with which a refused setting ends the run.
const std::string refusal_message = "ﾊﾟﾗﾒｰﾀが不正です。\r\n";

const double degree = 3.14159265358979323846 / 180;

TEST(SettingsDefaults, AreTheDocumentedValues) {
    RunContext run;
    const Settings& s = run.settings;
    volatile double one = 1.0;  // atan of the platform's library, not of the compiler
    EXPECT_EQ(pi, 4 * std::atan(one));
    EXPECT_EQ(s.hatch_kind, HatchKind::lines);
    EXPECT_EQ(s.line_count, 1);
    EXPECT_EQ(s.angle_count, 1);
    EXPECT_EQ(s.pitch_count, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.hatch_angles[i], 0.0);
        EXPECT_EQ(s.hatch_pitches[i], 100.0);
    }
    EXPECT_EQ(s.line_gap, 50.0);
    EXPECT_EQ(s.brick_length, 200.0);
    EXPECT_EQ(s.brick_height, 100.0);
    EXPECT_EQ(s.division_count, 5);
    EXPECT_EQ(s.figure_scale, 1.0);
    EXPECT_EQ(s.random_count, 50);
    EXPECT_TRUE(s.break_beep);
    EXPECT_EQ(s.offset_distance, 100.0);
    for (const auto& triple : s.output_attrs)
        for (int v : triple) EXPECT_EQ(v, -1);
    EXPECT_EQ(s.filter_layer, -1);
    EXPECT_EQ(s.filter_line_type, -1);
    EXPECT_EQ(s.filter_colour, -1);
    EXPECT_EQ(s.filter_mask, 0);
    EXPECT_EQ(s.tolerance, 0.5);
    EXPECT_EQ(s.region_mode, RegionMode::all_regions);
    EXPECT_STREQ(s.figure_file_name, "");
    EXPECT_STREQ(s.second_input_name, "");
    EXPECT_FALSE(s.command_file_seen);
}

// --- check_settings and check_sizes (at the scale 100): one row per setting,
// refused or passed ---

struct CheckCase {
    const char* name;
    void (*setup)(Settings&);
    bool refused;
};

const double not_a_number = std::numeric_limits<double>::quiet_NaN();

const CheckCase check_cases[] = {
    // sizes near zero end the run whatever the hatch kind
    {"pitch_0_4", [](Settings& s) { s.hatch_pitches[0] = 0.4; }, true},
    {"pitch_0_5", [](Settings& s) { s.hatch_pitches[0] = 0.5; }, false},
    {"pitch_minus_0_4_barb", [](Settings& s) { s.hatch_kind = HatchKind::barbs; s.hatch_pitches[0] = -0.4; }, true},
    {"third_of_three_pitches_0", [](Settings& s) { s.angle_count = 3; s.hatch_pitches[2] = 0.2; }, true},
    {"fourth_pitch_unused", [](Settings& s) { s.angle_count = 3; s.hatch_pitches[3] = 0; }, false},
    {"no_family_no_pitch", [](Settings& s) { s.angle_count = 0; s.hatch_pitches[0] = 0; }, false},
    {"line_gap_0_3", [](Settings& s) { s.line_gap = 0.3; }, true},
    {"brick_length_0_1_line_hatch", [](Settings& s) { s.brick_length = 0.1; }, true},
    {"brick_height_minus_0_2_fan", [](Settings& s) { s.hatch_kind = HatchKind::fans; s.brick_height = -0.2; }, true},
    // line hatch: the pitch of every family drawn is its sweep step
    {"negative_pitch_line", [](Settings& s) { s.hatch_pitches[0] = -10; }, true},
    {"negative_second_pitch", [](Settings& s) { s.angle_count = 2; s.hatch_pitches[1] = -10; }, true},
    {"negative_pitch_of_no_family", [](Settings& s) { s.hatch_pitches[1] = -10; }, false},
    {"negative_pitch_along_axis", [](Settings& s) { s.pitch_along_axis = true; s.hatch_pitches[0] = -10; }, false},
    {"nan_pitch", [](Settings& s) { s.hatch_pitches[0] = not_a_number; }, true},
    {"negative_gap_double_lines", [](Settings& s) { s.line_count = 2; s.line_gap = -50; }, false},
    // brickwork: both brick sizes are steps, the pitch is not used
    {"negative_brick_length", [](Settings& s) { s.hatch_kind = HatchKind::bricks; s.brick_length = -200; }, true},
    {"negative_brick_height", [](Settings& s) { s.hatch_kind = HatchKind::bricks; s.brick_height = -100; }, true},
    {"negative_pitch_brick", [](Settings& s) { s.hatch_kind = HatchKind::bricks; s.hatch_pitches[0] = -10; }, false},
    {"negative_brick_line_hatch", [](Settings& s) { s.brick_length = -200; }, false},
    // figures on the /s6 grid: line gap across, first pitch up
    {"negative_gap_grid", [](Settings& s) { s.hatch_kind = HatchKind::figures; s.figure_pitch_from_options = true; s.line_gap = -50; }, true},
    {"negative_pitch_grid", [](Settings& s) { s.hatch_kind = HatchKind::figures; s.figure_pitch_from_options = true; s.hatch_pitches[0] = -10; }, true},
    {"negative_pitch_grid_along_axis",
     [](Settings& s) { s.hatch_kind = HatchKind::figures; s.figure_pitch_from_options = true; s.pitch_along_axis = true; s.hatch_pitches[0] = -10; },
     false},
    {"negative_pitch_grid_along_axis_no_angle",  // no family: /v leaves the pitch as it is
     [](Settings& s) {
         s.hatch_kind = HatchKind::figures; s.figure_pitch_from_options = true; s.pitch_along_axis = true; s.angle_count = 0;
         s.hatch_pitches[0] = -10;
     },
     true},
    {"zero_pitch_grid_no_angle",  // not tested for nearness to zero, still a step
     [](Settings& s) { s.hatch_kind = HatchKind::figures; s.figure_pitch_from_options = true; s.angle_count = 0; s.hatch_pitches[0] = 0; },
     true},
    {"negative_gap_scattered",
     [](Settings& s) { s.hatch_kind = HatchKind::figures; s.figure_pitch_from_options = true; s.random_mode = true; s.line_gap = -50; },
     false},
    {"negative_gap_tiled", [](Settings& s) { s.hatch_kind = HatchKind::figures; s.line_gap = -50; }, false},
    // fans: the division count, no pitch
    {"division_count_0", [](Settings& s) { s.hatch_kind = HatchKind::fans; s.division_count = 0; }, true},
    {"division_count_minus_3", [](Settings& s) { s.hatch_kind = HatchKind::fans; s.division_count = -3; }, true},
    {"division_count_1", [](Settings& s) { s.hatch_kind = HatchKind::fans; s.division_count = 1; }, false},
    {"negative_pitch_fan", [](Settings& s) { s.hatch_kind = HatchKind::fans; s.hatch_pitches[0] = -10; }, false},
    {"division_count_0_line_hatch", [](Settings& s) { s.division_count = 0; }, false},
    // barbs: laid out from the extent alone
    {"negative_pitch_barb", [](Settings& s) { s.hatch_kind = HatchKind::barbs; s.hatch_pitches[0] = -10; s.line_gap = -5; }, false},
};

class CheckSettingsRefusal : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckSettingsRefusal, RefusesOrGoesOn) {
    RunContext run;
    GetParam().setup(run.settings);
    auto check = [&] {
        check_settings(run.settings);
        check_sizes(run.settings, initial_tolerance, 1.0);
    };
    if (GetParam().refused)
        EXPECT_EQ(failure_message(run, check), refusal_message);
    else
        EXPECT_NO_THROW(check());
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckSettingsRefusal, ::testing::ValuesIn(check_cases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// The sizes are judged as they are used (times the layer-group scale with
// /b) against the tolerance of the drawing: a fine pitch, gap or brick is
// taken on a drawing at a small scale and refused where it vanishes.
TEST(CheckSizes, FollowTheToleranceOfTheDrawing) {
    struct Row {
        const char* name;
        double scale;        // of the header layer group
        bool by_group;       // /b
        void (*setup)(Settings&);
        bool refused;
    };
    const Row rows[] = {
        {"pitch 0.4 at the scale 100", 100, false, [](Settings& s) { s.hatch_pitches[0] = 0.4; }, true},
        {"pitch 0.4 at the scale 1", 1, false, [](Settings& s) { s.hatch_pitches[0] = 0.4; }, false},
        {"pitch 0.004 at the scale 1", 1, false, [](Settings& s) { s.hatch_pitches[0] = 0.004; }, true},
        {"pitch 0.04 at the scale 0.1", 0.1, false, [](Settings& s) { s.hatch_pitches[0] = 0.04; }, false},
        {"pitch 0.0004 at the scale 0.1", 0.1, false, [](Settings& s) { s.hatch_pitches[0] = 0.0004; }, true},
        {"pitch 4 at the scale 1000", 1000, false, [](Settings& s) { s.hatch_pitches[0] = 4; }, true},
        {"gap 0.3 at the scale 1", 1, false, [](Settings& s) { s.line_gap = 0.3; }, false},
        {"gap 0.003 at the scale 1", 1, false, [](Settings& s) { s.line_gap = 0.003; }, true},
        {"brick height 0.03 at the scale 0.1", 0.1, false, [](Settings& s) { s.brick_height = 0.03; }, false},
        {"brick length -0.0003 at the scale 0.1", 0.1, false, [](Settings& s) { s.brick_length = -0.0003; }, true},
        {"/b: pitch 0.4 becomes 40 at the scale 100", 100, true, [](Settings& s) { s.hatch_pitches[0] = 0.4; }, false},
        {"/b: pitch 0.004 becomes 0.4 at the scale 100", 100, true, [](Settings& s) { s.hatch_pitches[0] = 0.004; }, true},
        // sizes the hatch kind does not use: never held to more than at the scale 100
        {"defaults at the scale 20000", 20000, false, [](Settings& s) { s.hatch_pitches[0] = 1000; }, false},
        {"gap 50 of double lines at the scale 20000", 20000, false,
         [](Settings& s) { s.hatch_pitches[0] = 1000; s.line_count = 2; }, true},
        {"unused brick 0.3 at the scale 1", 1, false, [](Settings& s) { s.brick_length = 0.3; }, false},
        {"break check at the scale 20000: the pitch draws nothing", 20000, false,
         [](Settings& s) { s.break_check = true; }, false},
        {"bricks 200 by 40 at the scale 20000", 20000, false,
         [](Settings& s) { s.hatch_kind = HatchKind::bricks; s.brick_height = 40; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunContext run;
        row.setup(run.settings);
        const double tolerance = drawing_tolerance(row.scale);
        const double factor = row.by_group ? row.scale : 1.0;
        if (row.refused)
            EXPECT_EQ(failure_message(run, [&] { check_sizes(run.settings, tolerance, factor); }), refusal_message);
        else
            EXPECT_NO_THROW(check_sizes(run.settings, tolerance, factor));
    }
}

// --- prepare_angles ---

TEST(PrepareAngles, ConvertsTheFamiliesInUseToRadians) {
    RunContext run;
    run.settings.angle_count = 3;
    double degrees[4] = {30, -45, 400, 90};
    for (int i = 0; i < 4; ++i) run.settings.hatch_angles[i] = degrees[i];
    prepare_angles(run.settings);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(run.settings.hatch_angles[i], degrees[i] * degree, 1e-14) << i;
    EXPECT_EQ(run.settings.hatch_angles[3], 90.0);  // beyond the count: untouched
    for (double p : run.settings.hatch_pitches) EXPECT_EQ(p, 100.0);  // /p: measured across the lines
}

TEST(PrepareAngles, AlongTheAxisTakesTheNearerAxis) {
    struct Row {
        double angle, pitch, expected;
    };
    const Row rows[] = {
        {30, 100, 100 * std::cos(30 * degree)},   // below 45 degrees: across the x axis
        {60, 100, 100 * std::sin(60 * degree)},   // from 45 degrees on: across the y axis
        {45, 100, 100 * std::sin(45 * degree)},
        {-30, 100, 100 * std::cos(30 * degree)},  // the size of the angle counts
        {0, -80, 80},                             // always positive
        {90, 100, 100},
    };
    for (const Row& r : rows) {
        RunContext run;
        run.settings.pitch_along_axis = true;
        run.settings.hatch_angles[0] = r.angle;
        run.settings.hatch_pitches[0] = r.pitch;
        prepare_angles(run.settings);
        EXPECT_NEAR(run.settings.hatch_pitches[0], r.expected, 1e-12) << r.angle;
        EXPECT_EQ(run.settings.hatch_pitches[1], 100.0);  // only the families in use
    }
}

// Along the axis, a family at 180 degrees takes the sine of its angle; its
// pitch all but vanishes and the sweep would never end.
TEST(PrepareAngles, AlongTheAxisAPitchThatVanishesIsRefused) {
    struct Row {
        HatchKind kind;
        double angle;
        bool refused;
    };
    const Row rows[] = {{HatchKind::lines, 180, true},
                        {HatchKind::lines, 360, true},
                        {HatchKind::lines, 170, false},
                        {HatchKind::fans, 180, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.angle);
        RunContext run;
        run.settings.hatch_kind = r.kind;
        run.settings.pitch_along_axis = true;
        run.settings.hatch_angles[0] = r.angle;
        if (r.refused)
            EXPECT_EQ(failure_message(run, [&] { prepare_angles(run.settings); }), refusal_message);
        else
            EXPECT_NO_THROW(prepare_angles(run.settings));
    }
}

// --- completions after intake ---

TEST(ApplyLayerGroupScale, ScalesTheSizesOnly) {
    RunContext run;
    Settings& s = run.settings;
    s.hatch_pitches[0] = 2;
    s.hatch_pitches[3] = 3;
    s.hatch_angles[0] = 30;
    s.figure_scale = 2;
    s.base_shift_x = 7;
    apply_layer_group_scale(run.settings, 50);
    EXPECT_EQ(s.hatch_pitches[0], 100.0);
    EXPECT_EQ(s.hatch_pitches[1], 5000.0);
    EXPECT_EQ(s.hatch_pitches[3], 150.0);
    EXPECT_EQ(s.line_gap, 2500.0);
    EXPECT_EQ(s.offset_distance, 5000.0);
    EXPECT_EQ(s.brick_length, 10000.0);
    EXPECT_EQ(s.brick_height, 5000.0);
    EXPECT_EQ(s.hatch_angles[0], 30.0);
    EXPECT_EQ(s.figure_scale, 2.0);
    EXPECT_EQ(s.base_shift_x, 7.0);
    EXPECT_EQ(s.tolerance, 0.5);  // rescaled by the driver, not here
}

TEST(ResolveOutputAttrs, UnsetValuesTakeTheHeader) {
    RunContext run;
    int given[2][3] = {{-1, 1, 2}, {4, -1, -1}};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i) run.settings.output_attrs[t][i] = given[t][i];
    resolve_output_attrs(run.settings, 3, 5, 6);
    int expected[2][3] = {{3, 1, 2}, {4, 5, 6}};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(run.settings.output_attrs[t][i], expected[t][i]) << t << i;
}

}  // namespace

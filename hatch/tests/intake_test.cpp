// Exchange-file intake: small exchange files (Shift-JIS, CR LF) read into a
// fresh entity store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define process_id _getpid
#else
#include <unistd.h>
#define process_id getpid
#endif

#include "program/exchange.h"
#include "base/textfile.h"
#include "model/settings.h"
#include "model/store.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The scratch folder of this test process.
std::filesystem::path scratch_folder() {
    return std::filesystem::temp_directory_path() / ("hatch_intake_" + std::to_string(process_id()));
}

// Writes the records as a file in the scratch folder, each line ended by
// CR LF as the host writes it; returns its path.

std::string write_exchange_file(const Lines& records, const char* name = "jwc_temp.txt") {
    std::filesystem::path folder = scratch_folder();
    std::filesystem::create_directories(folder);
    std::string path = (folder / name).string();
    FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    for (const std::string& r : records) {
        std::fwrite(r.data(), 1, r.size(), fp);
        std::fwrite("\r\n", 1, 2, fp);
    }
    std::fclose(fp);
    return path;
}

// Reads one file into the store as the driver does (optionally with the
// pre-scan for "cn0" first).
void take_in(RunContext& run, const Lines& records, bool prescan = false, const char* name = "jwc_temp.txt") {
    std::string path = write_exchange_file(records, name);
    TextFile* file = open_text_file(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    if (prescan) prescan_text_type0(file, run.drawing.intake);
    read_entities(file, run.drawing, run.settings);
    text_close(file);
}

std::vector<LDATA*> segments(LDATA* head) {
    std::vector<LDATA*> v;
    for (LDATA* s = head; s; s = s->next) v.push_back(s);
    return v;
}

std::vector<CDATA*> arcs(RunContext& run) {
    std::vector<CDATA*> v;
    for (CDATA* c = run.drawing.arcs; c; c = c->next) v.push_back(c);
    return v;
}

int point_count(RunContext& run) {
    int n = 0;
    for (MDATA* m = run.drawing.points; m; m = m->next) ++n;
    return n;
}

// A line record " 0 0 0 <digits>" padded with blanks in front of the last
// digits to exactly length bytes (line feed not counted).
std::string padded_line(size_t length, const std::string& digits) {
    std::string head = " 0 0 0";
    return head + std::string(length - head.size() - digits.size(), ' ') + digits;
}

class Intake : public ::testing::Test {
protected:
    RunContext run;
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder(), ignored);
    }
};

// --- line records and the record buffer ---

TEST_F(Intake, LongLinesAreSplitAfter249Bytes) {
    struct Row {
        const char* name;
        std::string record;
        std::vector<double> y2;  // end y of the stored lines, newest first
    };
    const Row rows[] = {
        {"248 bytes read whole", padded_line(248, "7"), {7}},
        {"250 bytes: the last byte is a record of its own", padded_line(250, "75"), {7}},
        {"tail after 249 bytes tested as a record", std::string(249, 'x') + " 0 0 0 9", {9}},
        {"tail after 249 bytes is no line record", std::string(248, 'x') + " 0 0 0 9", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_afresh(run);
        take_in(run, {row.record, " 0 0 3 0"});
        std::vector<LDATA*> lines = segments(run.drawing.lines);
        ASSERT_EQ(lines.size(), row.y2.size() + 1);
        EXPECT_EQ(lines[0]->x2, 3.0);  // the following record is read as it stands
        for (size_t i = 0; i < row.y2.size(); ++i) EXPECT_EQ(lines[i + 1]->y2, row.y2[i]);
    }
}

TEST_F(Intake, ListsHoldRecordsNewestFirstWithIdsInFileOrder) {
    take_in(run, {" 0 0 10 0", "ci 5 5 1", " -5 3 7 -2", "ch 0 0 10 0 \"x\"", "ci 1 1 1", " 1 1 1 9"});
    std::vector<LDATA*> lines = segments(run.drawing.lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->y2, 9.0);
    EXPECT_EQ(lines[1]->x1, -5.0);
    EXPECT_EQ(lines[2]->x2, 10.0);
    // Lines and circles count together; text-box sides take no id.
    EXPECT_EQ(lines[0]->id, 4);
    EXPECT_EQ(lines[1]->id, 2);
    EXPECT_EQ(lines[2]->id, 0);
    std::vector<CDATA*> circles = arcs(run);
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0]->id, 3);
    EXPECT_EQ(circles[1]->id, 1);
    ASSERT_NE(run.drawing.text_boxes, nullptr);
    for (LDATA* side : segments(run.drawing.text_boxes)) EXPECT_EQ(side->id, 0);
    // Only stored lines widen the extent; the maximum starts at 0.
    EXPECT_EQ(run.drawing.intake.extent.min_x, -5.0);
    EXPECT_EQ(run.drawing.intake.extent.min_y, -2.0);
    EXPECT_EQ(run.drawing.intake.extent.max_x, 10.0);
    EXPECT_EQ(run.drawing.intake.extent.max_y, 9.0);
}

TEST_F(Intake, ShortLineIsDroppedAndReferenceMarkerWaitsForTheNextStoredLine) {
    for (const char* marker : {"hhp1ln", "hhp2ln"}) {
        SCOPED_TRACE(marker);
        start_afresh(run);
        take_in(run, {"hs 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100", "#", marker,
                 " -5 -5 -5.3 -5.3", " 0 0 0 10", " 0 0 10 0"});
        std::vector<LDATA*> lines = segments(run.drawing.lines);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1]->id, 0);  // the dropped line took no id
        EXPECT_TRUE(run.settings.reference_line_given);
        EXPECT_DOUBLE_EQ(run.settings.reference_angle, pi / 2);
        EXPECT_EQ(run.drawing.intake.extent.min_x, 0.0);  // nor did it widen the extent
        EXPECT_EQ(run.drawing.intake.extent.min_y, 0.0);
    }
}

// Every form in which the host may hand over the picked reference line.
TEST_F(Intake, PickedReferenceLineInEveryForm) {
    struct Case {
        const char* name;
        Lines records;
        bool given;
        double angle;        // radians, when given
        size_t stored_lines;  // line records in the line list afterwards
    };
    const Case cases[] = {
        // the picked line's ends on the record itself: a direction, no boundary
        {"hp1ln with ends", {"hp1ln 0 0 10 10", " 0 0 10 0"}, true, pi / 4, 1},
        {"hp2ln with ends", {"hp2ln 10 0 0 10", " 0 0 10 0"}, true, 3 * pi / 4, 1},
        // without numbers the record marks the next stored line, as hhp1ln does
        {"hp1ln marker", {"hp1ln", " -5 -5 -5.003 -5.003", " 0 0 0 10", " 0 0 10 0"}, true, pi / 2, 2},
        {"hp2ln marker", {"hp2ln", " 0 0 0 10"}, true, pi / 2, 1},
        {"hhp1ln marker", {"hhp1ln", " 0 0 0 10", " 0 0 10 0"}, true, pi / 2, 2},
        // a missing coordinate is 0: the line runs from (0, 5) to (0, 0)
        {"hp1ln with three numbers", {"hp1ln 0 5 0"}, true, 3 * pi / 2, 0},
        // ends that coincide name no direction; neither they nor a later line are taken
        {"hp1ln of no length", {"hp1ln 3 3 3.2 3", " 0 0 0 10"}, false, 0.0, 1},
        // the ends on the record answer a pending marker
        {"marker then ends", {"hhp1ln", "hp1ln 0 0 -10 0", " 0 0 0 10"}, true, pi, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh(run);
        take_in(run, c.records);
        EXPECT_EQ(run.settings.reference_line_given, c.given);
        if (c.given) {
            EXPECT_DOUBLE_EQ(run.settings.reference_angle, c.angle);
        }
        EXPECT_EQ(segments(run.drawing.lines).size(), c.stored_lines);
        EXPECT_EQ(point_count(run), 0);
    }
}

// The ends of a picked line in another layer group are scaled like a line's
// before its length is judged: a pick 0.03 long in a group of scale 1 is
// 1.4 long under a header group of scale 50.
TEST_F(Intake, PickedReferenceLineInAnotherLayerGroup) {
    take_in(run, {"hs 50 1", "lg0", "#", "lg1", "hp1ln 0 0 0.02 0.02"});
    EXPECT_TRUE(run.settings.reference_line_given);
    EXPECT_DOUBLE_EQ(run.settings.reference_angle, pi / 4);
}

// A line or a text box side is dropped when it is shorter than the
// coincidence tolerance of the drawing (0.005 times the header layer group's
// scale), so that a drawing keeps the same segments at every scale: the
// same short line and small text, scaled with the drawing.
TEST_F(Intake, ShortSegmentsAreDroppedAgainstTheToleranceOfTheDrawing) {
    struct Row {
        const char* name;
        double scale;   // of every layer group
        double length;  // of the line and the text's height, in drawing units
        bool kept;
    };
    const Row rows[] = {
        {"scale 100: 0.4 is within the tolerance 0.5", 100, 0.4, false},
        {"scale 100: 0.6 is kept", 100, 0.6, true},
        {"scale 1: 0.004 is within the tolerance 0.005", 1, 0.004, false},
        {"scale 1: 0.006 is kept", 1, 0.006, true},
        {"scale 1: 0.4, dropped at the scale 100, is kept", 1, 0.4, true},
        {"scale 0.1: 0.0004 is within the tolerance 0.0005", 0.1, 0.0004, false},
        {"scale 0.1: 0.0006 is kept", 0.1, 0.0006, true},
        {"scale 1000: 4 is within the tolerance 5", 1000, 4, false},
        {"scale 1000: 6 is kept", 1000, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_afresh(run);
        char scales[300], line[100], heights[100], text[100];
        std::snprintf(scales, sizeof scales, "hs %.17g %.17g", row.scale, row.scale);
        std::snprintf(line, sizeof line, " 5 5 %.17g 5", 5 + row.length);
        // Text height = the type's height times the scale.
        std::snprintf(heights, sizeof heights, "hch %.17g", row.length / row.scale);
        std::snprintf(text, sizeof text, "ch 0 0 %.17g 0 \"a\"", 1000 * row.scale);
        take_in(run, {scales, heights, "#", line, "cn1", text});
        EXPECT_EQ(segments(run.drawing.lines).size(), row.kept ? 1u : 0u);
        EXPECT_EQ(segments(run.drawing.text_boxes).size(), row.kept ? 4u : 2u);  // the upright sides
    }
}

TEST_F(Intake, LayerFilterSkipsOnlyLines) {
    run.settings.filter_layer = 3;
    run.settings.filter_mask = 4;
    take_in(run, {"#", "ly3", "lc5", " 0 0 10 0", "ly4", " 0 0 0 10", "ci 0 0 5", "ch 0 0 10 0 \"a\"",
             "hp3 1 1"});
    std::vector<LDATA*> lines = segments(run.drawing.lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->x2, 10.0);
    EXPECT_EQ(arcs(run).size(), 1u);
    EXPECT_EQ(segments(run.drawing.text_boxes).size(), 2u);
    EXPECT_EQ(point_count(run), 1);
}

// --- attributes and scales ---

TEST_F(Intake, AttributeRecords) {
    take_in(run, {"ly1f", "lc 5", "lt3", "lg a", "pn12", "cn4", "#", "lc7", "ly2", "ci 0 0 1"});
    EXPECT_EQ(run.drawing.intake.header.layer, 31);  // hexadecimal
    EXPECT_EQ(run.drawing.intake.header.colour, 5);
    EXPECT_EQ(run.drawing.intake.header.line_type, 3);
    EXPECT_EQ(run.drawing.intake.header.layer_group, 10);
    EXPECT_EQ(run.drawing.intake.header.pen, 12);
    EXPECT_EQ(run.drawing.intake.header.text_type, 4);
    // After the header only the current attributes change.
    EXPECT_EQ(run.drawing.intake.current.colour, 7);
    EXPECT_EQ(run.drawing.intake.current.layer, 2);
    EXPECT_EQ(run.drawing.intake.current.line_type, 3);
    ASSERT_EQ(arcs(run).size(), 1u);
    EXPECT_EQ(run.drawing.arcs->attrs, 0x732u);  // colour 7, line type 3, layer 2
}

TEST_F(Intake, ArcAttributeWordKeepsFourBitsOfEach) {
    take_in(run, {"ly1f", "lc18", "lt9", "ci 0 0 1"});
    ASSERT_EQ(arcs(run).size(), 1u);
    EXPECT_EQ(run.drawing.arcs->attrs, 0x29fu);
}

TEST_F(Intake, CoordinatesConvertedToTheHeaderLayerGroup) {
    struct Row {
        const char* name;
        Lines records;
        double factor;
    };
    const Row rows[] = {
        {"group of scale 1 under a header of scale 100",
         {"hs 100 1 1 1 1 1 1 1 1 1 1 1 1 1 1 4", "lg0", "#", "lg1"}, 100},
        {"group 1f read as group f", {"hs 100 1 1 1 1 1 1 1 1 1 1 1 1 1 1 4", "lg0", "#", "lg1f"}, 25},
        {"header group 1f", {"hs 100 1 1 1 1 1 1 1 1 1 1 1 1 1 1 4", "lg1f", "#", "lg0"}, 0.04},
        {"same group", {"hs 100 1", "lg0", "#"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_afresh(run);
        Lines records = row.records;
        records.insert(records.end(), {" 10 20 30 40", "ci 10 20 30"});
        take_in(run, records);
        ASSERT_EQ(segments(run.drawing.lines).size(), 1u);
        EXPECT_DOUBLE_EQ(run.drawing.lines->x1, 10 * row.factor);
        EXPECT_DOUBLE_EQ(run.drawing.lines->y2, 40 * row.factor);
        EXPECT_DOUBLE_EQ(run.drawing.intake.extent.max_y, 40 * row.factor);
        ASSERT_EQ(arcs(run).size(), 1u);
        EXPECT_DOUBLE_EQ(run.drawing.arcs->cx, 10 * row.factor);
        EXPECT_DOUBLE_EQ(run.drawing.arcs->r, 30 * row.factor);
        EXPECT_TRUE(run.drawing.intake.scales_given);
    }
}

TEST_F(Intake, UnusableScalesCountAsOne) {
    struct Row {
        const char* name;
        const char* scales;  // nullptr: no "hs" record
        double header_scale;  // scale of the header group 0 as used
        double factor;        // from group 1 to the header group 0
    };
    const Row rows[] = {
        {"no hs record", nullptr, 1, 1},
        {"zero scales", "hs 0 0", 1, 1},
        {"negative header scale", "hs -2 5", 1, 0.2},
        {"nan is no number: reading stops", "hs nan 5", 1, 1},
        {"too large to be a number: reading stops", "hs 1e999 4", 1, 1},
        {"beyond the usable range", "hs 2e6 4", 1, 0.25},
        {"below the usable range", "hs 1e-7 4", 1, 0.25},
        {"missing scales keep 1", "hs 3", 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_afresh(run);
        Lines records;
        if (row.scales) records.push_back(row.scales);
        records.insert(records.end(), {"lg0", "hch 2", "#", "lg1", " 0 0 10 0", "cn1", "ch 0 0 10 0 \"a\""});
        take_in(run, records);
        EXPECT_EQ(run.drawing.intake.scales_given, row.scales != nullptr);
        for (double scale : run.drawing.intake.layer_group_scales) {
            EXPECT_TRUE(std::isfinite(scale) && scale > 0) << scale;
        }
        ASSERT_EQ(segments(run.drawing.lines).size(), 1u);
        EXPECT_DOUBLE_EQ(run.drawing.lines->x2, 10 * row.factor);
        // The text height (2) is scaled by the header scale.
        std::vector<LDATA*> sides = segments(run.drawing.text_boxes);
        ASSERT_EQ(sides.size(), 4u);
        EXPECT_DOUBLE_EQ(sides[2]->y2, 2 * row.header_scale);  // right side
    }
}

TEST_F(Intake, LayerGroupScalesStartAtOne) {
    for (double scale : run.drawing.intake.layer_group_scales) EXPECT_EQ(scale, 1.0);
}

// --- circles and arcs ---

TEST_F(Intake, CircleAndArcRecords) {
    struct Row {
        const char* record;
        double start_deg, end_deg, tilt_deg;
        double start, end;  // radians
    };
    const double d = pi / 180;
    const Row rows[] = {
        {"ci 1 2 3", 0, 360, 0, 0, 2 * pi},
        {"ci 1 2 3 45 45 1 0", 0, 360, 0, 0, 2 * pi},
        {"ci 1 2 3 20 20 0.5 30", 0, 360, 30, 0, 2 * pi},  // full ellipse keeps its tilt
        // Only an end equal to the start makes a whole turn: short arcs stay
        // short, whatever the coordinate tolerance.
        {"ci 1 2 3 10 10.3 1 0", 10, 10.3, 0, 10 * d, 10.3 * d},
        {"ci 1 2 3 30 30.401548 1 0", 30, 30.401548, 0, 30 * d, 30.401548 * d},
        {"ci 1 2 3 10 10.000001 1 0", 10, 10.000001, 0, 10 * d, 10.000001 * d},
        {"ci 1 2 3 10 370 1 0", 10, 370, 0, 10 * d, 370 * d},
        {"ci 1 2 3 10.121152 370.121152 1 33.3", 43.421152, 403.421152, 0, 43.421152 * d, 403.421152 * d},
        {"ci 1 2 3 0 90 1 30", 30, 120, 0, 30 * d, 120 * d},  // circle: tilt folded in
        {"ci 1 2 3 0 90 0.5 30", 0, 90, 30, 0, 90 * d},      // ellipse keeps its tilt
        {"ci 1 2 3 300 30 1 0", 300, 30, 0, -pi / 3, pi / 6},
        {"ci 1 2 3 300 350 1 30", 330, 20, 0, 330 * d - 2 * pi, 20 * d},
        {"ci 1 2 3 -30 -10 1 0", -30, 350, 0, -30 * d, 350 * d},  // end at or below 0
        {"ci 1 2 3 30", 30, 360, 0, 30 * d, 2 * pi},  // end missing: 360
        // An ellipse's angles of more than a turn are brought into one turn.
        {"ci 1 2 3 730 -340 0.5 0", 10, 20, 0, 10 * d, 20 * d},
        {"ci 1 2 3 9e28 20 0.5 0", 256, 20, 0, 256 * d - 2 * pi, 20 * d},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        start_afresh(run);
        take_in(run, {row.record});
        ASSERT_EQ(arcs(run).size(), 1u);
        const CDATA* c = run.drawing.arcs;
        EXPECT_EQ(c->cx, 1.0);
        EXPECT_EQ(c->cy, 2.0);
        EXPECT_EQ(c->r, 3.0);
        EXPECT_NEAR(c->start_deg, row.start_deg, 1e-12);
        EXPECT_NEAR(c->end_deg, row.end_deg, 1e-12);
        EXPECT_EQ(c->tilt_deg, row.tilt_deg);
        EXPECT_NEAR(c->tilt, row.tilt_deg * d, 1e-15);
        EXPECT_NEAR(c->start, row.start, 1e-12);
        EXPECT_NEAR(c->end, row.end, 1e-12);
        EXPECT_LT(c->start, c->end);
        if (row.end_deg == 360 && row.start_deg == 0) {  // a full circle is exactly 0 to 2 pi
            EXPECT_EQ(c->start, 0.0);
            EXPECT_EQ(c->end, 2 * pi);
        }
    }
}

TEST_F(Intake, NumbersBeyondAnyDrawingAreNotTaken) {
    // A field larger than 1e50 reads as no number, so the record lacks it
    // and the fields after it; a line's missing coordinates stay 0.
    take_in(run, {" 0 0 1e300 0", " 0 0 10 1e999", "ci 1e51 0 5", "ci 0 0 -2e50", "hp3 1e300 0",
             " 0 0 1e50 -1e50", "ci 0 0 1e50"});
    std::vector<LDATA*> lines = segments(run.drawing.lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->x2, 1e50);
    EXPECT_EQ(lines[0]->y2, -1e50);
    EXPECT_EQ(lines[1]->x2, 10.0);
    EXPECT_EQ(lines[1]->y2, 0.0);
    ASSERT_EQ(arcs(run).size(), 1u);
    EXPECT_EQ(run.drawing.arcs->r, 1e50);
    ASSERT_EQ(point_count(run), 1);  // missing coordinates of a point are 0 too
    EXPECT_EQ(run.drawing.points->x, 0.0);
    EXPECT_EQ(run.drawing.points->y, 0.0);
}

TEST_F(Intake, CircleWithoutCentreOrRadiusIsIgnored) {
    take_in(run, {"ci", "ci 1 2", "ci 1 2 x", " 0 0 10 0"});
    EXPECT_EQ(run.drawing.arcs, nullptr);
    ASSERT_NE(run.drawing.lines, nullptr);
    EXPECT_EQ(run.drawing.lines->id, 0);  // the ignored records took no id
}

// --- indicated points ---

TEST_F(Intake, PointRecords) {
    struct Row {
        const char* record;
        int points;
        bool first_point;
        double base_x, base_y;
    };
    const Row rows[] = {
        {"hp1 5 6", 0, true, 0, 0},     {"hp2 5 6", 0, false, 6, 8},  // base shifted by /k (1, 2)
        {"hp1", 0, false, 0, 0},        {"hp2", 0, false, 0, 0},      // without the blank: N = 1, 2
        {"hp02 5 6", 0, false, 0, 0},   {"hp100 5 6", 0, false, 0, 0},
        {"hp3 5 6", 1, false, 0, 0},    {"hp99 5 6", 1, false, 0, 0},
        {"hp03 5 6", 1, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        start_afresh(run);
        run.settings.base_shift_x = 1;
        run.settings.base_shift_y = 2;
        take_in(run, {row.record});
        EXPECT_EQ(point_count(run), row.points);
        EXPECT_EQ(run.settings.region_mode, row.points ? RegionMode::by_points : RegionMode::all_regions);
        EXPECT_EQ(run.drawing.intake.first_point_given, row.first_point);
        if (row.first_point) {
            EXPECT_EQ(run.drawing.intake.first_point_x, 5.0);
            EXPECT_EQ(run.drawing.intake.first_point_y, 6.0);
        }
        EXPECT_EQ(run.drawing.intake.base_point_x, row.base_x);
        EXPECT_EQ(run.drawing.intake.base_point_y, row.base_y);
    }
}

TEST_F(Intake, IndicatedPointsAreNotConverted) {
    take_in(run, {"hs 100 1", "lg0", "#", "lg1", "hp3 5 6", "hp4 7 8"});
    ASSERT_EQ(point_count(run), 2);
    EXPECT_EQ(run.drawing.points->x, 7.0);  // newest first
    EXPECT_EQ(run.drawing.points->next->x, 5.0);
    EXPECT_EQ(run.drawing.points->next->y, 6.0);
}

// --- texts ---

TEST_F(Intake, TextCommands) {
    struct Row {
        const char* record;
        bool break_check, break_beep;
        bool outline_enabled;
        int outline_layer_group;
    };
    // The bell starts off, so that a row shows whether the record set it.
    const Row rows[] = {
        {"ch 0 0 10 0 \"/E0\"", true, false, false, 0},
        {"ch 0 0 10 0 \"/e\"", true, true, false, 0},
        {"cv 0 0 10 0 \"/e1\"", true, true, false, 0},
        {"c2 0 0 10 0 \"/jA\"", false, false, true, 10},
        {"ct 0 0 10 0 \"/J3f\"", false, false, true, 0x3f},
        {"ch 0 0 10 0 \"/j\"", false, false, true, 0},  // no number: the group stays
        // The 32 bits the log writes read back as the option word reads them.
        {"ch 0 0 10 0 \"/jffffffff\"", false, false, true, -1},
        {"ch 0 0 10 0 \"/j100000001\"", false, false, true, 1},
        {"ch 0 0 10 0 \"図/e\"", false, false, false, 0},  // a command only at the start
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        start_afresh(run);
        run.settings.break_beep = false;
        take_in(run, {"hch 2", "#", row.record});
        EXPECT_EQ(run.settings.break_check, row.break_check);
        EXPECT_EQ(run.settings.break_beep, row.break_beep);
        EXPECT_EQ(run.settings.outline_enabled, row.outline_enabled);
        EXPECT_EQ(run.settings.outline_layer_group, row.outline_layer_group);
        bool command = row.break_check || row.outline_enabled;
        EXPECT_EQ(run.drawing.text_boxes == nullptr, command);
    }
}

TEST_F(Intake, TextBoxSidesInOrderTurnedByTheTextDirection) {
    take_in(run, {"hch 2", "#", "cn1", "ck 10 20 30 40 \"文字\""});
    std::vector<LDATA*> sides = segments(run.drawing.text_boxes);
    ASSERT_EQ(sides.size(), 4u);
    // Newest first: left, top, right, bottom. Direction (0.6, 0.8), length
    // 50, height 2, so the box's up direction is (-0.8, 0.6).
    struct End {
        double x1, y1, x2, y2;
    };
    const End expected[] = {
        {8.4, 21.2, 10, 20},  // left
        {38.4, 61.2, 8.4, 21.2},  // top
        {40, 60, 38.4, 61.2},  // right
        {10, 20, 40, 60},  // bottom
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(sides[i]->x1, expected[i].x1, 1e-9);
        EXPECT_NEAR(sides[i]->y1, expected[i].y1, 1e-9);
        EXPECT_NEAR(sides[i]->x2, expected[i].x2, 1e-9);
        EXPECT_NEAR(sides[i]->y2, expected[i].y2, 1e-9);
        EXPECT_EQ(sides[i]->id, 0);
        EXPECT_EQ(sides[i]->arc, nullptr);
    }
}

TEST_F(Intake, TextBoxesConvertedAndScaled) {
    // Header group 0 of scale 100, text in group 1 of scale 1: the position
    // and length convert by 100, the height is the type's height x 100.
    take_in(run, {"hs 100 1", "hch 0.5", "lg0", "#", "lg1", "cn1", "ch 1 2 3 0 \"a\""});
    std::vector<LDATA*> sides = segments(run.drawing.text_boxes);
    ASSERT_EQ(sides.size(), 4u);
    const LDATA* bottom = sides[3];
    const LDATA* right = sides[2];
    EXPECT_DOUBLE_EQ(bottom->x1, 100.0);
    EXPECT_DOUBLE_EQ(bottom->y1, 200.0);
    EXPECT_DOUBLE_EQ(bottom->x2, 400.0);
    EXPECT_DOUBLE_EQ(right->y2, 250.0);
}

TEST_F(Intake, WhichTextsMakeWhichSides) {
    struct Row {
        const char* name;
        Lines records;
        size_t sides;
    };
    const Row rows[] = {
        {"box before the header ends has height 0", {"hch 2", "cn1", "ch 0 0 10 0 \"a\"", "#"}, 2},
        {"code 9 makes no box", {"hch 2", "hcc 9", "#", "cn1", "ch 0 0 10 0 \"a\""}, 0},
        {"code 9 of type 0 from cn0", {"cn0 3 2 0.5 9", "#", "ch 0 0 10 0 \"a\""}, 0},
        {"other code makes a box", {"hch 2", "hcc 8", "#", "cn1", "ch 0 0 10 0 \"a\""}, 4},
        {"text without a quote is an empty text", {"hch 2", "#", "cn1", "ch 0 0 10 0"}, 4},
        {"text of zero length", {"hch 2", "#", "cn1", "ch 0 0 0 0 \"\""}, 2},
        {"text type above 10 has no height", {"hch 2 2 2 2 2 2 2 2 2 2", "hcc 9 9 9 9 9 9 9 9 9 9", "#",
                                              "cn11", "ch 0 0 10 0 \"a\""}, 2},
        {"negative text type has no height", {"hch 2", "hcc 9", "#", "cn-1", "ch 0 0 10 0 \"a\""}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_afresh(run);
        take_in(run, row.records);
        EXPECT_EQ(segments(run.drawing.text_boxes).size(), row.sides);
    }
}

TEST_F(Intake, SidesOfEachTextShareOneBoxNumber) {
    // Three texts: a full box, one of height 0 (two sides) and another full
    // box, so that grouping by four would mix them.
    take_in(run, {"hch 2 0", "#", "cn1", "ch 0 0 10 0 \"a\"", "cn2", "ch 0 10 10 0 \"b\"", "cn1",
             "ch 0 20 10 0 \"c\""});
    std::vector<LDATA*> sides = segments(run.drawing.text_boxes);
    ASSERT_EQ(sides.size(), 10u);
    std::vector<int> groups;
    for (LDATA* s : sides) groups.push_back(s->group);
    int c = groups[0], b = groups[4], a = groups[6];
    EXPECT_EQ(groups, (std::vector<int>{c, c, c, c, b, b, a, a, a, a}));
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    // The sides of one box lie on that text only.
    for (int i = 4; i < 6; ++i) EXPECT_EQ(sides[i]->y1, 10.0);
    // Other segments carry no box number.
    take_in(run, {" 0 0 10 0"});
    EXPECT_EQ(run.drawing.lines->group, 0);
}

TEST_F(Intake, PrescanMakesTextType0KnownBeforeTheFirstText) {
    const Lines records = {"#", "ch 0 0 10 0 \"a\"", "cn0 3 2 0.5 0"};
    take_in(run, records, false);
    EXPECT_EQ(segments(run.drawing.text_boxes).size(), 2u);  // height still 0 at the text
    start_afresh(run);
    take_in(run, records, true);
    EXPECT_EQ(segments(run.drawing.text_boxes).size(), 4u);
    EXPECT_EQ(run.drawing.intake.text_heights[0], 2.0);
}

// --- two input files (/m) ---

TEST_F(Intake, SecondFileReadsItsHeaderAnewAndContinuesTheLists) {
    const double angle_before = run.settings.reference_angle;
    take_in(run, {"hs 1 10", "lg1", "lc3", "ly2", "#", "lg0", " 0 0 10 0", "ci 0 0 1", "hhp1ln"}, false, "second.txt");
    take_in(run, {"lg0", "lc5", "#", "lc6", " 0 0 0 -10", " 0 0 10 10"});
    // The header comes from the second file; the scales carried over.
    EXPECT_EQ(run.drawing.intake.header.layer_group, 0);
    EXPECT_EQ(run.drawing.intake.header.colour, 5);
    EXPECT_EQ(run.drawing.intake.header.layer, 2);
    EXPECT_EQ(run.drawing.intake.current.colour, 6);
    std::vector<LDATA*> lines = segments(run.drawing.lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->id, 3);
    EXPECT_EQ(lines[1]->id, 2);
    EXPECT_EQ(lines[2]->id, 0);
    EXPECT_DOUBLE_EQ(lines[2]->x2, 100.0);  // group 0 under the first header group 1
    EXPECT_EQ(lines[1]->y2, -10.0);         // same group in the second file
    // The marker left pending at the end of the first file does not reach
    // into the second.
    EXPECT_TRUE(run.settings.reference_line_given);
    EXPECT_EQ(run.settings.reference_angle, angle_before);
    EXPECT_EQ(run.drawing.intake.extent.min_y, -10.0);
    EXPECT_DOUBLE_EQ(run.drawing.intake.extent.max_x, 100.0);
}

}  // namespace

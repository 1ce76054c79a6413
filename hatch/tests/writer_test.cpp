// Exchange-file writer: number format, attribute cache, back-transformation,
// region outlines, break report and closing group.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <cstdio>
#include <string>
#include <vector>

#include "stages/output/writer.h"
#include "model/settings.h"
#include "model/store.h"
#include "test_support.h"

namespace {

// Runs write on a fresh output file and returns what it wrote, with each
// CR LF read back as LF.
template <typename Write>
std::string written(Write write) {
    const char* name = "writer_test_output.txt";
    TextFile* out = open_text_file(name, "w");
    write(out);
    text_close(out);
    std::string text;
    FILE* fp = std::fopen(name, "rb");
    for (int c; (c = std::getc(fp)) != EOF;) text += static_cast<char>(c);
    std::fclose(fp);
    std::remove(name);
    std::string lf;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
}

class Writer : public ::testing::Test {
protected:
    // The writer record of each output file; its cache persists from one
    // file to the next unless a test resets it.
    ResultWriter w = make_writer(nullptr, run.settings, run.drawing.intake);
    HatchFrame frame{0, 0, 0};

    RunContext run;

    // Runs write with the writer on a fresh output file; returns what it wrote.
    template <typename Write>
    std::string written_by(Write write) {
        return written([&](TextFile* out) {
            w.out = out;
            write();
        });
    }
};

TEST_F(Writer, NumbersHaveAtMostFifteenDigitsAndNoTrailingZeros) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.5, "2.5"},
        {100, "100"},
        {-0.5, "-0.5"},
        {1e-20, "1e-20"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1e+15"},
        {2.0 / 3.0 * 1000, "666.666666666667"},
    };
    for (const Row& row : rows) {
        std::string t = row.text;
        std::string want = " " + t + " " + t + " " + t + " " + t + "\n";
        EXPECT_EQ(written_by([&] { write_segment(w, frame, row.value, row.value, row.value, row.value); }),
                  want)
            << row.text;
    }
}

// The record writer's own number formatting must give printf's "%1.15g"
// exactly: edge values and a seeded sweep over the whole range of doubles.
TEST(NumberFormat, SameTextAsPrintf) {
    std::vector<double> values = {0.0, -0.0, 0.5, 1e15, 1e16, 999999999999999.5, 0.000099999999999999995,
                                  1e-5, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                  0.3, 1.0 / 3.0, 2.675, 1.0000000000000005, 123456.7890123455,
                                  -987654.3210987655, 1e21, 1e22, 4.35, 0.1 + 0.2,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(12345);
    for (int i = 0; i < 300000; i++) {
        uint64_t bits = random();
        double v;
        if (i % 3 == 0) {
            std::memcpy(&v, &bits, sizeof v);  // any double at all
        } else if (i % 3 == 1) {
            // Decimals of 1 to 17 digits at any scale, the exact ones of the
            // shortest forms and those just past them.
            int digits = 1 + static_cast<int>(bits % 17);
            std::string text = (bits >> 5) % 2 ? "-" : "";
            for (int d = 0; d < digits; d++) text += static_cast<char>('0' + (d == 0 ? 1 + random() % 9 : random() % 10));
            text += "e" + std::to_string(static_cast<int>(random() % 640) - 330);
            v = std::strtod(text.c_str(), nullptr);
        } else {
            // Coordinates as drawings have them: a few decimals, rotated.
            v = static_cast<double>(static_cast<int64_t>(bits % 20000001) - 10000000) / 1000.0 *
                std::cos(static_cast<double>(bits >> 40));
        }
        values.push_back(v);
    }
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%1.15g", v);
        char text[64];
        *format_general15(text, v) = '\0';
        ASSERT_STREQ(text, expected) << "bits of the value differ in formatting";
    }
}

// The whole numbers and the forms of 16 and 17 digits that the formatting
// tells without printf's own rounding, with their neighbours: whole numbers
// of every length up to past 1e15, either sign and both zeros; decimals of 16
// digits ending in 5 (a half at the 15th digit in the shortest form, which
// may lie either side of the exact value), and of 16 and 17 digits ending in
// nines that carry into a new leading digit, at exponents up to past the
// two-digit ones.
TEST(NumberFormat, WholeNumbersAndLongFormsAsPrintf) {
    std::vector<double> values = {-0.0, 0.0, 1.0, -1.0, 1e14, 1e15 - 1, -(1e15 - 1), 1e15, 1e15 + 1,
                                  9007199254740993.0, 99999999999999.95, 9.9999999999999995e14,
                                  9.99999999999999949e98, 9.99999999999999949e99, 1.00000000000000005e-99,
                                  0.000123456789012345649, 0.0000999999999999999951};
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 300000; i++) {
        const uint64_t bits = random();
        double v;
        if (i % 3 == 0) {
            const int digits = 1 + static_cast<int>(bits % 17);
            uint64_t whole = 0;
            for (int d = 0; d < digits; d++) whole = whole * 10 + random() % 10;
            v = static_cast<double>(whole) * ((bits >> 8) % 2 ? -1 : 1);
        } else {
            const bool nines = i % 3 == 1;
            const int digits = nines ? 16 + static_cast<int>((bits >> 4) % 2) : 16;
            std::string text = (bits >> 5) % 2 ? "-" : "";
            for (int d = 0; d < digits - 1; d++) {
                const int digit = nines && d > 2 ? 9 : static_cast<int>(random() % 10);
                text += static_cast<char>('0' + (d == 0 && digit == 0 ? 1 : digit));
                if (d == 0) text += '.';
            }
            text += nines ? static_cast<char>('5' + random() % 5) : '5';
            text += "e" + std::to_string(static_cast<int>(random() % 220) - 110);
            v = std::strtod(text.c_str(), nullptr);
        }
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 2 * v + 1));
    }
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%1.15g", v);
        char text[64];
        *format_general15(text, v) = '\0';
        ASSERT_STREQ(text, expected) << "bits of the value differ in formatting";
    }
}

// A record longer than the writer's buffer still comes out as one line.
TEST(NumberFormat, LongRecordIsOneLine) {
    std::vector<double> values(40, -1.2345678901234567e-300);
    std::string expected = "tag";
    for (double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, " %1.15g", v);
        expected += text;
    }
    expected += "\n";
    EXPECT_EQ(written([&](TextFile* out) { text_put_numbers(out, "tag", values.data(), 40); }), expected);
}

TEST_F(Writer, SegmentsComeBackFromTheFrame) {
    struct Row {
        const char* name;
        double x0, y0, angle;
        double x, y;
        const char* text;
    };
    const Row rows[] = {
        {"origin moves", 10, 20, 0, 1, 2, " 11 22 11 22\n"},
        {"quarter turn", 10, 20, pi / 2, 5, 0, " 10 25 10 25\n"},
        {"quarter turn, across", 10, 20, pi / 2, 0, 5, " 5 20 5 20\n"},
    };
    for (const Row& row : rows) {
        frame = HatchFrame{row.x0, row.y0, row.angle};
        EXPECT_EQ(written_by([&] { write_segment(w, frame, row.x, row.y, row.x, row.y); }),
                  row.text)
            << row.name;
    }
    // The rounding residue of the rotation is written as it is, not rounded
    // away: a half turn leaves 3 sin(pi) (about 3.7e-16, in the last bits of
    // the maths library) in y.
    frame = HatchFrame{0, 0, pi};
    char residue[40];
    volatile double half_turn = pi;  // sin of the platform's library, as the writer takes it
    std::snprintf(residue, sizeof residue, "%1.15g", 3 * std::sin(half_turn));
    EXPECT_NE(std::string(residue), "0");
    EXPECT_EQ(written_by([&] { write_segment(w, frame, 3, 0, 3, 0); }),
              std::string(" -3 ") + residue + " -3 " + residue + "\n");
}

TEST_F(Writer, FamilyAttributesAreWrittenOnlyWhenTheyChange) {
    run.settings.output_attrs[0][0] = 11;  // layer b
    run.settings.output_attrs[0][1] = 2;
    run.settings.output_attrs[0][2] = 12;
    run.settings.output_attrs[1][0] = 11;
    run.settings.output_attrs[1][1] = 2;
    run.settings.output_attrs[1][2] = 5;
    EXPECT_EQ(written_by([&] {
                  write_family_attributes(w, 0);
                  write_family_attributes(w, 0);
                  write_family_attributes(w, 1);
                  write_family_attributes(w, 0);
              }),
              "lyb\nlt2\nlc12\nlc5\nlc12\n");
    // After a reset everything is written again.
    reset_attribute_cache(w);
    EXPECT_EQ(written_by([&] { write_family_attributes(w, 1); }), "lyb\nlt2\nlc5\n");
}

TEST_F(Writer, AnUnsetValueNeverPassesTheResetCache) {
    run.settings.output_attrs[0][0] = -1;
    run.settings.output_attrs[0][1] = 3;
    run.settings.output_attrs[0][2] = -1;
    EXPECT_EQ(written_by([&] { write_family_attributes(w, 0); }), "lt3\n");
}

TEST_F(Writer, FigureAndFamilyAttributesShareOneCache) {
    run.settings.output_attrs[0][0] = 1;
    run.settings.output_attrs[0][1] = 1;
    run.settings.output_attrs[0][2] = 2;
    EXPECT_EQ(written_by([&] {
                  write_family_attributes(w, 0);
                  // Same layer, line type and colour: only the pen is new.
                  w.figure = EntityAttributes{1, 1, 2, 0};
                  write_figure_attributes(w);
                  write_figure_attributes(w);
                  // Order colour, line type, layer, pen; layer and pen in hexadecimal.
                  w.figure = EntityAttributes{12, 3, 4, 10};
                  write_figure_attributes(w);
              }),
              "ly1\nlt1\nlc2\npn0\nlc4\nlt3\nlyc\npna\n");
}

TEST_F(Writer, MarkerOnlyWithTheZOption) {
    EXPECT_EQ(written_by([&] { write_marker(w); }), "");
    run.settings.z_record = 1;
    EXPECT_EQ(written_by([&] { write_marker(w); }), "z1\n");
}

TEST_F(Writer, FigureArcAndPointTurnWithTheFrame) {
    frame = HatchFrame{100, 20, pi / 2};  // the frame of the first hatch angle
    CDATA arc{};
    arc.r = 5;
    arc.start_deg = 370;
    arc.end_deg = -30;
    arc.flatness = 0.5;
    arc.tilt_deg = 10;
    // Tiled figures turn with the hatch: the tilt gains the frame angle.
    run.settings.figure_pitch_from_options = false;
    EXPECT_EQ(written_by([&] { write_figure_arc(w, frame, 2, 0, &arc); }),
              "ci 100 22 5 10 330 0.5 100\n");
    // Grid figures stay upright.
    run.settings.figure_pitch_from_options = true;
    EXPECT_EQ(written_by([&] { write_figure_arc(w, frame, 2, 0, &arc); }),
              "ci 100 22 5 10 330 0.5 10\n");
    EXPECT_EQ(written_by([&] { write_figure_point(w, frame, 0, 3); }), "pt 97 20\n");
}

TEST_F(Writer, DegreesWrittenInOneTurn) {
    struct Row {
        double in, out;
    };
    const Row rows[] = {{370, 10}, {-30, 330}, {360, 0}, {0, 0}, {-360, 0}, {-400, -40}, {90, 90}};
    for (const Row& row : rows) EXPECT_EQ(normalize_degrees(row.in), row.out) << row.in;
}

TEST_F(Writer, OutlineWritesArcRunsOnceAndScalesToItsLayerGroup) {
    // Outline layer group 1 at scale 50, header group 0 at scale 100: half size.
    run.settings.outline_enabled = true;
    run.settings.outline_layer_group = 1;
    run.drawing.intake.header.layer_group = 0;
    run.drawing.intake.layer_group_scales[0] = 100;
    run.drawing.intake.layer_group_scales[1] = 50;
    run.settings.output_attrs[0][1] = 11;  // line type and colour in hexadecimal here
    run.settings.output_attrs[0][2] = 12;
    CDATA door{};
    door.cx = 100;
    door.cy = 0;
    door.r = 90;
    door.start_deg = 0;
    door.end_deg = 90;
    door.flatness = 1;
    CDATA other = door;
    other.start_deg = 90;
    other.end_deg = 450;  // written as 90
    std::vector<LDATA> loop = {
        seg(0, 0, 190, 0),
        seg(190, 0, 177, 46, &door),  // one run of two chords
        seg(177, 46, 100, 90, &door),
        seg(100, 90, 50, 90, &other),  // directly followed by a run of another arc
        seg(50, 90, 0, 0),
    };
    w.written.colour = 7;  // the outline leaves the cache reset
    EXPECT_EQ(written_by([&] { write_region_outline(w, 11, link_segments(loop)); }),
              "lg1\nltb\nlcc\nlyb\n"
              " 0 0 95 0\n"
              "ci 50 0 45 0 90 1 0\n"
              "ci 50 0 45 90 90 1 0\n"
              " 25 45 0 0\n"
              "lg0\n");
    EXPECT_EQ(w.written.colour, -1);
    EXPECT_EQ(w.written.layer, -1);

    // A loop that ends in a run still writes that arc; straight loops have none.
    std::vector<LDATA> tail = {seg(0, 0, 190, 0), seg(190, 0, 0, 0, &door)};
    EXPECT_EQ(written_by([&] { write_region_outline(w, 0, link_segments(tail)); }),
              "lg1\nltb\nlcc\nly0\n 0 0 95 0\nci 50 0 45 0 90 1 0\nlg0\n");
}

TEST_F(Writer, BreakReportWithoutBreaks) {
    run.settings.output_attrs[0][0] = 2;
    run.settings.output_attrs[0][1] = 1;
    run.settings.output_attrs[0][2] = 3;
    w.written.pen = 4;
    w.written.colour = 3;  // forgotten: the group is written whole
    EXPECT_EQ(written_by([&] { write_break_report(w, nullptr); }),
              "ly2\nlt1\nlc3\nh#断線箇所はありませんでした。\n");
    EXPECT_EQ(w.written.pen, 4);
}

TEST_F(Writer, BreakReportCirclesEveryBreakPointInListOrder) {
    run.settings.output_attrs[0][0] = 0;
    run.settings.output_attrs[0][1] = 1;
    run.settings.output_attrs[0][2] = 1;
    run.settings.break_beep = false;
    run.drawing.intake.current.layer_group = 2;
    run.drawing.intake.layer_group_scales[2] = 50;
    PDATA first{0, 10, 9, nullptr};
    PDATA second{0, 0.5, -3, &first};
    EXPECT_EQ(written_by([&] { write_break_report(w, &second); }),
              "ly0\nlt1\nlc1\nh#断線箇所が確認されました。\n"
              "ci 0.5 -3 100\nci 10 9 100\n");
}

TEST_F(Writer, ClosingGroupWritesTheHeaderValues) {
    run.drawing.intake.header.layer_group = 10;
    run.drawing.intake.header.layer = 15;
    run.drawing.intake.header.colour = 12;
    run.drawing.intake.header.line_type = 3;
    w.written = EntityAttributes{15, 3, 12, 0};  // written whatever the cache holds
    EXPECT_EQ(written_by([&] { write_closing_attributes(w); }),
              "lga\nlyf\nlc12\nlt3\n");
}

}  // namespace

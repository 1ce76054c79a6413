// Figure-file reader: figure files built byte by byte from the record layout
// (two 200-byte header blocks, then 22-byte line, 32-byte arc and 12-byte
// point records, little-endian) and read into a fresh store.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "stages/output/figures.h"
#include "base/run.h"
#include "scratch_folder.h"
#include "model/settings.h"
#include "model/store.h"
#include "test_support.h"

namespace {

// --- building figure files ---

void put_u8(std::string& b, unsigned v) { b.push_back(static_cast<char>(v & 0xff)); }
// Writes the low byte first, so 0x1234 becomes the bytes 0x34, 0x12, the little-endian order the
// records use; bits above 16 are dropped by put_u8's mask.
void put_u16(std::string& b, unsigned v) {
    put_u8(b, v);
    put_u8(b, v >> 8);
}
// The low half goes first, so with put_u16 all four bytes come out lowest first: 0x11223344 is
// written 0x44, 0x33, 0x22, 0x11.
void put_u32(std::string& b, uint32_t v) {
    put_u16(b, v & 0xffff);
    put_u16(b, v >> 16);
}
// memcpy takes the float's IEEE bit pattern without a pointer cast, and put_u32 lays it out low
// byte first, which is how the reader finds a 4-byte float in a record.
void put_float(std::string& b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put_u32(b, bits);
}
// The signed raw value goes out as its two's-complement bit pattern, so -65536 (minus one degree)
// is written as 0xffff0000.
void put_fixed(std::string& b, int32_t raw) { put_u32(b, static_cast<uint32_t>(raw)); }

// A 200-byte block starting with text, the rest zero.
std::string block(const std::string& text) {
    // resize pads with NUL bytes up to 200; text longer than that would be cut to 200.
    std::string b = text;
    b.resize(200, '\0');
    return b;
}

// The fields of one 22-byte line record: four floats (16 bytes), then line type, colour and layer
// as single bytes, then three filler bytes. Each attribute goes through put_u8, so only its low 8
// bits reach the file.
struct LineRecord {
    float x1, y1, x2, y2;
    unsigned line_type, colour, layer;
};

// The fields of one 32-byte arc record: three floats (12 bytes), a 2-byte flatness, three 4-byte
// fixed-point angles, three attribute bytes and three filler bytes. A flatness of 10000 reads as
// 1, 5000 as 0.5.
struct ArcRecord {
    float cx, cy, r;
    unsigned flatness;  // x 10000
    int32_t start, end, tilt;  // 16.16 fixed point, degrees
    unsigned line_type, colour, layer;
};

// The fields of one 12-byte point record: two floats, a layer byte, a pen byte and two filler
// bytes.
struct PointRecord {
    float x, y;
    unsigned layer, pen;
};

// Field order is the record layout: x1, y1, x2, y2, then line type, colour, layer and filler; 4 ×
// 4 + 3 + 3 = 22 bytes.
std::string line_message_record(const LineRecord& l) {
    std::string b;
    put_float(b, l.x1);
    put_float(b, l.y1);
    put_float(b, l.x2);
    put_float(b, l.y2);
    put_u8(b, l.line_type);
    put_u8(b, l.colour);
    put_u8(b, l.layer);
    b.append(3, '\x5a');  // not read
    return b;
}

// Order: centre x, centre y, radius, flatness, start, end, tilt, then line type, colour, layer and
// filler; 12 + 2 + 12 + 3 + 3 = 32 bytes.
std::string arc_message_record(const ArcRecord& a) {
    std::string b;
    put_float(b, a.cx);
    put_float(b, a.cy);
    put_float(b, a.r);
    put_u16(b, a.flatness);
    put_fixed(b, a.start);
    put_fixed(b, a.end);
    put_fixed(b, a.tilt);
    put_u8(b, a.line_type);
    put_u8(b, a.colour);
    put_u8(b, a.layer);
    b.append(3, '\x5a');
    return b;
}

// Order: x, y, layer, pen and two filler bytes; 8 + 2 + 2 = 12 bytes.
std::string point_message_record(const PointRecord& p) {
    std::string b;
    put_float(b, p.x);
    put_float(b, p.y);
    put_u8(b, p.layer);
    put_u8(b, p.pen);
    b.append(2, '\x5a');
    return b;
}

// Degrees to 16.16 fixed point, cut toward zero by the cast: fixed(45.5) is 2981888 and fixed(-1)
// is -65536.
int32_t fixed(double degrees) { return static_cast<int32_t>(degrees * 65536); }

// A whole figure file with the counts in its second header block.
std::string figure_bytes(const std::vector<LineRecord>& lines, const std::vector<ArcRecord>& arcs = {},
                         const std::vector<PointRecord>& points = {}) {
    // For one line and no arcs or points this gives "1\t,0,0,0": three counts, a tab before the
    // first comma and a fourth field of 0, one of the separator forms
    // CountSeparatorsOfTheSecondBlock shows accepted.
    std::string counts = std::to_string(lines.size()) + "\t," + std::to_string(arcs.size()) + "," +
                         std::to_string(points.size()) + ",0";
    // The first block begins with the text the reader checks (one changed letter is refused as
    // wrong magic); the second holds the counts. Records follow as lines, then arcs, then points,
    // read by those counts.
    std::string b = block("jw_cad(c)sym and the rest of the first block") + block(counts);
    for (const LineRecord& l : lines) b += line_message_record(l);
    for (const ArcRecord& a : arcs) b += arc_message_record(a);
    for (const PointRecord& p : points) b += point_message_record(p);
    return b;
}

// Collects any list linked by next into a vector in list order, so tests can count and index
// lines, arcs and points alike; a null head gives an empty vector.
template <typename T>
std::vector<T*> items(T* head) {
    std::vector<T*> v;
    for (T* t = head; t; t = t->next) v.push_back(t);
    return v;
}

// Each test writes its figure file with write_bytes from ScratchFolderTest and reads it through
// read_figure_file with the run's drawing and settings.
class FigureFile : public ScratchFolderTest {
protected:
    RunContext run;
    // Replaced by each successful read; tests that expect a refusal leave it as it was.
    Figure figure{};  // what the last read gave

    // The base SetUp runs first; the run is then set to figure hatching with the file name "fig",
    // to which the reader adds the .jwk extension.
    void SetUp() override {
        ScratchFolderTest::SetUp();
        run.settings.hatch_kind = HatchKind::figures;
        std::strcpy(run.settings.figure_file_name, "fig");
    }

    // Writes fig.jwk and reads it.
    void read(const std::string& bytes) {
        // The bytes go to fig.jwk, the name SetUp gave plus the extension the reader appends.
        write_bytes("fig.jwk", bytes);
        figure = read_figure_file(run.drawing, run.settings);
    }

    // The message with which reading fig.jwk (written first when bytes are
    // given) ends the run.
    std::string refused(const std::string* bytes) {
        if (bytes) write_bytes("fig.jwk", *bytes);
        // failure_message runs the reading and returns the message with which it ends the run;
        // whatever read_figure_file would return is not used.
        return failure_message(run, [&] { read_figure_file(run.drawing, run.settings); });
    }
    // The form for tests that always have bytes; the pointer form takes nullptr to read without
    // writing a file.
    std::string refused(const std::string& bytes) { return refused(&bytes); }
};

// A line of length 10 along the x axis with line type 1, colour 2 and layer 3, for tests that need
// one ordinary line.
const LineRecord unit_line = {0, 0, 10, 0, 1, 2, 3};

// --- round trip through text ---

TEST_F(FigureFile, LineCoordinatesKeepSevenSignificantDigits) {
    // The floats pass through text with seven significant digits: 1.2345678f is read as 1.234568,
    // 123456.789f as 123456.8, and 0.1f as exactly the double 0.1 rather than the float widened
    // (0.100000001490116...).
    read(figure_bytes({{1.2345678f, 0.1f, 123456.789f, -3.14159265f, 1, 2, 3}}));
    ASSERT_EQ(items(figure.lines).size(), 1u);
    ZDATA* z = figure.lines;
    EXPECT_EQ(z->x1, 1.234568);
    EXPECT_EQ(z->y1, 0.1);
    EXPECT_EQ(z->x2, 123456.8);
    EXPECT_EQ(z->y2, -3.141593);
}

// The seven digits are read back as the nearest double on every build: a
// C library's scanf reads some of these one unit in the last place off.
TEST_F(FigureFile, SevenDigitTextsReadAsTheNearestDouble) {
    // The same two values also come as a point, so the line and the point paths are both held to
    // the nearest double.
    read(figure_bytes({{-1.363649f, 0.001834653f, -0.1819688f, 2.668169e-05f, 1, 2, 3}}, {},
                      {{-1.363649f, -0.1819688f, 1, 1}}));
    ASSERT_EQ(items(figure.lines).size(), 1u);
    ZDATA* z = figure.lines;
    EXPECT_EQ(z->x1, -1.363649);
    EXPECT_EQ(z->y1, 0.001834653);
    EXPECT_EQ(z->x2, -0.1819688);
    EXPECT_EQ(z->y2, 2.668169e-05);
    ASSERT_EQ(items(figure.points).size(), 1u);
    EXPECT_EQ(figure.points->x, -1.363649);
    EXPECT_EQ(figure.points->y, -0.1819688);
}

// Each attribute keeps only its low four bits in one packed word: for lines and arcs layer in bits
// 0 to 3, line type in 4 to 7 and colour in 8 to 11; for points layer in 0 to 3 and pen in 4 to 7.
TEST_F(FigureFile, AttributeWordsKeepFourBitsOfEach) {
    read(figure_bytes({{0, 0, 10, 0, 0x12, 0x3c, 0x47}}, {{0, 0, 5, 10000, 0, 0, 0, 0x25, 0x16, 0xf8}},
                      {{1, 2, 0x39, 0x4a}}));
    // Layer 0x47 gives 7, line type 0x12 gives 2 and colour 0x3c gives 0xc; the high nibbles 4, 1
    // and 3 are dropped.
    EXPECT_EQ(figure.lines->attrs, 0x7u | 0x2u << 4 | 0xcu << 8);
    EXPECT_EQ(figure.arcs->attrs, 0x8u | 0x5u << 4 | 0x6u << 8);
    EXPECT_EQ(figure.points->flags, 0x9u | 0xau << 4);
}

// The fixed-point angles are rounded to four decimals, half up, before they
// are read back; an ellipse keeps its tilt, so tilt_deg shows the value.
TEST_F(FigureFile, FixedPointAnglesReadAsFourDecimals) {
    // raw is the 16.16 value written as the tilt; degrees is what tilt_deg must read after
    // rounding to four decimals.
    struct Case {
        int32_t raw;
        double degrees;
    } cases[] = {
        {fixed(45.5), 45.5},
        {-65536, -1.0},
        {21845, 0.3333},   // 1/3 of a degree
        {2048, 0.0313},    // 0.03125: the half goes up
        {-2048, -0.0313},  // sign first, then the magnitude rounded
        {65535, 1.0},      // 0.99998 rounds to 1
    };
    std::vector<ArcRecord> arcs;
    // Every arc has radius 5, flatness 5000 (an ellipse, so the tilt stays a tilt) and angles 10
    // and 20; only the tilt differs.
    for (const Case& c : cases) arcs.push_back({0, 0, 5, 5000, fixed(10), fixed(20), c.raw, 1, 1, 1});
    read(figure_bytes({}, arcs));
    std::vector<CDATA*> got = items(figure.arcs);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        // got[0] is the last arc written, so list position i holds case size - 1 - i.
        const Case& c = cases[std::size(cases) - 1 - i];  // the list runs backwards
        // For raw 21845 the degrees are 21845 / 65536 = 0.333328..., rounded to 0.3333; for 65535
        // they are 0.99998474..., rounded to 1.0.
        EXPECT_EQ(got[i]->tilt_deg, c.degrees) << "raw " << c.raw;
        EXPECT_EQ(got[i]->start_deg, 10.0);
        EXPECT_EQ(got[i]->end_deg, 20.0);
    }
}

// The file holds an ellipse, a tilted circle and a circle with equal angles; as the list runs
// backwards, a[0] is the last of them and a[2] the first.
TEST_F(FigureFile, ArcsAreBuiltByTheIntakeRules) {
    read(figure_bytes({}, {
                              {100, 50, 25, 5000, fixed(30), fixed(60), fixed(15), 1, 1, 1},
                              {10, 20, 5, 10000, fixed(0), fixed(90), fixed(30), 1, 1, 1},
                              {0, 0, 8, 10000, fixed(45), fixed(45), 0, 1, 1, 1},
                          }));
    std::vector<CDATA*> a = items(figure.arcs);
    ASSERT_EQ(a.size(), 3u);
    // Equal angles: a full circle.
    EXPECT_EQ(a[0]->start_deg, 0.0);
    EXPECT_EQ(a[0]->end_deg, 360.0);
    // A circle's tilt is folded into its angles.
    EXPECT_EQ(a[1]->start_deg, 30.0);
    EXPECT_EQ(a[1]->end_deg, 120.0);
    EXPECT_EQ(a[1]->tilt, 0.0);
    // An ellipse: flatness 5000 / 10000, tilt kept.
    EXPECT_EQ(a[2]->flatness, 0.5);
    EXPECT_EQ(a[2]->tilt_deg, 15.0);
    EXPECT_EQ(a[2]->cx, 100.0);
    EXPECT_EQ(a[2]->cy, 50.0);
    EXPECT_EQ(a[2]->r, 25.0);
}

// Points are listed in reverse file order too: p[0] is the second point, whose layer 0x11 and pen
// 0x2f keep only 1 and 0xf.
TEST_F(FigureFile, PointsKeepLayerAndPen) {
    read(figure_bytes({}, {}, {{1.5f, -2.25f, 3, 7}, {4, 5, 0x11, 0x2f}}));
    std::vector<PDATA*> p = items(figure.points);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->x, 4.0);
    EXPECT_EQ(p[0]->flags, 0x1u | 0xfu << 4);
    EXPECT_EQ(p[1]->x, 1.5);
    EXPECT_EQ(p[1]->y, -2.25);
    EXPECT_EQ(p[1]->flags, 0x3u | 0x7u << 4);
}

// Line lengths 1, 2, 3, arc radii 1, 2 and point x 1, 2 mark file order; each list's head is the
// last record read.
TEST_F(FigureFile, ListsRunInReverseFileOrder) {
    read(figure_bytes({{0, 0, 1, 0, 1, 1, 1}, {0, 0, 2, 0, 1, 1, 1}, {0, 0, 3, 0, 1, 1, 1}},
                      {{0, 0, 1, 10000, 0, 0, 0, 1, 1, 1}, {0, 0, 2, 10000, 0, 0, 0, 1, 1, 1}},
                      {{1, 0, 1, 1}, {2, 0, 1, 1}}));
    std::vector<ZDATA*> l = items(figure.lines);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0]->x2, 3.0);
    EXPECT_EQ(l[2]->x2, 1.0);
    std::vector<CDATA*> a = items(figure.arcs);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]->r, 2.0);
    // The first arc read gets the smaller id, so ids rise in file order while the list runs the
    // other way.
    EXPECT_LT(a[1]->id, a[0]->id);
    EXPECT_EQ(items(figure.points)[0]->x, 2.0);
}

// --- size, frame lines, scale and the upright copies of /s6 ---

TEST_F(FigureFile, ExtentComesFromLinesIncludingTheHiddenFrame) {
    // Set to something other than what the figure gives, to show that reading the figure leaves
    // the drawing's own extent alone.
    run.drawing.intake.extent = Extent{-1, -1, 1, 1};  // the drawing's extent is not the figure's
    // The type 9 line spans -5..15 by -2..8, so it sets the extent to 20 by 10, and is then not
    // listed: only the second line remains.
    read(figure_bytes({{-5, -2, 15, 8, 9, 1, 1},  // frame, line type 9
                       {0, 0, 10, 5, 1, 1, 1}},
                      {{0, 0, 100, 10000, 0, 0, 0, 1, 1, 1}},  // arcs never count
                      {{500, 500, 1, 1}}));                     // nor points
    EXPECT_EQ(figure.extent.width, 20.0);
    EXPECT_EQ(figure.extent.height, 10.0);
    ASSERT_EQ(items(figure.lines).size(), 1u);
    EXPECT_EQ(figure.lines->x2, 10.0);
    EXPECT_EQ(run.drawing.intake.extent.min_x, -1.0);
    EXPECT_EQ(run.drawing.intake.extent.max_y, 1.0);
}

// The arc of line type 9 (radius 5) is dropped like the frame line; the ordinary one of radius 6
// stays.
TEST_F(FigureFile, HiddenFrameArcIsDropped) {
    read(figure_bytes({unit_line}, {{0, 0, 5, 10000, 0, 0, 0, 9, 1, 1}, {0, 0, 6, 10000, 0, 0, 0, 1, 1, 1}}));
    ASSERT_EQ(items(figure.arcs).size(), 1u);
    EXPECT_EQ(figure.arcs->r, 6.0);
}

// With no line to widen it, the extent's width and height come out as -200000; the arc does not
// count.
TEST_F(FigureFile, WithoutLinesTheSizeIsNegative) {
    read(figure_bytes({}, {{0, 0, 5, 10000, 0, 0, 0, 1, 1, 1}}));
    EXPECT_EQ(figure.extent.width, -200000.0);
    EXPECT_EQ(figure.extent.height, -200000.0);
}

// At scale 2 the line (1,2)-(3,4) becomes (2,4)-(6,8), the arc centre (5,6) becomes (10,12) with
// radius 14 and the point x 8 becomes 16; flatness, angles and tilt stay, and the width is (3 - 1)
// × 2 = 4.
TEST_F(FigureFile, ScaleMultipliesCoordinatesAndRadiiOnly) {
    run.settings.figure_scale = 2;
    read(figure_bytes({{1, 2, 3, 4, 1, 1, 1}}, {{5, 6, 7, 5000, fixed(10), fixed(50), fixed(20), 1, 1, 1}},
                      {{8, 9, 1, 1}}));
    EXPECT_EQ(figure.lines->x1, 2.0);
    EXPECT_EQ(figure.lines->y2, 8.0);
    EXPECT_EQ(figure.arcs->cx, 10.0);
    EXPECT_EQ(figure.arcs->cy, 12.0);
    EXPECT_EQ(figure.arcs->r, 14.0);
    EXPECT_EQ(figure.arcs->flatness, 0.5);
    EXPECT_EQ(figure.arcs->start_deg, 10.0);
    EXPECT_EQ(figure.arcs->tilt_deg, 20.0);
    EXPECT_EQ(figure.points->x, 16.0);
    EXPECT_EQ(figure.extent.width, 4.0);
}

// With figure_pitch_from_options set, figures are turned by minus the first hatch angle, here
// -pi/2.
TEST_F(FigureFile, GridFiguresAreTurnedBackByTheFirstAngle) {
    run.settings.figure_pitch_from_options = true;
    run.settings.hatch_angles[0] = pi / 2;
    read(figure_bytes({{10, 0, 10, 20, 1, 1, 1}}, {{0, 5, 3, 5000, fixed(10), fixed(50), fixed(20), 1, 1, 1}},
                      {{4, 0, 1, 1}}));
    // A quarter turn clockwise: (x, y) becomes (y, -x).
    EXPECT_NEAR(figure.lines->x1, 0, 1e-12);
    // The line (10,0)-(10,20) becomes (0,-10)-(20,-10), the arc centre (0,5) becomes (5,0) and the
    // point (4,0) becomes (0,-4); NEAR allows for cos(pi/2) not being exactly zero.
    EXPECT_NEAR(figure.lines->y1, -10, 1e-12);
    EXPECT_NEAR(figure.lines->x2, 20, 1e-12);
    EXPECT_NEAR(figure.lines->y2, -10, 1e-12);
    EXPECT_NEAR(figure.arcs->cx, 5, 1e-12);
    EXPECT_NEAR(figure.arcs->cy, 0, 1e-12);
    EXPECT_EQ(figure.arcs->tilt_deg, 20.0);  // angles and tilt stay
    EXPECT_EQ(figure.arcs->start_deg, 10.0);
    EXPECT_NEAR(figure.points->y, -4, 1e-12);
    // The size is measured after the turn.
    EXPECT_NEAR(figure.extent.width, 20, 1e-12);
    // After the turn the line is level: x runs 0 to 20 while y stays at -10, so width 20 and
    // height 0.
    EXPECT_NEAR(figure.extent.height, 0, 1e-12);
}

// The first angle is a quarter turn but figure_pitch_from_options is not set here, so the line
// keeps its coordinates exactly.
TEST_F(FigureFile, TilesAreNotTurned) {
    run.settings.hatch_angles[0] = pi / 2;
    read(figure_bytes({{10, 0, 10, 20, 1, 1, 1}}));
    EXPECT_EQ(figure.lines->x1, 10.0);
    EXPECT_EQ(figure.lines->y2, 20.0);
}

// Lines and points know no layer groups; arcs are read in the header layer
// group so that they stay on the lines whatever group the input ended in.
TEST_F(FigureFile, ArcsGetNoLayerGroupFactor) {
    // Factors of 100 and 50 on groups 0 and 2, with the header in group 0 and the input ending in
    // group 2; the arc's centre 4 and radius 3 come out unchanged, so neither factor is applied.
    run.drawing.intake.layer_group_scales[0] = 100;
    run.drawing.intake.layer_group_scales[2] = 50;
    run.drawing.intake.header.layer_group = 0;
    run.drawing.intake.current.layer_group = 2;
    read(figure_bytes({unit_line}, {{4, 0, 3, 10000, 0, 0, 0, 1, 1, 1}}));
    EXPECT_EQ(figure.arcs->cx, 4.0);
    EXPECT_EQ(figure.arcs->r, 3.0);
    EXPECT_EQ(run.drawing.intake.current.layer_group, 2);  // left as the input ended
}

// The counts say one line, so the extra line record after it is never read.
TEST_F(FigureFile, CountsMayBeFollowedByMoreRecordsThanCounted) {
    std::string bytes = figure_bytes({unit_line});
    bytes += line_message_record({0, 0, 99, 99, 1, 1, 1});
    read(bytes);
    EXPECT_EQ(items(figure.lines).size(), 1u);
}

// A tab before the comma, only three counts, blanks and a tab around the first count, and a blank
// after a comma are each accepted; every case must read one line and one arc.
TEST_F(FigureFile, CountSeparatorsOfTheSecondBlock) {
    std::string records = line_message_record(unit_line) + arc_message_record({0, 0, 5, 10000, 0, 0, 0, 1, 1, 1});
    for (const char* counts : {"1\t,1,0,0", "1,1,0", "  1 \t ,1,0", "1, 1,0"}) {
        start_afresh(run);
        std::strcpy(run.settings.figure_file_name, "fig");
        // Each case starts a fresh run and writes its own fig.jwk over the one before.
        read(block("jw_cad(c)sym") + block(counts) + records);
        EXPECT_EQ(items(figure.lines).size(), 1u) << counts;
        EXPECT_EQ(items(figure.arcs).size(), 1u) << counts;
    }
}

// --- refusals: each ends the run with its message ---

TEST_F(FigureFile, MissingNameIsRefused) {
    // An empty name is refused before any file is looked for; nullptr writes no file.
    run.settings.figure_file_name[0] = '\0';
    EXPECT_EQ(refused(nullptr), "図形ファイルが未指定");
}

TEST_F(FigureFile, FileThatCannotBeOpenedNamesItsFullName) {
    // No file of this name exists, so opening absent.jwk fails with ENOENT; the message names the
    // file with its extension and ends with strerror's text for that error.
    std::strcpy(run.settings.figure_file_name, "absent");
    EXPECT_EQ(refused(nullptr), std::string("図形ﾌｧｲﾙ(absent.jwk)がｵｰﾌﾟﾝできません。 ") + std::strerror(ENOENT));
}

TEST_F(FigureFile, NameWithItsExtensionGetsItTwice) {
    // The extension is appended even when the name already has it, so fig.jwk.jwk is looked for
    // while the bytes were written to fig.jwk.
    std::strcpy(run.settings.figure_file_name, "fig.jwk");
    EXPECT_EQ(refused(figure_bytes({unit_line})),
              std::string("図形ﾌｧｲﾙ(fig.jwk.jwk)がｵｰﾌﾟﾝできません。 ") + std::strerror(ENOENT));
}

TEST_F(FigureFile, NameTooLongForItsExtensionIsRefused) {
    std::string name(76, 'n');  // 76 bytes and ".jwk" do not fit 80 with the terminator
    std::strcpy(run.settings.figure_file_name, name.c_str());
    EXPECT_EQ(refused(nullptr), "図形ﾌｧｲﾙ名は75ﾊﾞｲﾄ迄です。\r\n");
}

TEST_F(FigureFile, LongestNameIsOpened) {
    // 75 bytes, ".jwk" and the terminator make exactly 80, the longest name taken.
    std::string name(75, 'n');
    std::strcpy(run.settings.figure_file_name, name.c_str());
    write_bytes((name + ".jwk").c_str(), figure_bytes({unit_line}));
    figure = read_figure_file(run.drawing, run.settings);
    EXPECT_EQ(items(figure.lines).size(), 1u);
}

// A short or mismatched first block gives the format message, a bad second block the data message;
// an unreadable or non-finite record gives the line message, points included, and only an arc
// gives the arc message.
TEST_F(FigureFile, BadFilesAreRefusedWithTheirMessage) {
    const std::string not_jwk = "図形ﾃﾞｰﾀがjwk形式と異なります。\r\n";
    const std::string bad = "図形ﾃﾞｰﾀが不正\r\n";
    const std::string line_error = "直線図形読み込みｴﾗｰ";
    const std::string arc_error = "円図形読み込みｴﾗｰ";
    const std::string head = block("jw_cad(c)sym");
    const std::string line = line_message_record(unit_line);
    const std::string arc = arc_message_record({0, 0, 5, 10000, 0, 0, 0, 1, 1, 1});
    const std::string point = point_message_record({1, 1, 1, 1});
    // message refers to one of the four strings above, which outlive the cases array.
    struct Case {
        const char* name;
        std::string bytes;
        const std::string& message;
    } cases[] = {
        {"empty file", "", not_jwk},
        {"wrong magic", block("jw_cad(c)sim") + block("1,0,0") + line, not_jwk},
        {"first block short", std::string("jw_cad(c)sym", 12), not_jwk},
        {"second block short", head + "1,0,0", bad},
        {"no counts", head + block("lines") + line, bad},
        {"two counts only", head + block("1\t,0") + line, bad},
        {"blank before the second comma", head + block("1,0 ,0") + line, bad},
        {"negative count", head + block("1,-1,0") + line, bad},
        {"count beyond 32 bits", head + block("4294967297,0,0") + line, bad},
        {"count beyond 64 bits", head + block("99999999999999999999,0,0") + line, bad},
        {"more lines than held", head + block("2000000000,0,0") + line, line_error},
        {"line record cut short", head + block("1,0,0") + line.substr(0, 21), line_error},
        {"arc record cut short", head + block("1,1,0") + line + arc.substr(0, 31), arc_error},
        {"point record cut short", head + block("0,0,2") + point + point.substr(0, 11), line_error},
        {"line not a number", head + block("1,0,0") + line_message_record({0, NAN, 1, 1, 1, 1, 1}), line_error},
        {"radius infinite", head + block("0,1,0") + arc_message_record({0, 0, INFINITY, 10000, 0, 0, 0, 1, 1, 1}),
         arc_error},
        {"point infinite", head + block("0,0,1") + point_message_record({-INFINITY, 0, 1, 1}), line_error},
    };
    // Each call writes its bytes over fig.jwk first; SCOPED_TRACE names the case. 4294967297 is
    // 2^32 + 1, refused rather than read as 1, while 2000000000 passes the count check and fails
    // as a line error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refused(c.bytes), c.message);
    }
}

}  // namespace

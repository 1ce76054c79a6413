// Hatch area and generation: start of a sweep, frame moves, extent, inside
// test, clipping of lines and segments, line families and the reference
// angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stages/output/figures.h"
#include "stages/output/hatch.h"
#include "stages/output/hatch_area.h"
#include "stages/output/writer.h"
#include "model/settings.h"
#include "model/store.h"
#include "test_support.h"

namespace {

using Corners = std::vector<Point>;

// Runs write on a fresh output file and returns its records, one string each
// (without the line end).
template <typename Write>
std::vector<std::string> records(Write write) {
    const char* name = "line_hatch_test_output.txt";
    TextFile* out = open_text_file(name, "w");
    write(out);
    text_close(out);
    std::vector<std::string> lines;
    std::string line;
    FILE* fp = std::fopen(name, "rb");
    for (int c; (c = std::getc(fp)) != EOF;) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    std::fclose(fp);
    std::remove(name);
    return lines;
}

// The four values of a line record (one that begins with a blank).
struct Piece {
    double x1, y1, x2, y2;
};

std::vector<Piece> pieces_of(const std::vector<std::string>& lines) {
    std::vector<Piece> pieces;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] != ' ') continue;
        std::istringstream in(l);
        Piece p{};
        in >> p.x1 >> p.y1 >> p.x2 >> p.y2;
        pieces.push_back(p);
    }
    return pieces;
}

void expect_pieces(const std::vector<Piece>& got, const std::vector<Piece>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-9) << what << " piece " << i;
        EXPECT_NEAR(got[i].y1, want[i].y1, 1e-9) << what << " piece " << i;
        EXPECT_NEAR(got[i].x2, want[i].x2, 1e-9) << what << " piece " << i;
        EXPECT_NEAR(got[i].y2, want[i].y2, 1e-9) << what << " piece " << i;
    }
}

// A region set built by hand: loops as closed lists through the corners in
// the order given (counter-clockwise for regions and islands).
class Hatching : public ::testing::Test {
protected:
    RunContext run;
    std::deque<std::vector<LDATA>> loops;
    std::deque<GRP> regions;
    std::deque<IRP> refs;
    ResultWriter w = make_writer(nullptr, run.settings, run.drawing.intake);

    // The hatch area of the loops built so far, entered in the unturned frame
    // at the origin.
    HatchArea area(RegionMode mode) {
        HatchArea a = make_hatch_area(run.drawing.pools, run.settings.tolerance, run.drawing.regions,
                                      run.drawing.text_box_loops, run.drawing.arcs, 0, 0, mode);
        to_hatch_frame(a, 0);
        return a;
    }

    // Runs write with the writer on a fresh output file; returns its records.
    template <typename Write>
    std::vector<std::string> written_by(Write write) {
        return records([&](TextFile* out) {
            w.out = out;
            write();
        });
    }

    void SetUp() override {
        for (auto& triple : run.settings.output_attrs) {
            triple[0] = 0;
            triple[1] = 1;
            triple[2] = 1;
        }
    }


    LDATA* loop(const Corners& c) {
        loops.emplace_back();
        std::vector<LDATA>& edges = loops.back();
        for (size_t i = 0; i < c.size(); i++) {
            LDATA e{};
            e.x1 = c[i].x;
            e.y1 = c[i].y;
            e.x2 = c[(i + 1) % c.size()].x;
            e.y2 = c[(i + 1) % c.size()].y;
            edges.push_back(e);
        }
        for (size_t i = 0; i + 1 < edges.size(); i++) edges[i].next = &edges[i + 1];
        return &edges[0];
    }
    GRP* region(int number, const Corners& c) {
        regions.push_back(GRP{number, loop(c), nullptr, run.drawing.regions});
        run.drawing.regions = &regions.back();
        return run.drawing.regions;
    }
    void island(GRP* r, const Corners& c) {
        refs.push_back(IRP{loop(c), r->islands});
        r->islands = &refs.back();
    }
    void text_box(const Corners& c) {
        refs.push_back(IRP{loop(c), run.drawing.text_box_loops});
        run.drawing.text_box_loops = &refs.back();
    }
};

TEST_F(Hatching, FirstLineStartsOnThePitchGridAtOrBelowTheExtent) {
    struct Row {
        const char* name;
        Extent extent;
        double pitch_x, pitch_y;
        double x1, y1;
    };
    const Row rows[] = {
        {"square from the origin", {0, 0, 100, 100}, 10, 10, -10, -20},
        {"positive minimum", {5.5, 5.5, 50, 50}, 2, 2, 2, 0},
        {"negative whole minimum", {-15, -15, 50, 50}, 10, 10, -20, -20},
        {"minimum on a double pitch", {-40, -40, 0, 0}, 20, 20, -60, -80},
        // Truncating -1.7 to -1 and -1/1.2 to 0 would start at 0, above the
        // extent: the strip from -0.5 to 0 would get no line.
        {"truncation stops inside", {-0.5, -0.5, 10, 10}, 0.6, 0.6, -0.6, -1.2},
        {"truncation stops inside, x", {-0.7, 3, 10, 10}, 0.6, 1, -1.2, 0},
    };
    for (const Row& row : rows) {
        LDATA line = first_hatch_line(row.extent, row.pitch_x, row.pitch_y);
        EXPECT_DOUBLE_EQ(line.x1, row.x1) << row.name;
        EXPECT_DOUBLE_EQ(line.y1, row.y1) << row.name;
        EXPECT_EQ(line.y2, line.y1) << row.name;
        EXPECT_EQ(line.x2, row.extent.max_x + row.pitch_x) << row.name;
    }
}

TEST_F(Hatching, FrameTurnsAboutTheBasePointAndBack) {
    GRP* r = region(0, rectangle(10, 0, 20, 10));
    CDATA arc{};
    arc.cx = 10;
    arc.cy = 5;
    arc.tilt = 0.25;
    HatchArea a = make_hatch_area(run.drawing.pools, run.settings.tolerance, run.drawing.regions, nullptr, &arc, 10, 0,
                                  RegionMode::all_regions);
    to_hatch_frame(a, pi / 2);
    // The quarter turn clockwise takes (10, 10) - (10, 0) = (0, 10) to (10, 0).
    LDATA* last = r->outer->next->next->next;  // (10, 10) -> (10, 0)
    EXPECT_NEAR(last->x1, 10, 1e-12);
    EXPECT_NEAR(last->y1, 0, 1e-12);
    EXPECT_NEAR(last->x2, 0, 1e-12);
    EXPECT_NEAR(last->y2, 0, 1e-12);
    EXPECT_NEAR(arc.cx, 5, 1e-12);
    EXPECT_NEAR(arc.cy, 0, 1e-12);
    EXPECT_DOUBLE_EQ(arc.tilt, 0.25 - pi / 2);
    from_hatch_frame(a);
    EXPECT_NEAR(last->x1, 10, 1e-12);
    EXPECT_NEAR(last->y1, 10, 1e-12);
    EXPECT_NEAR(arc.cx, 10, 1e-12);
    EXPECT_NEAR(arc.cy, 5, 1e-12);
    EXPECT_NEAR(arc.tilt, 0.25, 1e-15);
}

TEST_F(Hatching, ExtentCoversRegionsIslandsAndTextBoxes) {
    GRP* r = region(0, rectangle(0, 0, 100, 100));
    island(r, rectangle(40, 40, 60, 60));
    text_box(rectangle(150, -20, 180, -10));
    const Extent e = area(RegionMode::by_points).extent;
    EXPECT_EQ(e.min_x, 0);
    EXPECT_EQ(e.min_y, -20);
    EXPECT_EQ(e.max_x, 180);
    EXPECT_EQ(e.max_y, 100);
    // Without any loop the extent is inverted, so nothing is swept.
    run.drawing.regions = nullptr;
    run.drawing.text_box_loops = nullptr;
    const Extent none = area(RegionMode::by_points).extent;
    EXPECT_GT(none.min_y, none.max_y);
    EXPECT_TRUE(extent_is_empty(none));
    EXPECT_FALSE(extent_is_empty(e));
}

// The extents judged before anything is written are the very ones that the
// families meet as they enter their frames one after the other (each frame
// move rounds the loops a little), and judging them moves nothing.
// Also for a drawing far from the origin (site coordinates), whose frame
// coordinates all lie beyond 100000 on one side.
TEST_F(Hatching, FrameExtentsAreThoseTheFamiliesMeet) {
    for (const Point at : {Point{0, 0}, Point{3e6, 1.1e6}}) {
        start_afresh(run);
        auto moved = [&](Corners c) {
            for (Point& p : c) p = {p.x + at.x, p.y + at.y};
            return c;
        };
        GRP* r = region(0, moved({{0.1, 0.3}, {1000.7, 0.2}, {1000.3, 700.9}, {0.2, 700.1}}));
        island(r, moved(rectangle(400, 300, 450.5, 330.25)));
        text_box(moved(rectangle(1200.1, -20.3, 1380.9, -10.7)));
        HatchArea a = make_hatch_area(run.drawing.pools, run.settings.tolerance, run.drawing.regions,
                                      run.drawing.text_box_loops, run.drawing.arcs, 7.3, -3.1, RegionMode::by_points);
        const double angles[] = {0.3, 1.1, 2.0, -0.7};
        const LDATA before = *r->outer->next;
        const std::vector<Extent> judged = frame_extents(a, angles, 4);
        EXPECT_EQ(r->outer->next->x1, before.x1);
        EXPECT_EQ(r->outer->next->y2, before.y2);
        ASSERT_EQ(judged.size(), 4u);
        for (int i = 0; i < 4; i++) {
            to_hatch_frame(a, angles[i]);
            EXPECT_EQ(judged[i].min_x, a.extent.min_x) << "family " << i << " at " << at.x;
            EXPECT_EQ(judged[i].min_y, a.extent.min_y) << "family " << i << " at " << at.x;
            EXPECT_EQ(judged[i].max_x, a.extent.max_x) << "family " << i << " at " << at.x;
            EXPECT_EQ(judged[i].max_y, a.extent.max_y) << "family " << i << " at " << at.x;
            from_hatch_frame(a);
        }
    }
}

TEST_F(Hatching, InsideTheHatchAreaMeansInARegionAndOutsideIslandsAndTexts) {
    GRP* r = region(0, rectangle(0, 0, 100, 100));
    island(r, rectangle(40, 40, 60, 60));
    text_box(rectangle(70, 10, 90, 20));
    text_box(rectangle(200, 0, 220, 10));  // a text outside every region
    const HatchArea by_points = area(RegionMode::by_points);
    const HatchArea all = area(RegionMode::all_regions);
    struct Row {
        const char* name;
        double x, y;
        bool points_mode, all_mode;
    };
    const Row rows[] = {
        {"in the region", 20, 20, true, true},
        {"in the island", 50, 50, false, false},
        {"on the island's edge", 40, 50, true, true},
        {"on the region's edge", 0, 50, false, false},
        {"in the text inside the region", 80, 15, false, false},
        {"outside everything", 150, 50, false, false},
        {"in the text outside every region", 210, 5, false, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(inside_hatch_area(by_points, row.x, row.y), row.points_mode) << row.name;
        EXPECT_EQ(inside_hatch_area(all, row.x, row.y), row.all_mode) << row.name << " (all regions)";
    }
}

// The inside test through the boundary index asks only the loops whose box
// holds the point, and of them only those that can still change the verdict.
// Over regions that overlap, an island that holds a region of its own,
// islands that overlap, and text boxes piled on one another (more boxes over
// a point than the test keeps apart) inside and outside the regions, its
// verdict at every point of a fine grid (many on edges and corners) is that
// of every loop asked in turn, in both modes.
TEST_F(Hatching, InsideTestAsksFewLoopsAndGivesTheVerdictOfAll) {
    GRP* a = region(0, rectangle(0, 0, 100, 100));
    island(a, rectangle(10, 10, 30, 30));
    island(a, rectangle(20, 20, 50, 50));
    GRP* b = region(1, rectangle(12, 12, 28, 28));
    island(b, rectangle(15, 15, 18, 18));
    region(2, rectangle(60, 60, 140, 140));
    for (int i = 0; i < 20; i++) text_box(rectangle(5 + 2 * i, 40, 45 + 2 * i, 70));
    for (int i = 0; i < 3; i++) text_box(rectangle(150 + 5 * i, 0, 170 + 5 * i, 10));
    auto inside_any = [&](const LDATA* loop, double x, double y) {
        return point_in_loop(loop, x, y, run.settings.tolerance) == LoopSide::inside;
    };
    int inside_count = 0, points = 0;
    for (RegionMode mode : {RegionMode::by_points, RegionMode::all_regions}) {
        const HatchArea indexed = area(mode);
        for (double y = -5; y < 145; y = y + 1.25) {
            for (double x = -5; x < 185; x = x + 1.25) {
                bool in_outer = false, in_island = false, in_text = false;
                for (const GRP* r = run.drawing.regions; r; r = r->next) {
                    in_outer = in_outer || inside_any(r->outer, x, y);
                    for (const IRP* i = r->islands; i; i = i->next) in_island = in_island || inside_any(i->loop, x, y);
                }
                for (const IRP* t = run.drawing.text_box_loops; t; t = t->next)
                    in_text = in_text || inside_any(t->loop, x, y);
                const bool want = (in_outer && !in_island && !in_text) ||
                                  (mode == RegionMode::all_regions && !in_outer && !in_island && in_text);
                ASSERT_EQ(inside_hatch_area(indexed, x, y), want) << x << " " << y;
                inside_count += want;
                points++;
            }
        }
    }
    EXPECT_GT(inside_count, points / 10);
}

// A hatch line across many loops judges each stretch on the loops whose box
// holds its mid-point, found by walking along the loops at the line's height
// from left to right. Over a region with islands of every width, boxes held
// in one another, a region inside an island, and text boxes over islands and
// beside the regions, each stretch between two crossings of a line must be
// written exactly when its mid-point lies in the hatch area, as every loop
// asked in turn tells, in both modes. No two upright sides share an x, and
// no line runs along a side, so no mid-point lies on a side.
TEST_F(Hatching, LinesAcrossManyLoopsWriteTheStretchesInside) {
    std::mt19937 random(5);
    std::vector<double> xs;
    for (int i = 1; i < 160; i++) xs.push_back(i * 1.5);
    std::shuffle(xs.begin(), xs.end(), random);
    size_t next = 0;
    auto sides = [&]() {
        double a = xs[next++], b = xs[next++];
        if (b < a) std::swap(a, b);
        return std::make_pair(a, b);
    };
    GRP* outer = region(0, rectangle(0, 0.25, 240, 100.25));
    for (int i = 0; i < 30; i++) {
        const auto [left, right] = sides();
        const double bottom = 0.25 + random() % 40, top = bottom + 20 + random() % 40;
        island(outer, rectangle(left, bottom, right, top));
    }
    const auto [inner_left, inner_right] = sides();
    GRP* inner = region(1, rectangle(inner_left, 30.25, inner_right, 70.25));
    const auto [hole_left, hole_right] = sides();
    if (inner_left < hole_left && hole_right < inner_right) island(inner, rectangle(hole_left, 40.25, hole_right, 60.25));
    for (int i = 0; i < 12; i++) {
        const auto [left, right] = sides();
        text_box(rectangle(left, 20.25 + i, right, 80.25 - i));
    }
    text_box(rectangle(250, 20.25, 260, 80.25));  // beside every region
    auto inside_loop = [&](const LDATA* loop, double x, double y) {
        return point_in_loop(loop, x, y, run.settings.tolerance) == LoopSide::inside;
    };
    size_t written = 0;
    for (RegionMode mode : {RegionMode::by_points, RegionMode::all_regions}) {
        const HatchArea a = area(mode);
        const double pitch = 3.3;
        LDATA line = first_hatch_line(a.extent, pitch, pitch);
        const LDATA first = line;
        const std::vector<Piece> got = pieces_of(written_by([&] { sweep_hatch_lines(w, a, line, pitch); }));
        std::vector<Piece> want;
        for (LDATA l = first; l.y1 < a.extent.max_y; l.y1 = l.y2 = l.y1 + pitch) {
            const CrossingTable table =
                collect_all_crossings(run.drawing.regions, run.drawing.text_box_loops, &l, run.settings.tolerance);
            if (table.count == 0) continue;
            const Crossing* c = crossing_entries(table);
            std::vector<double> ends = {l.x1};
            for (int i = 0; i < table.count; i++) ends.push_back(c[i].x);
            ends.push_back(l.x2);
            for (size_t i = 0; i + 1 < ends.size(); i++) {
                const double mx = (ends[i] + ends[i + 1]) / 2;
                bool in_outer = false, in_island = false, in_text = false;
                for (const GRP* r = run.drawing.regions; r; r = r->next) {
                    in_outer = in_outer || inside_loop(r->outer, mx, l.y1);
                    for (const IRP* k = r->islands; k; k = k->next) in_island = in_island || inside_loop(k->loop, mx, l.y1);
                }
                for (const IRP* t = run.drawing.text_box_loops; t; t = t->next)
                    in_text = in_text || inside_loop(t->loop, mx, l.y1);
                if ((in_outer && !in_island && !in_text) ||
                    (mode == RegionMode::all_regions && !in_outer && !in_island && in_text))
                    want.push_back({ends[i], l.y1, ends[i + 1], l.y1});
            }
        }
        expect_pieces(got, want, mode == RegionMode::all_regions ? "all regions" : "by points");
        written += got.size();
    }
    EXPECT_GT(written, 100u);
}

TEST_F(Hatching, SweepWritesOnlyTheStretchesInsideTheU) {
    region(0, {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
    const HatchArea a = area(RegionMode::by_points);
    LDATA line = first_hatch_line(a.extent, 4, 4);
    auto lines = written_by([&] { sweep_hatch_lines(w, a, line, 4); });
    // The line at y = 0 lies on the bottom edge: it meets the boundary (and
    // so takes the attributes) but writes nothing. From y = 12 on the line
    // crosses four edges and the stretch over the gap is left out.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ly0");
    EXPECT_EQ(lines[1], "lt1");
    EXPECT_EQ(lines[2], "lc1");
    std::vector<Piece> want = {{0, 4, 30, 4}, {0, 8, 30, 8}};
    for (double y : {12, 16, 20, 24, 28}) {
        want.push_back({0, y, 10, y});
        want.push_back({20, y, 30, y});
    }
    expect_pieces(pieces_of(lines), want, "U");
    EXPECT_EQ(lines.size(), 3 + want.size());
    EXPECT_GE(line.y1, 30);
}

TEST_F(Hatching, SuccessiveLinesWithCrossingsAlternateTheTriples) {
    region(0, rectangle(0, 0, 40, 40));
    run.settings.output_attrs[1][2] = 2;  // triples differ in colour only
    const HatchArea a = area(RegionMode::by_points);
    LDATA line = first_hatch_line(a.extent, 10, 10);
    auto lines = written_by([&] { sweep_hatch_lines(w, a, line, 10); });
    // y = -20, -10: no crossing, no attributes; y = 0 meets the corners and
    // takes triple 0 without writing; then 10 (triple 1), 20 (0), 30 (1).
    std::vector<std::string> attrs;
    for (const std::string& l : lines)
        if (l[0] != ' ') attrs.push_back(l);
    EXPECT_EQ(attrs, (std::vector<std::string>{"ly0", "lt1", "lc1", "lc2", "lc1", "lc2"}));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[3], "lc2");
    EXPECT_EQ(lines[5], "lc1");
    EXPECT_EQ(lines[7], "lc2");
    expect_pieces(pieces_of(lines), {{0, 10, 40, 10}, {0, 20, 40, 20}, {0, 30, 40, 30}},
                  "square");
}

TEST_F(Hatching, IslandsAndTextBoxesAreLeftFree) {
    GRP* r = region(0, rectangle(0, 0, 100, 100));
    island(r, rectangle(20, 20, 40, 80));
    text_box(rectangle(60, 45, 90, 55));
    const HatchArea a = area(RegionMode::by_points);
    LDATA line = first_hatch_line(a.extent, 50, 50);  // lines at y = 50 only inside
    auto pieces = pieces_of(written_by([&] { sweep_hatch_lines(w, a, line, 50); }));
    expect_pieces(pieces, {{0, 50, 20, 50}, {40, 50, 60, 50}, {90, 50, 100, 50}}, "y = 50");
}

TEST_F(Hatching, ClippedSegmentKeepsItsInsideParts) {
    GRP* r = region(0, rectangle(0, 0, 100, 100));
    island(r, rectangle(40, 40, 60, 60));
    struct Row {
        const char* name;
        Piece segment;
        std::vector<Piece> written;
    };
    const std::vector<Row> rows = {
        {"wholly inside", {10, 10, 30, 20}, {{10, 10, 30, 20}}},
        {"wholly outside", {110, 10, 130, 20}, {}},
        {"wholly in the island", {45, 45, 55, 55}, {}},
        {"out of the region", {90, 10, 120, 10}, {{90, 10, 100, 10}}},
        {"through the island", {30, 50, 70, 50}, {{30, 50, 40, 50}, {60, 50, 70, 50}}},
        {"far away in all regions mode", {500, 500, 600, 600}, {}},
    };
    for (RegionMode mode : {RegionMode::by_points, RegionMode::all_regions}) {
        const HatchArea a = area(mode);
        for (const Row& row : rows) {
            LDATA s{};
            s.x1 = row.segment.x1;
            s.y1 = row.segment.y1;
            s.x2 = row.segment.x2;
            s.y2 = row.segment.y2;
            auto got = pieces_of(written_by([&] { clip_and_write_segment(w, a, s); }));
            expect_pieces(got, row.written, row.name);
        }
    }
}

TEST_F(Hatching, StretchesNearSharpTipsAreJudgedWhereTheyLie) {
    // A line that crosses two edges close to a sharp tip leaves a short
    // stretch whose mid-point lies in the band of both edges; it is inside or
    // outside by where it lies, not "on the boundary". A stretch of no length
    // (a line through a corner) stays on the boundary and is never written.
    const double left = 1000 * 200 / 200.6, right = 2000 - 1000 * 200 / 200.6;
    struct Row {
        const char* name;
        Corners outer, hole;
        double y;
        std::vector<Piece> written;
    };
    const std::vector<Row> rows = {
        {"short stretch inside an island's tip", rectangle(0, 0, 2000, 2000),
         {{1000, 1001.5}, {1100, 601.5}, {1400, 801.5}}, 1000,
         {{0, 1000, 1000.375, 1000}, {1003, 1000, 2000, 1000}}},
        {"short stretch inside the region's tip", {{0, 0}, {2000, 0}, {1000, 200.6}}, {}, 200,
         {{left, 200, right, 200}}},
        {"line through the region's top corner", {{50, 0}, {100, 50}, {50, 100}, {0, 50}}, {}, 100, {}},
        // The next edge's line meets it 0.05 before the corner, within the
        // end bound of the contact: no second entry there.
        {"line passing 0.05 below a corner", {{0, 0}, {50, 0}, {50, 50}, {100, 100}, {0, 100}}, {}, 49.95,
         {{0, 49.95, 50, 49.95}}},
    };
    for (const Row& row : rows) {
        start_afresh(run);
        GRP* r = region(0, row.outer);
        if (!row.hole.empty()) island(r, row.hole);
        const HatchArea a = area(RegionMode::by_points);
        LDATA s{};
        s.x1 = -100;
        s.x2 = 2100;
        s.y1 = s.y2 = row.y;
        auto got = pieces_of(written_by([&] { clip_and_write_segment(w, a, s); }));
        expect_pieces(got, row.written, row.name);
    }
}

// A region with a shallow notch from its top, its tip at (50, 15): the
// edges to it rise 1.3 over 10, as a circle's chords at its bottom do.
const Corners shallow_notch = {{0, 0},    {100, 0},  {100, 50}, {60, 50}, {60, 16.3},
                               {50, 15}, {40, 16.3}, {40, 50}, {0, 50}};

// A line that passes a shallow corner of the outline close by, outside it,
// meets neither of its edges: their lines cross it farther beyond the
// corner than a contact's end bound (0.1 here), as at the bottom of a
// circle's chords. The stretch across runs on past the corner, and its
// mid-point, near the corner, lies in the edges' band: the stretch is judged
// by its quarter points then, and written whole. A corner pointing down
// into the region and one pointing up, in either mode; a line along a side
// stays on it.
TEST_F(Hatching, AStretchPassingACornerIsJudgedBesideIt) {
    run.settings.tolerance = 0.5;
    const Corners spike = {{0, 0}, {40, 0}, {40, 33.7}, {50, 35}, {60, 33.7}, {60, 0}, {100, 0}, {100, 50}, {0, 50}};
    struct Row {
        const char* name;
        const Corners& outer;
        RegionMode mode;
        double y;
        std::vector<Piece> written;
    };
    const std::vector<Row> rows = {
        {"0.05 below a notch's tip", shallow_notch, RegionMode::by_points, 14.95, {{0, 14.95, 100, 14.95}}},
        {"0.05 below a notch's tip, all regions", shallow_notch, RegionMode::all_regions, 14.95,
         {{0, 14.95, 100, 14.95}}},
        {"0.05 above a spike's tip", spike, RegionMode::by_points, 35.05, {{0, 35.05, 100, 35.05}}},
        {"0.05 inside the top, all along it", spike, RegionMode::by_points, 49.95, {}},
    };
    for (const Row& row : rows) {
        start_afresh(run);
        run.settings.tolerance = 0.5;
        region(0, row.outer);
        const HatchArea a = area(row.mode);
        auto got = pieces_of(written_by([&] { clip_and_write_segment(w, a, seg(-100, row.y, 200, row.y)); }));
        expect_pieces(got, row.written, row.name);
    }
}

// A figure arc that passes 0.05 below the tip of a shallow notch, crossing
// no edge, is one part whose middle lies in the band of the tip: it is
// judged at its quarter points, as a stretch of a line is, and written.
TEST_F(Hatching, AFigureArcPassingACornerIsJudgedBesideIt) {
    run.settings.tolerance = 0.5;
    region(0, shallow_notch);
    const HatchArea a = area(RegionMode::by_points);
    CDATA arc{};
    arc.cx = 50;
    arc.cy = 215;
    arc.r = 200.05;
    arc.start = 260 * pi / 180;
    arc.end = 280 * pi / 180;
    arc.flatness = 1;
    arc.start_deg = 260;
    arc.end_deg = 280;
    const Figure figure{{10, 10}, nullptr, &arc, nullptr};
    const auto written = written_by([&] { place_figure_clipped(w, a, figure, 0, 0); });
    EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const std::string& r) { return r.rfind("ci", 0) == 0; }),
              1);
}

// A region whose right side is two pieces joined within the tolerance (0.5)
// but not exactly: the upper piece starts 0.351 above and beside the lower
// one's end, and rises at 5 degrees from upright. An upright line 0.05 from
// the lower piece's end meets it there and passes the upper piece's start
// 0.38 short of it along that piece's line; the stretch above, to the top,
// runs close beside the upper piece, whose band holds its mid-point. As at
// a corner that the line runs through, the upper piece counts as met and
// the stretch is written; a piece that the line runs along is not met.
TEST_F(Hatching, ALineByALooseJointMeetsBothPiecesOfIt) {
    run.settings.tolerance = 0.5;
    const double sin5 = std::sin(5 * pi / 180), cos5 = std::cos(5 * pi / 180);
    const Point top_start = {60.83 + 10 * sin5, 43.55 + 10 * cos5};
    loops.emplace_back(std::vector<LDATA>{seg(0, 0, 55, 0), seg(55, 0, 60, 30), seg(60, 30, 60.8, 43.2),
                                          seg(60.83, 43.55, top_start.x, top_start.y),
                                          seg(top_start.x, top_start.y, 0, 62), seg(0, 62, 0, 0)});
    regions.push_back(GRP{1, link_segments(loops.back()), nullptr, nullptr});
    run.drawing.regions = &regions.back();
    const HatchArea a = area(RegionMode::by_points);
    const double top_at = top_start.y + (62 - top_start.y) * ((top_start.x - 60.797) / top_start.x);
    auto got = pieces_of(written_by([&] { clip_and_write_segment(w, a, seg(60.797, -10, 60.797, 100)); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].y1, 30 + 13.2 * (0.797 / 0.8), 1e-9);
    EXPECT_NEAR(got[0].y2, top_at, 1e-9);

    // A square whose top starts 0.05 above its right side's end: a level
    // line 0.03 below that end meets the right side there and runs 0.08
    // below the top, on it as a line beside any top would be.
    start_afresh(run);
    run.settings.tolerance = 0.5;
    loops.emplace_back(std::vector<LDATA>{seg(0, 0, 100, 0), seg(100, 0, 100, 60), seg(100, 60.05, 0, 60.05),
                                          seg(0, 60.05, 0, 0)});
    regions.push_back(GRP{1, link_segments(loops.back()), nullptr, nullptr});
    run.drawing.regions = &regions.back();
    const HatchArea square = area(RegionMode::by_points);
    EXPECT_TRUE(pieces_of(written_by([&] { clip_and_write_segment(w, square, seg(-10, 59.97, 110, 59.97)); }))
                    .empty());
}

TEST_F(Hatching, OverlapsExtentUnlessWhollyBeyondOneSide) {
    const Extent extent{0, 0, 100, 100};
    struct Row {
        const char* name;
        Piece s;
        bool result;
    };
    const Row rows[] = {
        {"left", {-20, -50, -10, 150}, false},   {"right", {110, 0, 120, 50}, false},
        {"below", {-50, -5, 150, -1}, false},    {"above", {0, 101, 50, 120}, false},
        {"across a corner", {-10, 50, 50, -10}, true},
        {"diagonal past the corner", {-10, 30, 30, -10}, true},  // meets no side, still overlaps
        {"inside", {10, 10, 20, 20}, true},
    };
    for (const Row& row : rows) {
        LDATA s{};
        s.x1 = row.s.x1;
        s.y1 = row.s.y1;
        s.x2 = row.s.x2;
        s.y2 = row.s.y2;
        EXPECT_EQ(overlaps_extent(extent, s), row.result) << row.name;
    }
}

TEST_F(Hatching, DoubleAndTripleLinesAreSweptInTheirOrder) {
    region(0, rectangle(0, 0, 100, 100));
    HatchArea a = area(RegionMode::by_points);
    run.settings.angle_count = 1;
    run.settings.hatch_angles[0] = 0;
    run.settings.hatch_pitches[0] = 40;
    run.settings.line_gap = 10;
    struct Row {
        int line_count;
        std::vector<double> ys;
    };
    const Row rows[] = {
        // Lines on the grid 0, 40, 80: the upper lines of the pairs first.
        {2, {5, 45, 85, 35, 75}},
        // Middle lines, then the upper, then the lower ones.
        {3, {40, 80, 10, 50, 90, 30, 70}},
    };
    for (const Row& row : rows) {
        run.settings.line_count = row.line_count;
        reset_attribute_cache(w);
        auto pieces = pieces_of(written_by([&] { line_hatch(w, a); }));
        std::vector<Piece> want;
        for (double y : row.ys) want.push_back({0, y, 100, y});
        expect_pieces(pieces, want, row.line_count == 2 ? "/s2" : "/s3");
    }
}

TEST_F(Hatching, FamiliesOfTwoAnglesShareTheBaseGrid) {
    region(0, rectangle(0, 0, 30, 30));
    HatchArea a = area(RegionMode::by_points);
    run.settings.angle_count = 2;
    run.settings.hatch_angles[0] = 0;
    run.settings.hatch_angles[1] = pi / 2;
    run.settings.hatch_pitches[0] = 10;
    run.settings.hatch_pitches[1] = 10;
    auto pieces = pieces_of(written_by([&] { line_hatch(w, a); }));
    // The vertical family: frame y = -x, so the sweep runs from x = 20 down.
    expect_pieces(pieces,
                  {{0, 10, 30, 10}, {0, 20, 30, 20}, {20, 0, 20, 30}, {10, 0, 10, 30}},
                  "cross hatch");
    // The geometry is back where it was.
    EXPECT_NEAR(run.drawing.regions->outer->x1, 0, 1e-12);
    EXPECT_NEAR(run.drawing.regions->outer->next->x1, 30, 1e-12);
}

TEST_F(Hatching, OutlinesComeFirstInDrawingCoordinates) {
    region(0, rectangle(0, 0, 20, 20));
    GRP* second = region(1, rectangle(100, 0, 120, 20));
    island(second, rectangle(105, 5, 110, 10));
    run.settings.outline_enabled = true;
    run.settings.angle_count = 1;
    run.settings.hatch_angles[0] = pi / 2;
    run.settings.hatch_pitches[0] = 100;
    run.drawing.intake.base_point_x = 7;
    const Figure no_figure{};
    auto lines = written_by([&] {
        generate_hatch(w, run.drawing.pools, run.drawing.regions, run.drawing.text_box_loops, run.drawing.arcs,
                       RegionMode::by_points, no_figure);
    });
    // Region 1 (newest, first in the list) with its island, then region 0.
    std::vector<std::string> outline(lines.begin(), lines.begin() + 24);
    EXPECT_EQ(outline, (std::vector<std::string>{
                           "lg0", "lt1", "lc1", "ly1", " 100 0 120 0", " 120 0 120 20",
                           " 120 20 100 20", " 100 20 100 0", "lg0", "lg0", "lt1", "lc1", "ly1",
                           " 105 5 110 5", " 110 5 110 10", " 110 10 105 10", " 105 10 105 5",
                           "lg0", "lg0", "lt1", "lc1", "ly0", " 0 0 20 0", " 20 0 20 20"}));
    // Vertical lines at x = 7 + 100 k, swept from right to left: x = 107
    // passes the island, x = 7 crosses the first square.
    expect_pieces(pieces_of(std::vector<std::string>(lines.begin() + 27, lines.end())),
                  {{107, 0, 107, 5}, {107, 10, 107, 20}, {7, 0, 7, 20}}, "hatch");
}

TEST_F(Hatching, ReferenceAngleTurnsEveryFamilyIntoTheRightHalf) {
    struct Row {
        const char* name;
        double angle, reference, result;
    };
    const Row rows[] = {
        {"stays", 0, pi / 4, pi / 4},
        {"just above a quarter turn", 0, 3 * pi / 4, 3 * pi / 4 - pi},
        {"half turn", 0, pi, 0},
        {"three quarters", pi / 2, pi, pi / 2},
        {"beyond three quarters stays", 0, 7 * pi / 4, 7 * pi / 4},
        {"negative", -pi / 4, -pi / 2, -3 * pi / 4 + pi},
        {"below minus a half turn", -pi / 2, -3 * pi / 4, -5 * pi / 4 + pi},
    };
    for (const Row& row : rows) {
        for (double& a : run.settings.hatch_angles) a = row.angle;
        run.settings.angle_count = 1;
        apply_reference_angle(run.settings, row.reference);
        for (double a : run.settings.hatch_angles) EXPECT_NEAR(a, row.result, 1e-12) << row.name;
    }
}

}  // namespace

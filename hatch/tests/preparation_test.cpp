// Preparation before the region search: arcs cut at contacts, chords,
// the single-segment rectangle, the merge of overlapping segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernel/geometry.h"
#include "stages/preparation/preparation.h"
#include "model/settings.h"
#include "test_support.h"

namespace {

const double near = 1e-9;  // for values computed along different paths

double rad(double degrees) { return degrees * pi / 180; }

struct Span {
    double start, end;
};

// Pushes an arc on the drawing's arcs (angles in radians).
CDATA* add_arc(RunContext& run, double cx, double cy, double r, double start, double end, double flatness = 1,
               double tilt = 0) {
    CDATA* c = new_cdata(run.drawing.pools);
    c->cx = cx;
    c->cy = cy;
    c->r = r;
    c->start = start;
    c->end = end;
    c->flatness = flatness;
    c->tilt = tilt;
    c->start_deg = start * 180 / pi;
    c->end_deg = end * 180 / pi;
    c->tilt_deg = tilt * 180 / pi;
    c->next = run.drawing.arcs;
    run.drawing.arcs = c;
    return c;
}

std::vector<Span> spans_of(const CDATA* list) {
    std::vector<Span> v;
    for (const CDATA* c = list; c; c = c->next) v.push_back({c->start, c->end});
    return v;
}

std::string show(const std::vector<Span>& v) {
    std::string text;
    for (const Span& s : v) text += "(" + std::to_string(s.start) + ", " + std::to_string(s.end) + ") ";
    return text;
}

bool same_spans(const std::vector<Span>& got, const std::vector<Span>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); i++)
        if (std::fabs(got[i].start - want[i].start) > near || std::fabs(got[i].end - want[i].end) > near)
            return false;
    return true;
}

bool same_segments(const std::vector<Seg>& got, const std::vector<Seg>& want, double bound = near) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); i++)
        if (std::fabs(got[i].x1 - want[i].x1) > bound || std::fabs(got[i].y1 - want[i].y1) > bound ||
            std::fabs(got[i].x2 - want[i].x2) > bound || std::fabs(got[i].y2 - want[i].y2) > bound)
            return false;
    return true;
}

// The point of the arc's ellipse at parameter angle theta.
void arc_point(const CDATA* c, double theta, double& x, double& y) {
    double px = c->r * std::cos(theta), py = c->flatness * c->r * std::sin(theta);
    x = c->cx + px * std::cos(c->tilt) - py * std::sin(c->tilt);
    y = c->cy + px * std::sin(c->tilt) + py * std::cos(c->tilt);
}

// Distance of the point from the infinite line through the segment.
double line_distance(const Seg& s, double x, double y) {
    double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    return std::fabs((x - s.x1) * dy - (y - s.y1) * dx) / std::hypot(dx, dy);
}

class Preparation : public ::testing::Test {
protected:
    RunContext run;
    void SetUp() override {
        run.settings.tolerance = 0.005;  // a drawing at 1:1, after the rescale
    }
};

// --- arcs cut by segments ---

TEST_F(Preparation, ArcsAreCutWhereASegmentCrossesOrTouchesThem) {
    const double full = 2 * pi;
    const double slant = std::atan(0.5);
    // Points on the circle r = 10 about the origin.
    // 0.003 deg from the seam: an arc length of 0.0005, within the end
    // length of an arc at the scale 1 (0.001)
    const double nx = 10 * std::cos(rad(0.003)), ny = 10 * std::sin(rad(0.003));
    const double cx6 = 10 * std::cos(6.0);
    struct Case {
        const char* name;
        Span arc;  // of the circle r = 10 about the origin
        Seg segment;
        std::vector<Span> want;  // the arc list afterwards, the cut record first
    };
    const Case cases[] = {
        {"full circle, slanted line through the centre", {0, full}, {-20, -10, 20, 10},
         {{pi + slant, full}, {slant, pi + slant}, {0, slant}}},
        {"full circle, horizontal line through the centre: the seam is no cut", {0, full}, {-20, 0, 20, 0},
         {{pi, full}, {0, pi}}},
        {"line ending on the circle: one cut at the touching point", {0, full},
         {20, 5, std::sqrt(75.0), 5}, {{pi / 6, full}, {0, pi / 6}}},
        {"line through the arc's start", {0, pi / 2}, {5, -5, 15, 5}, {{0, pi / 2}}},
        {"line crossing the circle outside the arc's span", {0, pi / 2}, {-20, -5, 20, -5}, {{0, pi / 2}}},
        {"crossing 0.003 deg inside the start: cut only at the other crossing", {0, pi},
         {nx + 0.5 * nx, ny + 0.5 * (ny - 10), -0.5 * nx, 10 + 0.5 * (10 - ny)}, {{pi / 2, pi}, {0, pi / 2}}},
        {"full circle crossed 0.003 deg above its seam: still cut at the other crossing", {0, full},
         {nx + 0.5 * (nx + 10), ny + 0.5 * ny, -10 - 0.5 * (nx + 10), -0.5 * ny}, {{pi, full}, {0, pi}}},
        {"arc across angle 0 cut twice: one piece keeps start > end", {-0.5, 0.5}, {cx6, -20, cx6, 20},
         {{2 * pi - 6.0, 0.5}, {6.0, 2 * pi - 6.0}, {2 * pi - 0.5, 6.0}}},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        run.settings.tolerance = 0.005;
        CDATA* arc = add_arc(run, 0, 0, 10, c.arc.start, c.arc.end);
        set_lines(run.drawing, {c.segment});
        split_arcs_by_segments(run.drawing.pools, run.settings.tolerance, run.drawing.arcs, run.drawing.lines);
        EXPECT_TRUE(same_spans(spans_of(run.drawing.arcs), c.want))
            << c.name << ": " << show(spans_of(run.drawing.arcs));
        EXPECT_EQ(run.drawing.arcs, arc) << c.name << ": the cut record stays where it was";
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), {c.segment}, 0)) << c.name << ": segment changed";
    }
}

TEST_F(Preparation, SegmentsBeyondTheArcsBoxAreNotTried) {
    // With the tolerance of a 1:100 drawing the ellipse test accepts a line
    // that passes just outside a large circle; only the box keeps it off.
    run.settings.tolerance = 0.5;
    struct Case {
        double x;
        size_t arcs;
    };
    const Case cases[] = {{104, 3}, {106, 1}};  // the box ends at r + 5 = 105
    for (const Case& c : cases) {
        start_afresh(run);
        add_arc(run, 0, 0, 100, 0, 2 * pi);
        set_lines(run.drawing, {{c.x, -50, c.x, 50}});
        split_arcs_by_segments(run.drawing.pools, run.settings.tolerance, run.drawing.arcs, run.drawing.lines);
        EXPECT_EQ(spans_of(run.drawing.arcs).size(), c.arcs) << "line at x = " << c.x;
    }
    // An ellipse whose second axis is the longer one reaches past its
    // radius: the box is that axis on both sides, the tilt whatever it is.
    for (const Case& c : {Case{134, 3}, Case{156, 1}}) {  // 1.5 x 100 + 5 = 155
        start_afresh(run);
        add_arc(run, 0, 0, 100, 0, 2 * pi, 1.5, rad(90));
        set_lines(run.drawing, {{c.x, -50, c.x, 50}});
        split_arcs_by_segments(run.drawing.pools, run.settings.tolerance, run.drawing.arcs, run.drawing.lines);
        EXPECT_EQ(spans_of(run.drawing.arcs).size(), c.arcs) << "line at x = " << c.x << " by the upright ellipse";
    }
}

TEST_F(Preparation, TiltedEllipseIsCutWhereTheSegmentCrossesIt) {
    CDATA* e = add_arc(run, 5, 5, 10, 0, 2 * pi, 0.5, rad(30));
    Seg s = {5 + 30 * std::cos(rad(100)), 5 + 30 * std::sin(rad(100)), 5 - 30 * std::cos(rad(100)),
             5 - 30 * std::sin(rad(100))};
    set_lines(run.drawing, {s});
    split_arcs_by_segments(run.drawing.pools, run.settings.tolerance, run.drawing.arcs, run.drawing.lines);
    std::vector<Span> spans = spans_of(run.drawing.arcs);
    ASSERT_EQ(spans.size(), 3u) << show(spans);
    // The pieces chain from 0 to 2 pi, and every cut lies on the segment.
    EXPECT_EQ(spans[2].start, 0);
    EXPECT_NEAR(spans[2].end, spans[1].start, near);
    EXPECT_NEAR(spans[1].end, spans[0].start, near);
    EXPECT_EQ(spans[0].end, 2 * pi);
    for (double theta : {spans[1].start, spans[0].start}) {
        double x, y;
        arc_point(e, theta, x, y);
        EXPECT_LT(line_distance(s, x, y), 1e-9) << "cut at " << theta;
    }
}

// The remainder by a full turn is std::fmod's to the last bit: at and
// around the turns where the plain difference takes over and hands back,
// for negative angles, signed zeros and what is not a number, and for
// random angles over several turns.
TEST(TurnRemainder, IsTheRemainderOfTheDivision) {
    const double turn = 2 * pi;
    const double values[] = {0.0, -0.0, turn, 2 * turn, 3 * turn, -turn,
                             std::nextafter(turn, 0.0), std::nextafter(turn, 10.0),
                             std::nextafter(2 * turn, 0.0), std::nextafter(2 * turn, 20.0),
                             1e-300, -1e-300, 1e300, -3.0, INFINITY, -INFINITY, NAN};
    auto same_bits = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    };
    for (double v : values) EXPECT_TRUE(same_bits(turn_remainder(v), std::fmod(v, turn))) << v;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> angle(-3 * turn, 5 * turn);
    for (int i = 0; i < 100000; i++) {
        const double v = angle(random);
        ASSERT_TRUE(same_bits(turn_remainder(v), std::fmod(v, turn))) << v;
    }
}

TEST_F(Preparation, SplitArcKeepsTheEndOnTheCutRecord) {
    struct Case {
        const char* name;
        Span arc;
        ArcCut cut;
        double theta1, theta2;
        Span kept;
        std::vector<Span> pieces;
    };
    const Case cases[] = {
        {"cut across angle 0", {-0.5, 0.5}, ArcCut::first, 6.0, 0, {6.0, 0.5}, {{2 * pi - 0.5, 6.0}}},
        {"angle outside the arc", {-0.5, 0.5}, ArcCut::first, 1.0, 0, {-0.5, 0.5}, {}},
        {"two cuts", {0, 2 * pi}, ArcCut::both, 1.0, 2.0, {2.0, 2 * pi}, {{1.0, 2.0}, {0, 1.0}}},
        {"two cuts, only the first on the arc", {0, 1.5}, ArcCut::both, 1.0, 2.0, {1.0, 1.5}, {{0, 1.0}}},
        {"second angle alone", {0, 1.5}, ArcCut::second, 2.0, 1.0, {1.0, 1.5}, {{0, 1.0}}},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        CDATA* arc = add_arc(run, 0, 0, 10, c.arc.start, c.arc.end);
        CDATA* pieces = nullptr;
        split_arc(run.drawing.pools, pieces, c.cut, arc, c.theta1, c.theta2);
        EXPECT_TRUE(same_spans({{arc->start, arc->end}}, {c.kept})) << c.name;
        EXPECT_NEAR(arc->start_deg, c.kept.start * 180 / pi, near) << c.name;
        EXPECT_TRUE(same_spans(spans_of(pieces), c.pieces)) << c.name << ": " << show(spans_of(pieces));
    }
}

// --- arcs cut at the ends of other arcs ---

TEST_F(Preparation, ArcsAreCutWhereAnotherArcEndsOnThem) {
    const double full = 2 * pi;
    struct ArcIn {
        double cx, cy, r, start, end;
    };
    struct Case {
        const char* name;
        std::vector<ArcIn> arcs;  // pushed in this order: the last one heads the list
        std::vector<Span> want;   // the arc list afterwards
    };
    const Case cases[] = {
        {"two arcs of one circle sharing an end", {{0, 0, 10, 0, pi / 2}, {0, 0, 10, pi / 2, pi}},
         {{pi / 2, pi}, {0, pi / 2}}},
        {"an arc ending on a circle; the circle's seam is the arc's other end",
         {{0, 0, 10, 0, full}, {10, 10, 10, pi, 1.5 * pi}},
         {{pi, 1.5 * pi}, {pi / 2, full}, {0, pi / 2}}},
        {"a circle's seam on the inside of an arc", {{0, 0, 10, 0, full}, {20, 0, 10, pi / 2, 1.5 * pi}},
         {{pi, 1.5 * pi}, {0, full}, {pi / 2, pi}}},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        for (const ArcIn& a : c.arcs) add_arc(run, a.cx, a.cy, a.r, a.start, a.end);
        split_arcs_at_arc_ends(run.drawing.pools, run.settings.tolerance, run.drawing.arcs);
        EXPECT_TRUE(same_spans(spans_of(run.drawing.arcs), c.want))
            << c.name << ": " << show(spans_of(run.drawing.arcs));
    }
}

// An ellipse and a circle through two points of it, one of them an arc
// between those points and the other whole, at the tolerance of a 1:1
// drawing: the whole one is cut at both ends of the arc, wherever those ends
// lie on it. Ellipses with the second axis the shorter and the longer one,
// the one at 80 degrees reaching past its radius.
TEST_F(Preparation, EllipsesAndCirclesAreCutWhereTheOtherEndsOnThem) {
    run.settings.tolerance = 0.005;
    struct Case {
        const char* name;
        double flatness, tilt, from, to;  // the ellipse; parameter angles of the two points
        bool ellipse_whole;                // else the circle is whole and the ellipse an arc
    };
    const Case cases[] = {
        {"elliptic arc ending on a circle", 0.6, rad(30), 1.0, 2.2, false},
        {"circular arc ending on a tilted ellipse", 0.6, rad(30), 1.0, 2.2, true},
        {"elliptic arc with its longer second axis ending on a circle", 1.6, rad(-20), rad(80), rad(100), false},
        {"circular arc ending on an ellipse beyond its radius", 1.6, rad(-20), rad(80), rad(100), true},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        CDATA ellipse{};
        ellipse.cx = 3;
        ellipse.cy = 4;
        ellipse.r = 20;
        ellipse.flatness = c.flatness;
        ellipse.tilt = c.tilt;
        double ax, ay, bx, by;
        arc_point(&ellipse, c.from, ax, ay);
        arc_point(&ellipse, c.to, bx, by);
        // The circle's centre on the line halfway between the points, on the
        // side away from the ellipse's centre, so that the two cross there.
        const double mx = (ax + bx) / 2, my = (ay + by) / 2;
        const double nx = -(by - ay), ny = bx - ax;
        const double side = (mx - ellipse.cx) * nx + (my - ellipse.cy) * ny > 0 ? 1.0 : -1.0;
        const double ox = mx + side * 0.7 * nx, oy = my + side * 0.7 * ny;
        const double radius = std::hypot(ax - ox, ay - oy);
        double first = std::atan2(ay - oy, ax - ox), second = std::atan2(by - oy, bx - ox);
        if (second < first) second += 2 * pi;
        if (c.ellipse_whole) {
            add_arc(run, ellipse.cx, ellipse.cy, ellipse.r, 0, 2 * pi, ellipse.flatness, ellipse.tilt);
            add_arc(run, ox, oy, radius, first, second);
        } else {
            add_arc(run, ox, oy, radius, 0, 2 * pi);
            add_arc(run, ellipse.cx, ellipse.cy, ellipse.r, c.from, c.to, ellipse.flatness, ellipse.tilt);
        }
        split_arcs_at_arc_ends(run.drawing.pools, run.settings.tolerance, run.drawing.arcs);
        // The whole one is the second arc of the list, in pieces after it.
        int pieces = 0;
        bool cut_at[2] = {false, false};
        for (const CDATA* a = run.drawing.arcs->next; a; a = a->next) {
            pieces++;
            for (double theta : {a->start, a->end}) {
                double x, y;
                arc_point(a, theta, x, y);
                if (std::hypot(x - ax, y - ay) < 1e-6) cut_at[0] = true;
                if (std::hypot(x - bx, y - by) < 1e-6) cut_at[1] = true;
            }
        }
        EXPECT_EQ(pieces, 3) << c.name << ": " << show(spans_of(run.drawing.arcs));
        EXPECT_TRUE(cut_at[0] && cut_at[1]) << c.name << ": " << show(spans_of(run.drawing.arcs));
    }
}

// --- chords ---

TEST_F(Preparation, ChordsOfAtMostFifteenDegreesFollowEachArc) {
    const double hair = 0.0001;  // arc length 0.001 at r = 10: below the tolerance
    std::vector<double> circle;
    for (int i = 0; i <= 24; i++) circle.push_back(rad(15.0 * i));
    const double s0 = 5.5 - 2 * pi;
    struct Case {
        const char* name;
        Span arc;
        std::vector<double> ends;  // parameter angles of the chord ends, counter-clockwise
    };
    const Case cases[] = {
        {"full circle", {0, 2 * pi}, circle},
        {"40 degrees", {rad(10), rad(50)}, {rad(10), rad(25), rad(40), rad(50)}},
        {"30 degrees: no empty third chord", {0, rad(30)}, {0, rad(15), rad(30)}},
        {"a hair over 30 degrees: the second chord reaches the end", {0, rad(30) + hair},
         {0, rad(15), rad(30) + hair}},
        {"across angle 0", {5.5, 0.5},
         {s0, s0 + rad(15), s0 + rad(30), s0 + rad(45), s0 + rad(60), 0.5}},
        {"span within the tolerance: no chord", {1.0, 1.0002}, {}},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        CDATA* arc = add_arc(run, 3, 4, 10, c.arc.start, c.arc.end);
        arc->id = 17;
        arcs_to_chords(run.drawing, run.settings.tolerance);
        std::vector<Seg> want;
        for (size_t i = 0; i + 1 < c.ends.size(); i++) {
            double x1, y1, x2, y2;
            arc_point(arc, c.ends[i], x1, y1);
            arc_point(arc, c.ends[i + 1], x2, y2);
            want.insert(want.begin(), {x1, y1, x2, y2});  // the last chord heads the list
        }
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), want))
            << c.name << ": " << show(segments_of(run.drawing.lines));
        for (const LDATA* s = run.drawing.lines; s; s = s->next) {
            EXPECT_EQ(s->arc, arc) << c.name;
            EXPECT_EQ(s->id, 17) << c.name;
            EXPECT_EQ(s->mark_lo + s->mark_hi, 0u) << c.name;
        }
    }
}

TEST_F(Preparation, EllipseChordsMeetExactlyOnTheEllipse) {
    CDATA* e = add_arc(run, 3, 4, 10, 0.2, 2.0, 0.4, rad(25));
    arcs_to_chords(run.drawing, run.settings.tolerance);
    std::vector<Seg> chords = segments_of(run.drawing.lines);
    std::reverse(chords.begin(), chords.end());  // counter-clockwise
    ASSERT_EQ(chords.size(), 7u);                 // 1.8 rad is 103.1 degrees
    for (size_t i = 0; i < chords.size(); i++) {
        double theta = std::min(0.2 + rad(15) * i, 2.0), x, y;
        arc_point(e, theta, x, y);
        EXPECT_NEAR(chords[i].x1, x, near) << "chord " << i;
        EXPECT_NEAR(chords[i].y1, y, near) << "chord " << i;
        if (i + 1 < chords.size()) {
            EXPECT_EQ(chords[i].x2, chords[i + 1].x1) << "chord " << i;
            EXPECT_EQ(chords[i].y2, chords[i + 1].y1) << "chord " << i;
        }
    }
    double x, y;
    arc_point(e, 2.0, x, y);
    EXPECT_NEAR(chords.back().x2, x, near);
    EXPECT_NEAR(chords.back().y2, y, near);
}

// --- the single-segment rectangle ---

TEST_F(Preparation, SingleSegmentBecomesARectangleTowardsThePoint) {
    const double w = std::sqrt(50.0 * 50 + 30.0 * 30);
    struct Case {
        const char* name;
        double px, py;
        std::vector<Seg> want;  // the line list afterwards, head first
        double cx, cy;          // the point afterwards
    };
    const Case cases[] = {
        {"point above", 50, 20,
         {{100, 20, 100, 0}, {100, 20, 0, 20}, {0, 0, 0, 20}, {0, 0, 100, 0}}, 50, 10},
        {"point below: the segment is reversed first", 50, -20,
         {{0, -20, 0, 0}, {0, -20, 100, -20}, {100, 0, 100, -20}, {100, 0, 0, 0}}, 50, -10},
        {"point beyond the end: the distance from the end", 150, 30,
         {{100, w, 100, 0}, {100, w, 0, w}, {0, 0, 0, w}, {0, 0, 100, 0}}, 50, w / 2},
        {"point on the line beyond the end", 130, 0,
         {{100, 30, 100, 0}, {100, 30, 0, 30}, {0, 0, 0, 30}, {0, 0, 100, 0}}, 50, 15},
        {"point on the segment: only the reversed copy is added", 50, 0,
         {{100, 0, 0, 0}, {0, 0, 100, 0}}, 50, 0},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        set_lines(run.drawing, {{0, 0, 100, 0}});
        add_point(run.drawing, c.px, c.py);
        ASSERT_TRUE(single_segment(run.drawing.lines));
        make_single_line_rectangle(run.drawing, run.settings.tolerance);
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), c.want))
            << c.name << ": " << show(segments_of(run.drawing.lines));
        EXPECT_NEAR(run.drawing.points->x, c.cx, near) << c.name;
        EXPECT_NEAR(run.drawing.points->y, c.cy, near) << c.name;
        for (const LDATA* s = run.drawing.lines; s; s = s->next) EXPECT_EQ(s->arc, nullptr) << c.name;
    }
}

TEST_F(Preparation, RectangleStepOnlyForOneSegmentWithAPointAndNoBand) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;
        bool arc;  // one arc of 10 degrees as well
        bool point;
        bool offset_mode;
        size_t segments;  // in the line list after the preparation
    };
    const Case cases[] = {
        {"one line and a point", {{0, 0, 100, 0}}, false, true, false, 4},
        {"one line, no point: left alone", {{0, 0, 100, 0}}, false, false, false, 1},
        {"one line in band mode", {{0, 0, 100, 0}}, false, true, true, 1},
        {"two lines", {{0, 0, 100, 0}, {0, 10, 100, 10}}, false, true, false, 2},
        {"one arc of 10 degrees is one chord", {}, true, true, false, 4},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        run.settings.tolerance = 0.005;
        set_lines(run.drawing, c.lines);
        if (c.arc) add_arc(run, 0, 0, 100, rad(20), rad(30));
        if (c.point) add_point(run.drawing, 50, 200);
        run.settings.offset_mode = c.offset_mode;
        prepare_geometry(run.drawing, run.settings);
        EXPECT_EQ(segments_of(run.drawing.lines).size(), c.segments) << c.name;
    }
}

TEST_F(Preparation, RectangleWithAPointOnTheSegmentLeavesTheSegmentOnly) {
    set_lines(run.drawing, {{0, 0, 100, 0}});
    add_point(run.drawing, 50, 0);
    prepare_geometry(run.drawing, run.settings);
    // The reversed copy, at the head, takes the segment as its repeat.
    EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), {{100, 0, 0, 0}}));
}

// --- merge of overlapping segments ---

TEST_F(Preparation, MergeRemovesRepeatsAndFusesOverlaps) {
    run.settings.tolerance = 0.5;
    const double a5 = rad(0.0005), a2 = rad(0.002);
    const double across = 0.69 / std::sqrt(2.0), apart = 0.8 / std::sqrt(2.0);
    struct Case {
        const char* name;
        std::vector<Seg> in, want;  // head first
    };
    const Case cases[] = {
        {"identical", {{0, 0, 10, 0}, {0, 0, 10, 0}}, {{0, 0, 10, 0}}},
        {"same segment reversed", {{0, 0, 10, 0}, {10, 0, 0, 0}}, {{0, 0, 10, 0}}},
        {"overlapping", {{0, 0, 10, 0}, {5, 0, 20, 0}}, {{0, 0, 20, 0}}},
        {"end to end", {{0, 0, 10, 0}, {10, 0, 20, 0}}, {{0, 0, 20, 0}}},
        {"gap wider than the tolerance", {{0, 0, 10, 0}, {12, 0, 20, 0}}, {{0, 0, 10, 0}, {12, 0, 20, 0}}},
        {"parallel 0.2 apart with ends within the tolerance: a repeat", {{0, 0, 10, 0}, {0, 0.2, 10, 0.2}},
         {{0, 0, 10, 0}}},
        {"ends off by just under the tolerance on both axes: a repeat", {{0, 0, 10, 0}, {0.45, 0.45, 10.45, 0.45}},
         {{0, 0, 10, 0}}},
        {"parallel 0.05 apart: inside the grown box", {{0, 0, 10, 0}, {2, 0.05, 12, 0.05}}, {{0, 0, 12, 0.05}}},
        {"parallel 0.2 apart: outside the grown boxes", {{0, 0, 10, 0}, {2, 0.2, 12, 0.2}},
         {{0, 0, 10, 0}, {2, 0.2, 12, 0.2}}},
        // The slopes are compared only after rises of 0.1 or less are set to
        // 0, so the angle bound bites on long segments only.
        {"0.0005 degree apart", {{0, 0, 10000, 0}, {5000, 0, 5000 + 15000 * std::cos(a5), 15000 * std::sin(a5)}},
         {{0, 0, 5000 + 15000 * std::cos(a5), 15000 * std::sin(a5)}}},
        {"0.002 degree apart", {{0, 0, 10000, 0}, {5000, 0, 5000 + 15000 * std::cos(a2), 15000 * std::sin(a2)}},
         {{0, 0, 10000, 0}, {5000, 0, 5000 + 15000 * std::cos(a2), 15000 * std::sin(a2)}}},
        {"0.002 degree apart but short: its rise counts as level",
         {{0, 0, 10, 0}, {5, 0, 5 + 15 * std::cos(a2), 15 * std::sin(a2)}},
         {{0, 0, 5 + 15 * std::cos(a2), 15 * std::sin(a2)}}},
        {"vertical segment turned upwards though nothing merges", {{0, 10, 0, 0}, {50, 0, 60, 5}},
         {{0, 0, 0, 10}, {50, 0, 60, 5}}},
        {"steep pieces merged along y", {{0, 0, 1, 10}, {0.5, 5, 2, 20}}, {{0, 0, 2, 20}}},
        {"leftward segments merged from left to right", {{10, 0, 0, 0}, {20, 0, 5, 0}}, {{0, 0, 20, 0}}},
        {"too short for a slope: never merged, not reversed",
         {{0, 0, 10, 0}, {3.08, 0.05, 3, 0}}, {{0, 0, 10, 0}, {3.08, 0.05, 3, 0}}},
        {"too short for a slope, but repeated", {{3, 0, 3.08, 0.05}, {3, 0, 3.08, 0.05}}, {{3, 0, 3.08, 0.05}}},
        {"too short for a slope, repeated off by just under the tolerance",
         {{3, 0, 3.08, 0.05}, {3.45, -0.45, 3.53, -0.4}}, {{3, 0, 3.08, 0.05}}},
        // A slanted segment steeper than -45 degrees is reversed by every
        // call of the pair test, also by a crossing segment that cannot
        // merge with it: two calls leave it as it was, three reverse it
        // (the repeat of the crossing segment is removed in the second step,
        // after its call with the steep one in the first).
        {"steep segment crossed once: two calls", {{0, 10, 1, 0}, {-5, 5, 5, 6}}, {{0, 10, 1, 0}, {-5, 5, 5, 6}}},
        {"steep segment crossed by a repeated segment: three calls",
         {{0, 10, 1, 0}, {-5, 5, 5, 6}, {-5, 5, 5, 6}}, {{1, 0, 0, 10}, {-5, 5, 5, 6}}},
        // Pairs that join at the edge of the reach the indexed merge asks
        // its grid about (see below): a diagonal piece whose end lies 0.69
        // from the other's line (the band is 0.707 at the scale 100), and a
        // level piece whose end lies 0.1 beyond the other's end and 0.05
        // above it.
        {"diagonal, 0.69 apart", {{0, 0, 10, 10}, {5 - across, 5 + across, 15 - across, 15 + across}},
         {{0, 0, 15 - across, 15 + across}}},
        {"diagonal, 0.69 apart, the other first", {{5 - across, 5 + across, 15 - across, 15 + across}, {0, 0, 10, 10}},
         {{0, 0, 15 - across, 15 + across}}},
        {"diagonal, 0.8 apart: no join", {{0, 0, 10, 10}, {5 - apart, 5 + apart, 15 - apart, 15 + apart}},
         {{0, 0, 10, 10}, {5 - apart, 5 + apart, 15 - apart, 15 + apart}}},
        {"level, overlapping 0.1 and 0.05 above", {{0, 0, 10, 0}, {9.9, 0.05, 20, 0.05}}, {{0, 0, 20, 0.05}}},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        set_lines(run.drawing, c.in);
        merge_overlaps(run.drawing.pools, run.settings.tolerance, run.drawing.lines);
        std::vector<Seg> got = segments_of(run.drawing.lines);
        EXPECT_TRUE(same_segments(got, c.want)) << c.name << ": " << show(got);
        for (const Seg& s : got)
            EXPECT_TRUE(std::isfinite(s.x1 + s.y1 + s.x2 + s.y2)) << c.name << ": " << show(got);
    }
}

// The indexed merge asks its grid about the segments within the reach of a
// join (on_segment_margin and the square root of the tolerance taken with
// the scale, with the tolerance to spare): an end that point_on_segment
// puts on a segment lies within on_margin + band of the segment itself,
// also beyond its ends and at every slope.
TEST_F(Preparation, AnEndOnASegmentLiesWithinTheReachOfAJoin) {
    std::mt19937_64 rng(17122026);
    std::uniform_real_distribution<double> unit(0, 1);
    for (double t : {0.5, 0.005, 5.0}) {
        const double ratio = t / initial_tolerance;
        const double margin = on_segment_margin * ratio, band = std::sqrt(t * ratio);
        int on = 0;
        for (int i = 0; i < 40000; i++) {
            // A segment longer than the slope snap (0.1), and a point near one of its ends.
            const double length = (0.1 + unit(rng) * 3) * ratio, angle = unit(rng) * 2 * pi;
            const double x1 = (unit(rng) - 0.5) * 100 * ratio, y1 = (unit(rng) - 0.5) * 100 * ratio;
            LDATA b = seg(x1, y1, x1 + length * std::cos(angle), y1 + length * std::sin(angle));
            const bool at_start = unit(rng) < 0.5;
            const double ex = at_start ? b.x1 : b.x2, ey = at_start ? b.y1 : b.y2;
            const double px = ex + (unit(rng) - 0.5) * 2 * ratio, py = ey + (unit(rng) - 0.5) * 2 * ratio;
            if (!point_on_segment(&b, px, py, t)) continue;
            on++;
            // The distance from the point to the segment.
            const double dx = b.x2 - b.x1, dy = b.y2 - b.y1;
            const double along = std::clamp(((px - b.x1) * dx + (py - b.y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double d = std::hypot(px - (b.x1 + along * dx), py - (b.y1 + along * dy));
            ASSERT_LE(d, (margin + band) * (1 + 1e-12)) << "t " << t << " point " << px << " " << py;
        }
        EXPECT_GT(on, 1000) << t;
    }
}

TEST_F(Preparation, MergeVisitsThePairsInListOrder) {
    run.settings.tolerance = 0.5;
    // Four pieces of one line, each reaching the next only through the one
    // between them; P2 runs backwards.
    const Seg pieces[] = {{0, 0, 10, 0}, {8, 0, 20, 0}, {30, 0, 18, 0}, {28, 0, 40, 0}};
    struct Case {
        const char* name;
        std::vector<int> order;  // pieces, head first
        std::vector<Seg> want;
        std::vector<int> ids;  // the surviving pieces
    };
    const Case cases[] = {
        {"the outer segment grows along the list", {0, 1, 2}, {{0, 0, 30, 0}}, {0}},
        {"a piece passed before the growth takes the grown one later", {0, 2, 1}, {{0, 0, 30, 0}}, {2}},
        // P3 is outer before P0 grows, and P0 meets P3 before it grows:
        // one pass over the pairs leaves them overlapping.
        {"an overlap that arises after both passes stays", {3, 0, 1, 2},
         {{18, 0, 40, 0}, {0, 0, 20, 0}}, {3, 0}},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        std::vector<Seg> in;
        for (int i : c.order) in.push_back(pieces[i]);
        set_lines(run.drawing, in);
        int k = 0;
        for (LDATA* s = run.drawing.lines; s; s = s->next) s->id = c.order[k++];
        merge_overlaps(run.drawing.pools, run.settings.tolerance, run.drawing.lines);
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), c.want))
            << c.name << ": " << show(segments_of(run.drawing.lines));
        std::vector<int> ids;
        for (const LDATA* s = run.drawing.lines; s; s = s->next) ids.push_back(s->id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

// Segments that grew in their own outer step, met by a later one: B grows
// over C after passing A, Q grows over R after passing A. A then takes B,
// and only then reaches Q, which lies within A's new reach only as grown
// (far beyond it as it was).
TEST_F(Preparation, MergeMeetsEarlierGrownSegmentsAsGrown) {
    run.settings.tolerance = 0.5;
    enum { B, Q, A, C, R };
    const std::vector<Seg> in = {{0, 0, 10, 0}, {100, 0, 110, 0}, {12, 0, 30, 0}, {9, 0, 12.5, 0}, {29, 0, 105, 0}};
    set_lines(run.drawing, in);
    int k = 0;
    for (LDATA* s = run.drawing.lines; s; s = s->next) s->id = k++;
    merge_overlaps(run.drawing.pools, run.settings.tolerance, run.drawing.lines);
    EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), {{0, 0, 110, 0}}))
        << show(segments_of(run.drawing.lines));
    ASSERT_NE(run.drawing.lines, nullptr);
    EXPECT_EQ(run.drawing.lines->id, A);
}

TEST_F(Preparation, SurvivingSegmentKeepsItsIdAndMarks) {
    run.settings.tolerance = 0.5;
    CDATA* arc = add_arc(run, 0, 0, 10, 0, 1);
    // The head is a chord of the arc; it absorbs a repeat of itself, and
    // keeps its arc while what it absorbs lies within its own ends. Once it
    // grows beyond them it is no chord of the arc any more: a crossing with
    // it must not move onto the arc.
    struct Case {
        const char* name;
        std::vector<Seg> in;  // head first; the head is the chord
        Seg want;
        bool chord;
    };
    const Case cases[] = {
        {"a repeat and a piece within it", {{0, 0, 10, 0}, {2, 0, 8, 0}, {0, 0, 10, 0}}, {0, 0, 10, 0}, true},
        {"grown by a line beyond its end", {{0, 0, 10, 0}, {5, 0, 20, 0}, {0, 0, 10, 0}}, {0, 0, 20, 0}, false},
    };
    for (const Case& c : cases) {
        start_afresh(run);
        set_lines(run.drawing, c.in);
        run.drawing.lines->id = 7;
        run.drawing.lines->arc = arc;
        run.drawing.lines->mark_lo = 1;
        LDATA* head = run.drawing.lines;
        merge_overlaps(run.drawing.pools, run.settings.tolerance, run.drawing.lines);
        ASSERT_EQ(run.drawing.lines, head) << c.name;
        EXPECT_EQ(run.drawing.lines->next, nullptr) << c.name;
        EXPECT_EQ(run.drawing.lines->id, 7) << c.name;
        EXPECT_EQ(run.drawing.lines->arc, c.chord ? arc : nullptr) << c.name;
        EXPECT_EQ(run.drawing.lines->mark_lo, 1u) << c.name;
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), {c.want})) << c.name;
    }
}

TEST_F(Preparation, TangentChordOfASmallArcStaysApartFromTheSide) {
    // The last 15-degree chord of a half circle of radius 2.5 at (10, 0) and
    // the side it meets at a tangent: its rise of 0.085 is no slope of 0 on a
    // drawing at 1:1, nor is the rise of 8.5 of the same shape at 1:100.
    struct Case {
        const char* name;
        double tolerance, size;
    };
    const Case cases[] = {{"1:1", 0.005, 1}, {"1:100", 0.5, 100}};
    for (const Case& c : cases) {
        start_afresh(run);
        run.settings.tolerance = c.tolerance;
        const double k = c.size;
        const Seg chord = {k * (10 + 2.5 * std::cos(rad(75))), k * 2.5 * std::sin(rad(75)), k * 10, k * 2.5};
        const Seg side = {k * 10, k * 2.5, k * 5, k * 2.5};
        set_lines(run.drawing, {chord, side});
        merge_overlaps(run.drawing.pools, run.settings.tolerance, run.drawing.lines);
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), {chord, side}))
            << c.name << ": " << show(segments_of(run.drawing.lines));
    }
}

TEST_F(Preparation, ParallelChordsOfTouchingCirclesStayApart) {
    // Circles of radius 1.5 and 1 touching at -40 degrees of the first: its
    // chord from -45 to -30 degrees and the second's from 135 to 150 degrees
    // are parallel, 0.0214 apart on a drawing at 1:1 (2.14 at 1:100). The
    // band within which a point lies on a segment follows the scale, so
    // neither is taken for a repeat of the other at either scale.
    for (double scale : {1.0, 10.0, 100.0}) {
        start_afresh(run);
        run.settings.tolerance = 0.005 * scale;
        const double k = scale, bx = 4 + 2.5 * std::cos(rad(-40)), by = 6.5 + 2.5 * std::sin(rad(-40));
        auto chord = [&](double cx, double cy, double r, double a, double b) {
            return Seg{k * (cx + r * std::cos(rad(a))), k * (cy + r * std::sin(rad(a))),
                       k * (cx + r * std::cos(rad(b))), k * (cy + r * std::sin(rad(b)))};
        };
        const Seg first = chord(4, 6.5, 1.5, -45, -30), second = chord(bx, by, 1, 135, 150);
        set_lines(run.drawing, {first, second});
        merge_overlaps(run.drawing.pools, run.settings.tolerance, run.drawing.lines);
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), {first, second}))
            << "scale " << scale << ": " << show(segments_of(run.drawing.lines));
    }
}

// merge_collinear decides the turn of each segment and the parallel test
// from the slope quotient and the cross product where those decide alone;
// the model here takes the slope angles every time, as the rule is stated:
// a segment whose slope angle is below -45 degrees is reversed, and lines
// whose slope angles differ by 0.001 degree or more are not merged.
TEST_F(Preparation, MergeCollinearTurnsAndComparesAsTheSlopeAngles) {
    run.settings.tolerance = 0.5;
    const double bound = scaled_bound(slope_snap, run.settings.tolerance);
    // The snapped direction, the slope angle and the turned segment of the model.
    auto model_upright = [&](Seg& s, double& theta) {
        auto direction = [&](double& dx, double& dy) {
            dx = s.x2 - s.x1;
            dy = s.y2 - s.y1;
            if (std::fabs(dx) <= bound) dx = 0;
            if (std::fabs(dy) <= bound) dy = 0;
        };
        double dx, dy;
        direction(dx, dy);
        if (dx == 0 && dy == 0) return false;
        theta = slope_angle(dy, dx);
        if (theta < -pi / 4) {
            s = {s.x2, s.y2, s.x1, s.y1};
            direction(dx, dy);
            theta = slope_angle(dy, dx);
        }
        return true;
    };
    const double ulp = std::ldexp(1.0, -52);
    // Directions (dx, dy) of A and B, both starting at the origin: slopes at
    // and around -1, the edges of the quotients that decide alone, and
    // angles around 0.001 degree apart.
    struct Pair {
        double ax, ay, bx, by;
    };
    std::vector<Pair> pairs;
    const double quotients[] = {-1, -1 - ulp, -1 + ulp / 2, -1.5, -1.5 - 2 * ulp, -0.5, -0.5 + ulp, -0.7, -3, 0.2};
    for (double q : quotients) {
        for (double length : {100.0, -100.0, 1e4}) {
            pairs.push_back({length, q * length, 50, 0});
            pairs.push_back({length, q * length, length * (1 + ulp), q * length});
            pairs.push_back({0, 200, length, q * length});
        }
    }
    for (double degrees : {0.0005, 0.001 - 1e-9, 0.001, 0.001 + 1e-9, 0.0573, 0.0574, 1.0, 45.0, 90.0, 135.0}) {
        const double a = rad(degrees);
        for (double base : {0.0, 30.0, -44.9995, 89.9995}) {
            const double b = rad(base);
            pairs.push_back({1e4 * std::cos(b), 1e4 * std::sin(b), 1e4 * std::cos(a + b), 1e4 * std::sin(a + b)});
        }
    }
    for (const Pair& p : pairs) {
        Seg ma = {0, 0, p.ax, p.ay}, mb = {0, 0, p.bx, p.by};
        double ta = 0, tb = 0;
        bool sloped = model_upright(ma, ta);
        sloped = model_upright(mb, tb) && sloped;
        const bool parallel = sloped && std::fabs(ta - tb) < pi / 180000;
        start_afresh(run);
        set_lines(run.drawing, {{0, 0, p.ax, p.ay}, {0, 0, p.bx, p.by}});
        LDATA* a = run.drawing.lines;
        LDATA* b = a->next;
        double p1[2], p2[2];
        const bool joined = merge_collinear(a, b, p1, p2, run.settings.tolerance);
        const std::string name = "(" + std::to_string(p.ax) + ", " + std::to_string(p.ay) + ") and (" +
                                 std::to_string(p.bx) + ", " + std::to_string(p.by) + ")";
        EXPECT_TRUE(same_segments(segments_of(run.drawing.lines), {ma, mb}, 0))
            << name << ": " << show(segments_of(run.drawing.lines));
        // Both start at the origin: merged exactly when parallel.
        EXPECT_EQ(joined, parallel) << name;
    }
}

// --- the whole preparation ---

TEST_F(Preparation, ChordsMeetTheLinesExactlyWhereTheArcDid) {
    // A circle through the sides of a square, and an arc ending on one side.
    add_arc(run, 0, 0, 12, 0, 2 * pi);
    add_arc(run, 0, 20, 10, pi, 2 * pi);  // ends at (-10, 20) and (10, 20) on the top side
    const std::vector<Seg> square = {{-10, -10, 10, -10}, {10, -10, 10, 20}, {10, 20, -10, 20}, {-10, 20, -10, -10}};
    set_lines(run.drawing, square);
    prepare_geometry(run.drawing, run.settings);
    // Each crossing of a side with the circle is an end of two chords.
    const double h = std::sqrt(144.0 - 100.0);
    const double crossings[][2] = {{10, h}, {10, -h}, {-10, h}, {-10, -h}, {h, -10}, {-h, -10}};
    for (const auto& p : crossings) {
        int ends = 0;
        for (const LDATA* s = run.drawing.lines; s; s = s->next) {
            if (!s->arc) continue;
            if (std::hypot(s->x1 - p[0], s->y1 - p[1]) < 1e-9) ends++;
            if (std::hypot(s->x2 - p[0], s->y2 - p[1]) < 1e-9) ends++;
        }
        EXPECT_EQ(ends, 2) << "crossing (" << p[0] << ", " << p[1] << ")";
    }
    // The lines are not cut; all four sides are still there once.
    int lines = 0;
    for (const LDATA* s = run.drawing.lines; s; s = s->next) lines += s->arc == nullptr;
    EXPECT_EQ(lines, 4);
}

}  // namespace

// Geometric primitives and list operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/geometry.h"
#include "model/settings.h"
#include "test_support.h"

namespace {

// An arc of the whole ellipse about (cx, cy).
CDATA ellipse(double cx, double cy, double r, double flatness, double tilt) {
    // Every field not set here stays zero from the value-initialisation, so start and end are both
    // 0 and next is null.
    CDATA a{};
    a.cx = cx;
    a.cy = cy;
    a.r = r;
    a.flatness = flatness;
    a.tilt = tilt;
    return a;
}

// Node pointers in list order, so tests can compare which nodes a list holds and not only their
// values.
std::vector<LDATA*> nodes_of(LDATA* head) {
    std::vector<LDATA*> v;
    for (LDATA* s = head; s; s = s->next) v.push_back(s);
    return v;
}

// Each test gets a fresh RunContext; a test that changes run.settings.tolerance affects only
// itself, and every call below takes the tolerance as an argument.
class Geometry : public ::testing::Test {
protected:
    RunContext run;
};

// --- comparisons and measures ---

TEST_F(Geometry, DistanceIgnoresADifferenceBelowTheAxisShortcut) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2, expected;
    };
    const Case cases[] = {
        {"x difference ignored", 0, 0, 0.0005, 3, 3.0},
        {"y difference ignored", 0, 0, 3, -0.0009, 3.0},
        {"both below the shortcut", 0, 0, 0.0005, 0.0002, 0.0002},
        {"just at the shortcut counts", 0, 0, 0.001, 3, std::sqrt(0.001 * 0.001 + 9.0)},
        {"pythagoras", 0, 0, 3, 4, 5.0},
        {"reversed points", 3, 4, 0, 0, 5.0},
    };
    // At the fresh tolerance the shortcut is 0.001: a difference strictly below it is dropped and
    // the other difference is the distance, so (0.0005, 3) gives 3 and (0.0005, 0.0002) gives
    // 0.0002, while 0.001 itself goes into the square root.
    for (const Case& c : cases)
        EXPECT_EQ(distance(c.x1, c.y1, c.x2, c.y2, run.settings.tolerance), c.expected) << c.name;
    // ldata_length applies the same shortcut: dx 0.0004 is dropped, leaving the length 6 - 1 = 5
    // exactly.
    LDATA s = seg(1, 1, 1.0004, 6);
    EXPECT_EQ(ldata_length(&s, run.settings.tolerance), 5.0);
}

// At the fresh tolerance a difference of 0.5 is on the boundary: nearly_equal(1, 1.5) is false,
// and points_equal with an x difference of 0.5 and a y difference of 0 is true.
TEST_F(Geometry, TolerantComparisonsReadTheToleranceAtEachCall) {
    // nearly_equal is strict, points_equal inclusive.
    EXPECT_TRUE(nearly_equal(1.0, 1.25, run.settings.tolerance));
    EXPECT_FALSE(nearly_equal(1.0, 1.5, run.settings.tolerance));
    EXPECT_TRUE(points_equal(1.0, 1.5, 2.0, 1.5, run.settings.tolerance));
    EXPECT_FALSE(points_equal(1.0, 1.5, 2.0, 2.6, run.settings.tolerance));
    // Arguments run x, x, y, y.
    EXPECT_TRUE(points_equal(1.0, 1.0, 7.0, 7.0, run.settings.tolerance));
    EXPECT_FALSE(points_equal(1.0, 7.0, 1.0, 7.0, run.settings.tolerance));
    // within takes its bound directly and is strict: 0.1 < 0.2 holds, 0.5 < 0.5 does not.
    EXPECT_TRUE(within(1.0, 1.1, 0.2));
    EXPECT_FALSE(within(1.0, 1.5, 0.5));

    // The same calls now use the new value: 0.25 is no longer near, 0.004 still is, and 0.5 is
    // not.
    run.settings.tolerance = 0.005;
    EXPECT_FALSE(nearly_equal(1.0, 1.25, run.settings.tolerance));
    EXPECT_TRUE(points_equal(1.0, 1.004, 2.0, 2.0, run.settings.tolerance));
    EXPECT_FALSE(points_equal(1.0, 1.5, 2.0, 1.5, run.settings.tolerance));
}

// direction_angle takes dx and dy and gives an angle in [0, 2 pi), so (1, -1) is 1.75 pi rather
// than -pi/4.
TEST_F(Geometry, DirectionAngleRunsFromZeroToTwoPi) {
    EXPECT_EQ(direction_angle(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(direction_angle(0, 1), pi / 2);
    EXPECT_DOUBLE_EQ(direction_angle(-1, 0), pi);
    EXPECT_DOUBLE_EQ(direction_angle(0, -1), 1.5 * pi);
    EXPECT_DOUBLE_EQ(direction_angle(1, -1), 1.75 * pi);
}

// The ends are (3, 4) apart, so the unit direction is (0.6, 0.8).
TEST_F(Geometry, DirectionAndLineEquationOfASegment) {
    LDATA s = seg(1, 2, 4, 6);  // length 5
    double ux, uy;
    segment_direction(&s, ux, uy);
    EXPECT_DOUBLE_EQ(ux, 0.6);
    EXPECT_DOUBLE_EQ(uy, 0.8);

    double a, b, c;
    line_equation(&s, a, b, c);
    EXPECT_DOUBLE_EQ(a, -0.8);  // unit normal on the left
    EXPECT_DOUBLE_EQ(b, 0.6);
    // Both ends satisfy the equation, so a x + b y + c is the signed distance from the line,
    // positive to the left of the direction from start to end.
    EXPECT_NEAR(a * s.x1 + b * s.y1 + c, 0.0, 1e-12);
    EXPECT_NEAR(a * s.x2 + b * s.y2 + c, 0.0, 1e-12);
    // A point 2 units to the left of the line.
    EXPECT_NEAR(a * (1 - 1.6) + b * (2 + 1.2) + c, 2.0, 1e-12);
}

// distance_from_nearer_end(length, t) takes a parameter t along the segment and returns length
// times the smaller of |t| and |1 - t|: t 0.2 gives 2, t 1.4 gives 0.4 × 10 = 4.
TEST_F(Geometry, DistanceFromNearerEnd) {
    EXPECT_DOUBLE_EQ(distance_from_nearer_end(10, 0.2), 2.0);
    EXPECT_DOUBLE_EQ(distance_from_nearer_end(10, -0.3), 3.0);  // beyond the start
    EXPECT_DOUBLE_EQ(distance_from_nearer_end(10, 0.9), 1.0);
    EXPECT_DOUBLE_EQ(distance_from_nearer_end(10, 1.4), 4.0);   // beyond the end
    EXPECT_DOUBLE_EQ(distance_from_nearer_end(10, 0.5), 5.0);
}

// Both angles are reduced to one turn but the difference is not taken around 0: 0.001 and 2 pi -
// 0.001 differ by almost 2 pi and so are unequal, while -0.5 and 2 pi - 0.5 reduce to the same
// angle.
TEST_F(Geometry, AnglesEqualReducesButDoesNotWrap) {
    struct Case {
        const char* name;
        double a, b, bound;
        bool expected;
    };
    const Case cases[] = {
        {"0 and 2 pi", 0, 2 * pi, 0.01, true},
        {"either side of 0", 0.001, 2 * pi - 0.001, 0.01, false},
        {"negative angle", -0.5, 2 * pi - 0.5, 0.01, true},
        {"inside the bound", 1.0, 1.005, 0.01, true},
        {"outside the bound", 1.0, 1.02, 0.01, false},
    };
    for (const Case& c : cases) EXPECT_EQ(angles_equal(c.a, c.b, c.bound), c.expected) << c.name;
}

// Ends are matched start to start or start to end, within the tolerance on each axis: same is off
// by (0.3, 0.4) and (0.5, 0.2), reversed by (0.2, 0.1) and (0.5, 0.5) on the boundary, one_end_off
// by 0.6, and crossed_ends has both ends on a's start, leaving a's end unmatched.
TEST_F(Geometry, SegmentsCoincideInEitherDirection) {
    LDATA a = seg(0, 0, 10, 0);
    LDATA same = seg(0.3, -0.4, 10.5, 0.2);
    LDATA reversed = seg(10.2, 0.1, -0.5, 0.5);
    LDATA one_end_off = seg(0, 0, 10.6, 0);
    LDATA crossed_ends = seg(0, 0, 0, 0);
    EXPECT_TRUE(segments_coincide(&a, &same, run.settings.tolerance));
    EXPECT_TRUE(segments_coincide(&a, &reversed, run.settings.tolerance));
    EXPECT_FALSE(segments_coincide(&a, &one_end_off, run.settings.tolerance));
    EXPECT_FALSE(segments_coincide(&a, &crossed_ends, run.settings.tolerance));
}

// --- rotations and translations ---

TEST_F(Geometry, RotationsTurnAndTranslationsShift) {
    // rotation(angle) turns counter-clockwise about the origin: (1, 0) by pi/2 goes to (0, 1),
    // within the rounding of cos(pi/2).
    double x = 1, y = 0;
    transform_point(rotation(pi / 2), x, y);
    EXPECT_NEAR(x, 0.0, 1e-15);
    EXPECT_NEAR(y, 1.0, 1e-15);

    x = 2, y = 3;
    transform_point(rotation(pi / 6), x, y);  // counter-clockwise
    EXPECT_NEAR(x, 2 * std::cos(pi / 6) - 3 * std::sin(pi / 6), 1e-12);
    EXPECT_NEAR(y, 2 * std::sin(pi / 6) + 3 * std::cos(pi / 6), 1e-12);

    // A translation only shifts.
    x = 1, y = 1;
    transform_point(translation(5, -2), x, y);
    EXPECT_EQ(x, 6.0);
    EXPECT_EQ(y, -1.0);

    // A rotation has no shift.
    x = 1, y = 1;
    transform_point(rotation(0), x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
}

// segment_to_local moves the centre to the origin and turns by minus the tilt, so the end of the
// tilted axis lands on (r, 0) = (5, 0); segment_to_world undoes both to within 1e-12.
TEST_F(Geometry, SegmentIntoAndOutOfAnArcFrame) {
    CDATA arc = ellipse(10, 20, 5, 1, pi / 3);
    // The end of the tilted first axis and the centre.
    LDATA s = seg(10 + 5 * std::cos(pi / 3), 20 + 5 * std::sin(pi / 3), 10, 20);
    LDATA original = s;
    segment_to_local(&s, &arc);
    EXPECT_NEAR(s.x1, 5.0, 1e-12);
    EXPECT_NEAR(s.y1, 0.0, 1e-12);
    EXPECT_NEAR(s.x2, 0.0, 1e-12);
    EXPECT_NEAR(s.y2, 0.0, 1e-12);
    segment_to_world(&s, &arc);
    EXPECT_NEAR(s.x1, original.x1, 1e-12);
    EXPECT_NEAR(s.y1, original.y1, 1e-12);
    EXPECT_NEAR(s.x2, original.x2, 1e-12);
    EXPECT_NEAR(s.y2, original.y2, 1e-12);
}

// The points kept for the line and ellipse asked for last are given only
// for the same line and ellipse: each answer, in a run of asks that change
// one thing at a time, is bit for bit the one worked out afresh.
TEST_F(Geometry, KeptEllipsePointsAreThoseWorkedOutAfresh) {
    // A circle (flatness 1) with a tilt, the baseline from which each ask changes one field.
    const CDATA circle = ellipse(10, 20, 5, 1, pi / 3);
    struct Ask {
        const char* name;
        LDATA line;
        CDATA arc;
    };
    // Copies the circle and replaces one double field through a pointer to member, so an ask
    // differs from the baseline in that field alone.
    auto with = [&](double CDATA::*field, double value) {
        CDATA a = circle;
        a.*field = value;
        return a;
    };
    // A level line at y 21, one above the centre, so it meets the radius-5 circle at two points.
    const LDATA level = seg(0, 21, 30, 21);
    const Ask asks[] = {
        {"first", level, circle},
        {"again", level, circle},
        {"other line", seg(0, 22, 30, 22), circle},
        {"back to the first", level, circle},
        {"other centre x", level, with(&CDATA::cx, 11)},
        {"other centre y", level, with(&CDATA::cy, 19)},
        {"other radius", level, with(&CDATA::r, 6)},
        {"flatter", level, with(&CDATA::flatness, 0.5)},
        {"other tilt", level, with(&CDATA::tilt, pi / 6)},
        {"first tilt again", level, circle},
    };
    // One EllipseMeeting serves all asks, so each ask sees what the one before left kept; the
    // sequence returns to earlier lines and ellipses, so kept points handed out for the wrong pair
    // would show.
    EllipseMeeting meeting;
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.name);
        // The fresh answer: into the arc's frame, meeting points, back to the drawing, with
        // nothing kept between calls.
        LDATA fresh;
        copy_segment(&ask.line, &fresh);
        segment_to_local(&fresh, &ask.arc);
        line_ellipse_points(&fresh, &ask.arc);
        segment_to_world(&fresh, &ask.arc);
        // Zeroed so that any field the call leaves unwritten shows up as a difference.
        LDATA kept{};
        line_ellipse_points_in_drawing(&ask.line, &ask.arc, meeting, kept);
        const double want[4] = {fresh.x1, fresh.y1, fresh.x2, fresh.y2};
        const double got[4] = {kept.x1, kept.y1, kept.x2, kept.y2};
        // memcmp compares bit patterns, so even 0.0 against -0.0, which == takes as equal, counts
        // as a difference.
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0)
            << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
    }
}

// The map scales the local y by the flatness about the centre, then turns by the tilt: (10, 24) is
// 4 above the centre, becomes 2 above, so (10, 22); (14, 20) on the x axis stays.
TEST_F(Geometry, EllipseMapSquashesThenTilts) {
    CDATA arc = ellipse(10, 20, 4, 0.5, 0);
    LDATA s = seg(14, 20, 10, 24);  // ends of both axes of the circle
    ellipse_map_segment(&arc, &s);
    EXPECT_DOUBLE_EQ(s.x1, 14.0);
    EXPECT_DOUBLE_EQ(s.y1, 20.0);
    EXPECT_DOUBLE_EQ(s.x2, 10.0);
    EXPECT_DOUBLE_EQ(s.y2, 22.0);

    // With tilt pi/2, (14, 20), 4 along the local x axis, turns to (10, 24); (10, 24) squashes to
    // 2 above and turns to 2 left, (8, 20).
    arc.tilt = pi / 2;
    s = seg(14, 20, 10, 24);
    ellipse_map_segment(&arc, &s);
    EXPECT_NEAR(s.x1, 10.0, 1e-12);
    EXPECT_NEAR(s.y1, 24.0, 1e-12);
    EXPECT_NEAR(s.x2, 8.0, 1e-12);
    EXPECT_NEAR(s.y2, 20.0, 1e-12);
}

TEST_F(Geometry, ReverseSegmentSwapsTheEnds) {
    LDATA s = seg(1, 2, 3, 4);
    reverse_segment(&s);
    EXPECT_EQ(s.x1, 3.0);
    EXPECT_EQ(s.y1, 4.0);
    EXPECT_EQ(s.x2, 1.0);
    EXPECT_EQ(s.y2, 2.0);
}

// --- contacts ---

using CK = CrossingKind;
using JK = JunctionKind;

// One pair of segments, the kind each classifier must give, and the point both must report, which
// is where the two lines cross.
struct ContactCase {
    const char* name;
    LDATA a, b;
    CrossingKind crossing;  // classify_crossing(a, b)
    JunctionKind junction;  // classify_junction(a, b)
    double px, py;          // the crossing point
};

// Contacts within 0.1 of an end count as end contacts, 0.15 does not; the crossing point is
// reported even when the kind is none, as in the 0.15 and beyond-both cases.
TEST_F(Geometry, ContactClassificationOfTwoSegments) {
    const LDATA base = seg(0, 0, 10, 0);
    const ContactCase cases[] = {
        {"proper crossing", base, seg(5, -5, 5, 5), CK::proper, JK::proper, 5, 0},
        {"start at start", base, seg(0, 0, 0, 10), CK::none, JK::starts_meet, 0, 0},
        {"end at start", base, seg(10, 0, 10, 10), CK::none, JK::a_end_at_b_start, 10, 0},
        {"start at end", base, seg(0, 10, 0, 0), CK::none, JK::a_start_at_b_end, 0, 0},
        {"end at end", base, seg(10, 10, 10, 0), CK::none, JK::ends_meet, 10, 0},
        {"corner with a 0.05 gap", base, seg(10.05, 0.05, 10.05, 10), CK::none, JK::a_end_at_b_start, 10.05, 0},
        {"end of A 0.05 short of B", seg(5, 5, 5, 0.05), base, CK::a_end_on_b, JK::a_end_on_b, 5, 0},
        {"start of A 0.05 short of B", seg(5, 0.05, 5, 5), base, CK::a_end_on_b, JK::a_start_on_b, 5, 0},
        {"end of B 0.05 short of A", base, seg(5, 5, 5, 0.05), CK::b_end_on_a, JK::b_end_on_a, 5, 0},
        {"start of B 0.05 short of A", base, seg(5, 0.05, 5, 5), CK::b_end_on_a, JK::b_start_on_a, 5, 0},
        {"end of A 0.05 beyond B", seg(5, 5, 5, -0.05), base, CK::a_end_on_b, JK::a_end_on_b, 5, 0},
        {"end of A 0.15 short of B", seg(5, 5, 5, 0.15), base, CK::none, JK::none, 5, 0},
        {"lines cross beyond both", base, seg(20, -5, 20, 5), CK::none, JK::none, 20, 0},
        // Both crossings lie within 0.1 of an end but t is exactly one half.
        {"parameter one half", seg(0, 0, 0.125, 0), seg(0.0625, -0.0625, 0.0625, 0.25), CK::none, JK::none, 0.0625,
         0},
    };
    // For each pair both kinds are checked at the same point, and junction_contact must report a
    // contact exactly when the junction kind is not none.
    for (const ContactCase& c : cases) {
        const Contact<CrossingKind> crossing = classify_crossing(&c.a, &c.b, run.settings.tolerance);
        EXPECT_EQ(crossing.kind, c.crossing) << c.name;
        EXPECT_DOUBLE_EQ(crossing.x, c.px) << c.name;
        EXPECT_NEAR(crossing.y, c.py, 1e-12) << c.name;
        const Contact<JunctionKind> junction = classify_junction(&c.a, &c.b, run.settings.tolerance);
        EXPECT_EQ(junction.kind, c.junction) << c.name;
        EXPECT_DOUBLE_EQ(junction.x, c.px) << c.name;
        EXPECT_NEAR(junction.y, c.py, 1e-12) << c.name;
        double x = 0, y = 0;
        EXPECT_EQ(junction_contact(&c.a, &c.b, run.settings.tolerance, x, y), c.junction != JK::none) << c.name;
        if (c.junction != JK::none) {
            // Exact equality, not NEAR: junction_contact must give the point classify_junction
            // gives, bit for bit.
            EXPECT_TRUE(x == junction.x && y == junction.y) << c.name;
        }
    }
}

// junction_contact skips the measuring of both segments where the crossing's
// parameters decide: it must find a contact exactly where classify_junction
// does, at the same point to the bit. Ends on a fine grid give contacts at
// ends, within 0.1 of them, parameters of exactly one half and parallels.
TEST_F(Geometry, JunctionContactAgreesWithTheClassification) {
    // A fixed seed keeps the 200000 pairs the same on every run.
    std::mt19937 random(20261217);
    auto coordinate = [&](int steps, double unit) {
        return std::uniform_int_distribution<int>(-steps, steps)(random) * unit;
    };
    int found = 0;
    for (int i = 0; i < 200000; i++) {
        // Grid units of 1/32, 1/2 and 1/3 with 4 or 40 steps each way put ends on shared values,
        // so coinciding ends, parameters of exactly one half and parallels come up often.
        const double unit = i % 3 == 0 ? 0.03125 : i % 3 == 1 ? 0.5 : 1.0 / 3;
        const int steps = i % 2 == 0 ? 4 : 40;
        const LDATA a = seg(coordinate(steps, unit), coordinate(steps, unit), coordinate(steps, unit),
                            coordinate(steps, unit));
        const LDATA b = seg(coordinate(steps, unit), coordinate(steps, unit), coordinate(steps, unit),
                            coordinate(steps, unit));
        const Contact<JunctionKind> junction = classify_junction(&a, &b, run.settings.tolerance);
        double x = 0, y = 0;
        const bool contact = junction_contact(&a, &b, run.settings.tolerance, x, y);
        // ASSERT stops at the first disagreement and reports its index, so the pair can be
        // regenerated from the seed.
        ASSERT_EQ(contact, junction.kind != JK::none) << i;
        if (!contact) continue;
        found++;
        ASSERT_TRUE(x == junction.x && y == junction.y) << i;
    }
    // More than a tenth of the pairs must be contacts, so the agreement is not only over pairs
    // with none.
    EXPECT_GT(found, 20000);
}

TEST_F(Geometry, ParallelSegmentsHaveNoCrossingPoint) {
    const LDATA base = seg(0, 0, 10, 0);
    struct Case {
        const char* name;
        LDATA b;
    } cases[] = {
        {"collinear overlap", seg(5, 0, 15, 0)},
        {"collinear reversed", seg(15, 0, 5, 0)},
        {"parallel apart", seg(0, 1, 10, 1)},
        // The lines meet far away, but |den| = 0.0005 counts as parallel.
        {"nearly parallel", seg(0, 1, 10, 1.00005)},
    };
    for (const Case& c : cases) {
        const Contact<CrossingKind> crossing = classify_crossing(&base, &c.b, run.settings.tolerance);
        const Contact<JunctionKind> junction = classify_junction(&base, &c.b, run.settings.tolerance);
        EXPECT_EQ(crossing.kind, CrossingKind::none) << c.name;
        EXPECT_EQ(junction.kind, JunctionKind::none) << c.name;
        // For parallel lines both classifiers give NaN for the point, and junction_contact returns
        // false with no point to compare.
        EXPECT_TRUE(std::isnan(crossing.x) && std::isnan(crossing.y)) << c.name;
        EXPECT_TRUE(std::isnan(junction.x) && std::isnan(junction.y)) << c.name;
        double x, y;
        EXPECT_FALSE(junction_contact(&base, &c.b, run.settings.tolerance, x, y)) << c.name;
    }
}

// The box runs 0 to 10 on both axes; ends on a side or a corner count as touching, and a segment
// wholly inside counts though it meets no side.
TEST_F(Geometry, SegmentTouchesBox) {
    struct Case {
        const char* name;
        LDATA s;
        bool expected;
    };
    const Case cases[] = {
        {"crosses the left side", seg(-5, 5, 5, 5), true},
        {"passes through the box", seg(-5, 5, 15, 6), true},
        {"crosses the top", seg(5, 5, 6, 15), true},
        {"wholly inside", seg(2, 2, 8, 7), true},
        {"ends on the bottom side", seg(5, -5, 5, 0), true},
        {"ends on a corner", seg(-5, -5, 0, 0), true},
        {"wholly outside", seg(20, 0, 30, 10), false},
        {"its line crosses, it does not", seg(-10, -5, -10, 5), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segment_touches_box(&c.s, 0, 0, 10, 10, run.settings.tolerance), c.expected) << c.name;
}

// What segment_touches_box answers by its definition: a junction with a
// side of the box, or both ends strictly inside it.
bool touches_by_the_sides(const LDATA* s, double min_x, double min_y, double max_x, double max_y,
                          double tolerance) {
    // The four sides as segments: left, right, bottom and top, the last two drawn from max_x to
    // min_x.
    const double sides[4][4] = {
        {min_x, min_y, min_x, max_y},
        {max_x, min_y, max_x, max_y},
        {max_x, min_y, min_x, min_y},
        {max_x, max_y, min_x, max_y},
    };
    for (const auto& p : sides) {
        LDATA side = seg(p[0], p[1], p[2], p[3]);
        double x, y;
        if (junction_contact(s, &side, tolerance, x, y)) return true;
    }
    // Reached only when no side is met: then the segment touches the box only if both ends lie
    // strictly inside.
    return min_x < s->x1 && s->x1 < max_x && min_y < s->y1 && s->y1 < max_y && min_x < s->x2 &&
           s->x2 < max_x && min_y < s->y2 && s->y2 < max_y;
}

TEST_F(Geometry, SegmentClearOfBoxAtItsMargins) {
    // The box 0..10 on both axes at the scale 100 (tolerance 0.5): a segment
    // is cleared only beyond 4 end_contact (0.4) and the rounding allowance.
    const double t = 0.5;
    struct Case {
        const char* name;
        LDATA s;
        bool clear;
    };
    // The 0.09 case is within end contact of the side, so it is a contact; the steep case's x
    // difference 0.0004 is below the shortcut, so it counts as vertical 0.5 beyond; segments short
    // on both axes, or with a NaN, infinite or very large coordinate, are not cleared.
    const Case cases[] = {
        {"wholly outside, far", seg(20, 0, 30, 10), true},
        {"left, 0.41 beyond", seg(-10, 5, -0.41, 5), true},
        {"left, 0.39 beyond: not cleared", seg(-10, 5, -0.39, 5), false},
        {"ends 0.09 before the side: a contact, not cleared", seg(-10, 5, -0.09, 5), false},
        {"right, 0.41 beyond", seg(10.41, 5, 30, 6), true},
        {"below, 0.41 beyond", seg(0, -0.41, 10, -5), true},
        {"above, 0.39 beyond: not cleared", seg(0, 10.39, 10, 15), false},
        {"near a corner on both axes", seg(-5, -5, -0.3, -0.3), false},
        {"its line crosses the box, the segment lies far left", seg(-10, -5, -10, 5), true},
        {"steep, one axis below the shortcut", seg(-0.5, -20, -0.5004, 20), true},
        {"short on both axes, far away: its contacts may lie anywhere", seg(-20, 5, -20.0005, 5.0005), false},
        {"overlapping the box", seg(-5, 5, 15, 6), false},
        {"inside", seg(2, 2, 8, 7), false},
        {"not a number", seg(NAN, 5, -20, 5), false},
        {"infinite", seg(-INFINITY, 5, -20, 5), false},
        {"beyond the largest magnitude", seg(-1e151, 5, -1e151, 6), false},
    };
    // A cleared segment must also fail the definition, and segment_touches_box must agree with the
    // definition for every case, cleared or not.
    for (const Case& c : cases) {
        EXPECT_EQ(segment_clear_of_box(&c.s, 0, 0, 10, 10, t), c.clear) << c.name;
        if (c.clear) {
            EXPECT_FALSE(touches_by_the_sides(&c.s, 0, 0, 10, 10, t)) << c.name;
        }
        EXPECT_EQ(segment_touches_box(&c.s, 0, 0, 10, 10, t), touches_by_the_sides(&c.s, 0, 0, 10, 10, t))
            << c.name;
    }
    // The margin goes with the scale: 0.41 is not beyond it at 1:10 ...
    const LDATA left = seg(-10, 5, -0.41, 5);
    // The margin of four end contacts scales with the tolerance: 4.0 at tolerance 5, so 0.41 lies
    // within it; 0.004 at 0.005, so 0.0041 lies beyond.
    EXPECT_FALSE(segment_clear_of_box(&left, 0, 0, 10, 10, 5.0));
    // ... and 0.0041 is at 1:10000.
    const LDATA near_left = seg(-10, 5, -0.0041, 5);
    EXPECT_TRUE(segment_clear_of_box(&near_left, 0, 0, 10, 10, 0.005));
    // A box narrower than the shortcut, and a tolerance not above 0, clear nothing.
    const LDATA far = seg(20, 0, 30, 10);
    // A box 0.0005 wide is narrower than the 0.001 shortcut, and tolerances of 0 and -0.5 are not
    // above 0, so each of these three returns false even for a far segment.
    EXPECT_FALSE(segment_clear_of_box(&far, 0, 0, 0.0005, 10, t));
    EXPECT_FALSE(segment_clear_of_box(&far, 0, 0, 10, 10, 0));
    EXPECT_FALSE(segment_clear_of_box(&far, 0, 0, 10, 10, -0.5));
    // The rounding allowance grows with the coordinates: 0.41 beyond a box
    // at 1e10 lies within 1e-10 of them (1.0).
    const LDATA shifted = seg(1e10 - 10, 5, 1e10 - 0.41, 5);
    EXPECT_FALSE(segment_clear_of_box(&shifted, 1e10, 0, 1e10 + 10, 10, t));
}

// Whatever lies around the box, near its margins or not, steep or level,
// long or short, at any scale: a cleared segment touches no side and does
// not lie inside, and segment_touches_box answers as the sides and the
// inside test do.
TEST_F(Geometry, SegmentClearOfBoxAgreesWithTheSides) {
    // A fixed seed keeps the 120000 segments (4 tolerances × 3 offsets × 10000) the same on every
    // run.
    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> unit(0, 1);
    const double tolerances[] = {0.5, 0.005, 5, 0.05};
    const double offsets[] = {0, 1e6, -3e8};
    int cleared = 0, checked = 0;
    for (double t : tolerances) {
        // ratio scales end_contact, axis_shortcut and the box itself, so at every tolerance the
        // segments sit at the same places relative to the margins.
        const double ratio = t / initial_tolerance;
        const double end = end_contact * ratio, shortcut = axis_shortcut * ratio;
        for (double offset : offsets) {
            // The box is 10 by 7 at ratio 1, moved by 0, 1e6 or -3e8 so that the rounding
            // allowance for large coordinates is exercised; y is moved the opposite way.
            const double min_x = offset, min_y = -offset, max_x = offset + 10 * ratio, max_y = -offset + 7 * ratio;
            for (int i = 0; i < 10000; i++) {
                // One end near a side or a corner, a few end distances beyond it.
                const int side = static_cast<int>(unit(rng) * 4);
                // From one end contact inside the side to five beyond it, straddling the margin of
                // four.
                const double beyond = (unit(rng) * 6 - 1) * end;
                // The end's other coordinate runs over the box's span widened by a fifth on each
                // side, so it may also lie beyond a corner.
                double x1 = min_x + unit(rng) * (max_x - min_x) * 1.4 - 0.2 * (max_x - min_x);
                double y1 = min_y + unit(rng) * (max_y - min_y) * 1.4 - 0.2 * (max_y - min_y);
                if (side == 0) x1 = min_x - beyond;
                if (side == 1) x1 = max_x + beyond;
                if (side == 2) y1 = min_y - beyond;
                if (side == 3) y1 = max_y + beyond;
                // The other end: away from the box, along an axis within the
                // shortcut, or short on both axes.
                const double kind = unit(rng);
                // Below 0.3 the other end lies up to 0.5 away, below 0.6 up to 20, else up to
                // 0.002, all times ratio; above 0.8 the x difference is redrawn within the
                // shortcut, and above 0.9 the y difference too.
                const double length = (kind < 0.3 ? 0.5 : kind < 0.6 ? 20 : 0.002) * ratio * unit(rng);
                const double angle = unit(rng) * 2 * pi;
                double x2 = x1 + length * std::cos(angle), y2 = y1 + length * std::sin(angle);
                if (kind > 0.8) x2 = x1 + (unit(rng) - 0.5) * 2 * shortcut;
                if (kind > 0.9) {
                    x2 = x1 + (unit(rng) - 0.5) * 2 * shortcut;
                    y2 = y1 + (unit(rng) - 0.5) * 2 * shortcut;
                }
                // Away from the box, so that the side it lies beyond stays apart.
                if (side == 0 && x2 > x1) x2 = x1 - (x2 - x1);
                if (side == 1 && x2 < x1) x2 = x1 + (x1 - x2);
                if (side == 2 && y2 > y1) y2 = y1 - (y2 - y1);
                if (side == 3 && y2 < y1) y2 = y1 + (y1 - y2);
                const LDATA s = seg(x1, y1, x2, y2);
                const bool sides = touches_by_the_sides(&s, min_x, min_y, max_x, max_y, t);
                const bool clear = segment_clear_of_box(&s, min_x, min_y, max_x, max_y, t);
                if (clear) cleared++;
                checked++;
                // A segment both cleared and touching stops the test with its coordinates; the
                // second assertion also holds segment_touches_box to the definition for every
                // segment.
                ASSERT_FALSE(clear && sides) << "t " << t << " offset " << offset << " segment " << x1 << " " << y1
                                             << " " << x2 << " " << y2;
                ASSERT_EQ(segment_touches_box(&s, min_x, min_y, max_x, max_y, t), sides)
                    << "t " << t << " offset " << offset << " segment " << x1 << " " << y1 << " " << x2 << " " << y2;
            }
        }
    }
    // Both answers come up often enough to mean something.
    EXPECT_GT(cleared, checked / 10);
    EXPECT_LT(cleared, checked * 9 / 10);
}

// --- containment ---

TEST_F(Geometry, PointOnSegment) {
    struct Case {
        const char* name;
        LDATA s;
        double x, y;
        bool expected;
    };
    const Case cases[] = {
        {"0.09 beyond the end", seg(0, 0, 10, 0), 10.09, 0, true},
        {"0.11 beyond the end", seg(0, 0, 10, 0), 10.11, 0, false},
        {"0.09 before the start", seg(0, 0, 10, 0), -0.09, 0, true},
        {"0.11 before the start", seg(0, 0, 10, 0), -0.11, 0, false},
        {"beyond the end of a vertical", seg(0, 10, 0, 0), 0, 10.09, true},
        // Near enough to the line but outside the box grown by 0.1.
        {"off a horizontal, inside the tolerance", seg(0, 0, 10, 0), 5, 0.2, false},
        // Squared distances 0.32 and 0.605 from the diagonal, tolerance 0.5.
        {"squared distance 0.32", seg(0, 0, 10, 10), 5, 5.8, true},
        {"squared distance 0.605", seg(0, 0, 10, 10), 5, 6.1, false},
        {"on the diagonal", seg(0, 0, 10, 10), 3, 3, true},
    };
    // A point counts only if it lies in the segment's box grown by 0.1 and its squared distance
    // from the line is within the tolerance; (5, 0.2) fails the first, (5, 6.1) the second.
    for (const Case& c : cases)
        EXPECT_EQ(point_on_segment(&c.s, c.x, c.y, run.settings.tolerance), c.expected) << c.name;

    // At tolerance 0.3 the squared distance 0.32 is too much, so the point that passed before now
    // fails.
    run.settings.tolerance = 0.3;
    LDATA diagonal = seg(0, 0, 10, 10);
    EXPECT_FALSE(point_on_segment(&diagonal, 5, 5.8, run.settings.tolerance));
}

// The sides of the square 0..10, chained by link_segments in vector order.
TEST_F(Geometry, PointInLoop) {
    std::vector<LDATA> ccw = sides(square(0, 0, 10));
    LDATA* loop = link_segments(ccw);
    struct Case {
        const char* name;
        double x, y;
        LoopSide expected;
    };
    const Case cases[] = {
        {"centre", 5, 5, LoopSide::inside},
        {"near a corner inside", 0.5, 9.5, LoopSide::inside},
        {"on an edge", 5, 0, LoopSide::on},
        {"on a corner", 10, 10, LoopSide::on},
        {"just outside an edge", 10.5, 5, LoopSide::outside},
        {"far away", 50, 50, LoopSide::outside},
    };
    for (const Case& c : cases) EXPECT_EQ(point_in_loop(loop, c.x, c.y, run.settings.tolerance), c.expected) << c.name;

    // The direction of the loop does not matter.
    std::vector<LDATA> cw;
    // The same square run the other way: sides in reverse order, each with its ends swapped.
    for (auto it = ccw.rbegin(); it != ccw.rend(); ++it) cw.push_back(seg(it->x2, it->y2, it->x1, it->y1));
    EXPECT_EQ(point_in_loop(link_segments(cw), 5, 5, run.settings.tolerance), LoopSide::inside);

    // A null loop surrounds nothing.
    EXPECT_EQ(point_in_loop(nullptr, 5, 5, run.settings.tolerance), LoopSide::outside);

    // A winding sum near pi (a chain turning half round the point) counts as on it.
    std::vector<LDATA> half_turn = {seg(2, 0, 0, 2), seg(0, 2, -2, 0)};
    EXPECT_EQ(point_in_loop(link_segments(half_turn), 0, 0, run.settings.tolerance), LoopSide::on);

    // Within the band of the bottom edge a point is on it, unless that edge
    // is one of the met edges: then only its winding angle counts.
    run.settings.tolerance = 0.5;
    // One-element arrays of met edges; ccw[0] is the bottom side and ccw[1] the right.
    const LDATA* bottom[] = {&ccw[0]};
    const LDATA* right[] = {&ccw[1]};
    struct Met {
        const char* name;
        double y;
        const LDATA* const* met;
        LoopSide expected;
    };
    const Met met_cases[] = {
        {"0.05 inside, no edge met", 0.05, nullptr, LoopSide::on},
        {"0.05 inside, the bottom edge met", 0.05, bottom, LoopSide::inside},
        {"0.05 outside, the bottom edge met", -0.05, bottom, LoopSide::outside},
        {"0.05 inside, another edge met", 0.05, right, LoopSide::on},
    };
    // The met array is passed with a count of 1, or null with 0; the point lies 0.05 from the
    // bottom edge, inside its band.
    for (const Met& c : met_cases)
        EXPECT_EQ(point_in_loop(loop, 5, c.y, run.settings.tolerance, c.met, c.met ? 1 : 0), c.expected) << c.name;
}

// A square 0..100 whose bottom is drawn as pieces 2 long, each starting 0.4
// on from the end of the one before (joined within the tolerance, 0.5), as
// a side of short lines whose ends miss each other. Seen from 3 above the
// bottom, the gaps together turn through about a sixth of pi: the point is
// inside all the same, as the loop is with its gaps closed; one 3 below is
// outside. Pieces that begin 0.6 on are not joined: that loop is open at
// the bottom.
TEST_F(Geometry, PointInALoopWithJoinedGapsIsJudgedWithTheGapsClosed) {
    // Pieces 0.4 apart are within the 0.5 tolerance of each other; pieces 0.6 apart are not.
    run.settings.tolerance = 0.5;
    for (double step : {0.4, 0.6}) {
        std::vector<LDATA> sides_of_loop;
        double x = 0;
        // Pieces 2 long are laid while a whole one fits before 100, starting at 0, 2.4, 4.8 and so
        // on for step 0.4; the last piece runs from where they stop to 100.
        while (x + 2 < 100) {
            sides_of_loop.push_back(seg(x, 0, x + 2, 0));
            x = x + 2 + step;
        }
        sides_of_loop.push_back(seg(x, 0, 100, 0));
        // The square's other three sides are added; its bottom, the side with both ends at y 0, is
        // left out, since the pieces take its place.
        for (const LDATA& s : sides(square(0, 0, 100)))
            if (s.y1 != 0 || s.y2 != 0) sides_of_loop.push_back(s);
        const LDATA* loop = link_segments(sides_of_loop);
        const LoopSide above = step < 0.5 ? LoopSide::inside : LoopSide::outside;
        for (double px : {30.0, 50.0, 71.3}) {
            EXPECT_EQ(point_in_loop(loop, px, 3, run.settings.tolerance), above) << step << " at " << px;
            // The angle-sum form must give the same answer as point_in_loop on the same points.
            EXPECT_EQ(point_in_loop_by_angles(loop, px, 3, run.settings.tolerance), above) << step << " at " << px;
            EXPECT_EQ(point_in_loop(loop, px, -3, run.settings.tolerance), LoopSide::outside) << step << " at " << px;
        }
        EXPECT_EQ(point_in_loop(loop, 50, 50, run.settings.tolerance), step < 0.5 ? LoopSide::inside : LoopSide::outside);
    }
}

// point_in_loop decides most points by an exact winding count and must give
// the angle sum's answer for every point: random stars, loops that wind
// twice, a bow tie, loops with a gap or with gaps at every corner (from
// 1e-9 to 3 wide), squares on whole numbers and a tiny
// square far out, against points anywhere, on corners, on and beside every
// edge (down to 1e-12 off it) and on its line beyond its ends, with and
// without the edge as a met edge, at tolerances down to where no point
// counts as on an edge.
TEST_F(Geometry, PointInLoopAgreesWithTheAngleSum) {
    // A fixed seed keeps the loops and random probes the same on every run.
    std::mt19937 random(20261216);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    // A loop through the corners at the given angles and radii about (cx, cy).
    auto around = [](double cx, double cy, const std::vector<double>& angles,
                     const std::vector<double>& radii) {
        std::vector<Point> corners;
        for (size_t i = 0; i < angles.size(); i++)
            corners.push_back({cx + radii[i] * std::cos(angles[i]), cy + radii[i] * std::sin(angles[i])});
        return corners;
    };
    std::vector<std::vector<LDATA>> loops;
    for (int k = 0; k < 40; k++) {
        // 3 to 12 corners per turn.
        const int n = 3 + k % 10;
        const int turns = k % 4 == 3 ? 2 : 1;  // every fourth loop winds twice
        std::vector<double> angles, radii;
        for (int i = 0; i < n * turns; i++) {
            // Each angle is jittered by up to 0.3 of a step, so corners keep their angular order;
            // with two turns the angles run to 4 pi and the loop goes round its centre twice.
            angles.push_back(2 * pi * (i + uniform(-0.3, 0.3)) / n);
            radii.push_back(uniform(1, 10));
        }
        std::vector<LDATA> loop = sides(around(uniform(-20, 20), uniform(-20, 20), angles, radii));
        // For k 4, 9, 14 and so on, the end of the last side moves by 0.3 when k is even and by
        // 1e-3 when it is odd.
        if (k % 5 == 4) loop.back().x2 += k % 2 ? 1e-3 : 0.3;  // a gap where the loop closes
        loops.push_back(loop);
    }
    // Loops whose every side starts off the end of the one before, by a
    // little or by much, in any direction: the count closes the gaps by
    // segments of their own where the point lies far enough from them.
    for (double gap : {1e-9, 1e-3, 0.05, 0.5, 3.0}) {
        for (int k = 0; k < 4; k++) {
            const int n = 4 + 3 * k;
            std::vector<double> angles, radii;
            for (int i = 0; i < n; i++) {
                angles.push_back(2 * pi * (i + uniform(-0.3, 0.3)) / n);
                radii.push_back(uniform(2, 10));
            }
            std::vector<LDATA> loop = sides(around(uniform(-20, 20), uniform(-20, 20), angles, radii));
            // Each side's start moves by the gap in a random direction, so no side starts where
            // the one before ends.
            for (LDATA& side : loop) {
                const double turn = uniform(0, 2 * pi);
                side.x1 += gap * std::cos(turn);
                side.y1 += gap * std::sin(turn);
            }
            loops.push_back(loop);
        }
    }
    // Fixed loops: a square, a rectangle, a bow tie whose sides cross, and a square 1e-7 wide far
    // from the origin.
    loops.push_back(sides(square(0, 0, 10)));
    loops.push_back(sides(rectangle(-3, 2, 4, 7)));
    loops.push_back(sides({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));  // a bow tie
    loops.push_back(sides(square(1e6, -1e6, 1e-7)));

    // A probe point with the edge to pass as met, or null for none.
    struct Probe {
        double x, y;
        const LDATA* met;
    };
    int compared = 0;
    // Every loop is probed at each tolerance, set on the run and passed to both functions.
    for (double tolerance : {0.5, 0.005, 1e-12}) {
        run.settings.tolerance = tolerance;
        for (std::vector<LDATA>& sides_of_loop : loops) {
            LDATA* loop = link_segments(sides_of_loop);
            std::vector<Probe> probes;
            // The loop's bounding box, for placing the random and grid probes.
            double min_x = loop->x1, max_x = loop->x1, min_y = loop->y1, max_y = loop->y1;
            for (const LDATA* s = loop; s; s = s->next) {
                min_x = std::min({min_x, s->x1, s->x2});
                max_x = std::max({max_x, s->x1, s->x2});
                min_y = std::min({min_y, s->y1, s->y2});
                max_y = std::max({max_y, s->y1, s->y2});
            }
            const double w = max_x - min_x, h = max_y - min_y;
            // 200 points anywhere in the box widened by a quarter of its size on each side.
            for (int i = 0; i < 200; i++)
                probes.push_back({uniform(min_x - w / 4, max_x + w / 4), uniform(min_y - h / 4, max_y + h / 4), nullptr});
            // A half-unit grid lands on corners and edges at whole and half numbers; it is skipped
            // for loops no wider than 1, such as the tiny square.
            for (double x = std::floor(min_x) - 1; x <= max_x + 1 && w > 1; x += 0.5)
                for (double y = std::floor(min_y) - 1; y <= max_y + 1; y += 0.5) probes.push_back({x, y, nullptr});
            // Along each edge: its start, points on its line before, within and past it, and
            // points beside each at distances from 1e-12 to 0.2, each with and without this edge
            // as met.
            for (const LDATA* s = loop; s; s = s->next) {
                const double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
                const double length = std::sqrt(dx * dx + dy * dy);
                probes.push_back({s->x1, s->y1, nullptr});
                probes.push_back({s->x1, s->y1, s});
                for (double t : {-0.5, -1e-9, 0.25, 0.5, 0.7, 1 + 1e-9, 1.5}) {
                    const double x = s->x1 + t * dx, y = s->y1 + t * dy;
                    probes.push_back({x, y, nullptr});
                    probes.push_back({x, y, s});
                    for (double off : {1e-12, 1e-9, 1e-6, 1e-3, 0.05, 0.2}) {
                        for (double side : {-1.0, 1.0}) {
                            // (-dy, dx) / length is the unit normal to the left, so side -1 and 1
                            // put the point on either side at distance off.
                            const double px = x - side * off * dy / length, py = y + side * off * dx / length;
                            probes.push_back({px, py, nullptr});
                            probes.push_back({px, py, s});
                        }
                    }
                }
            }
            for (const Probe& p : probes) {
                const LDATA* met[] = {p.met};
                const int met_count = p.met ? 1 : 0;
                // ASSERT stops at the first disagreement and prints the point, the loop's segments
                // and the tolerance.
                ASSERT_EQ(point_in_loop(loop, p.x, p.y, run.settings.tolerance, met, met_count),
                          point_in_loop_by_angles(loop, p.x, p.y, run.settings.tolerance, met, met_count))
                    << "point (" << p.x << ", " << p.y << ") of loop " << show(segments_of(loop))
                    << (p.met ? " with a met edge" : "") << " at tolerance " << tolerance;
                compared++;
            }
        }
    }
    EXPECT_GT(compared, 50000);
}

// g1 leads to g2 through its last field. The first square covers 0..10 on both axes, the second
// 5..25 on x and -5..15 on y; the first answer other than outside is returned.
TEST_F(Geometry, PointInAnyLoopTakesTheFirstAnswerOtherThanOutside) {
    std::vector<LDATA> first = sides(square(0, 0, 10));
    std::vector<LDATA> second = sides(square(5, -5, 20));  // overlaps the first
    GRP g2{1, link_segments(second), nullptr, nullptr};
    GRP g1{0, link_segments(first), nullptr, &g2};
    // (20, 0) lies outside the first square and inside the second, so the walk has to reach the
    // second group.
    EXPECT_EQ(point_in_any_loop(&g1, 20, 0, run.settings.tolerance), LoopSide::inside);    // only in the second
    EXPECT_EQ(point_in_any_loop(&g1, 10, 5, run.settings.tolerance), LoopSide::on);  // on the first, inside the second
    EXPECT_EQ(point_in_any_loop(&g1, 2, 2, run.settings.tolerance), LoopSide::inside);
    EXPECT_EQ(point_in_any_loop(&g1, -3, 30, run.settings.tolerance), LoopSide::outside);
    // A null group list gives outside.
    EXPECT_EQ(point_in_any_loop(nullptr, 2, 2, run.settings.tolerance), LoopSide::outside);
}

// --- arc angles ---

TEST_F(Geometry, ArcContainsAngle) {
    struct Case {
        const char* name;
        double start, end, t;
        bool expected;
    };
    const Case cases[] = {
        {"full circle at 0", 0, 2 * pi, 0, true},
        {"full circle at 1", 0, 2 * pi, 1, true},
        {"full circle at pi", 0, 2 * pi, pi, true},
        {"full circle below 2 pi", 0, 2 * pi, 6.28, true},
        {"full circle with start -0", -0.0, 2 * pi, 3, true},
        {"across 0, angle below 2 pi", -0.5, 0.5, 6.0, true},
        {"across 0, angle after the end", -0.5, 0.5, 1, false},
        {"across 0, angle 0", -0.5, 0.5, 0, true},
        {"plain arc inside", 1, 2, 1.5, true},
        {"plain arc before", 1, 2, 0.5, false},
        {"plain arc after", 1, 2, 2.5, false},
        {"plain arc at its start", 1, 2, 1, true},
        {"upper half, angle inside", 4, 5, 4.5, true},
        {"upper half, angle before", 4, 5, 3, false},
        {"cut arc across 0 past 0", 5.5, 0.5, 0.2, true},
        {"cut arc across 0 before 0", 5.5, 0.5, 6, true},
        {"cut arc across 0 outside", 5.5, 0.5, 3, false},
        // A cut arc across 0 whose start is at most pi runs on through 2 pi.
        {"cut arc across 0 starting below pi, past 0", 3, 0.5, 0.2, true},
        {"cut arc across 0 starting below pi, before 0", 3, 0.5, 4, true},
        {"cut arc across 0 starting below pi, at its start", 3, 0.5, 3, true},
        {"cut arc across 0 starting below pi, outside", 3, 0.5, 2, false},
        {"cut arc across 0 starting below pi, after its end", 3, 0.5, 0.6, false},
    };
    // Only start and end are set; every other field of the arc is zero.
    for (const Case& c : cases) {
        CDATA arc{};
        arc.start = c.start;
        arc.end = c.end;
        EXPECT_EQ(arc_contains_angle(&arc, c.t), c.expected) << c.name;
    }
}

TEST_F(Geometry, NormalizeArcAngles) {
    const double two_pi = 2 * pi;
    struct Case {
        const char* name;
        double s, e, expected_s, expected_e;
    };
    const Case cases[] = {
        {"full circle", 0, two_pi, 0, two_pi},
        {"across 0 keeps its negative start", -0.5, 0.5, -0.5, 0.5},
        {"start below -2 pi", -7, 0.1, -7 + two_pi, 0.1},
        {"both negative", -2, -1, two_pi - 2, two_pi - 1},
        {"end negative", 1, -1, 1, two_pi - 1},
        {"both positive", 1, 2, 1, 2},
        {"both positive beyond 2 pi", 1, 7, 1, 7},
        {"negative start, end beyond 2 pi", -1, 7, -1, 7},
        {"negative start, reduced start past the end", -6, 0.1, -6, 0.1},
    };
    // A start of -7 is raised by 2 pi; when both are negative both are raised, when only the end
    // is negative only it is, and a negative start before a positive end is otherwise kept.
    for (const Case& c : cases) {
        double s = c.s, e = c.e;
        normalize_arc_angles(s, e);
        EXPECT_NEAR(s, c.expected_s, 1e-12) << c.name;
        EXPECT_NEAR(e, c.expected_e, 1e-12) << c.name;
    }
}

TEST_F(Geometry, MakeArcPieceCopiesTheSourceWithNewAngles) {
    CDATA source{};
    source.id = 17;
    source.attrs = 0x5a3;
    source.cx = 1;
    source.cy = 2;
    source.r = 3;
    source.flatness = 0.5;
    source.tilt = 0.25;
    source.tilt_deg = 14.5;
    source.start = -2;
    source.end = 2;

    CDATA older{};
    CDATA* list = &older;
    // Equal angles give no piece and leave the list head as it was.
    EXPECT_EQ(make_arc_piece(run.drawing.pools, list, &source, 1.5, 1.5), nullptr);
    EXPECT_EQ(list, &older);

    // -2 and -1 are both negative, so both are raised by 2 pi, and the degree fields follow: 360 -
    // 2 × 180 / pi and 360 - 180 / pi.
    CDATA* piece = make_arc_piece(run.drawing.pools, list, &source, -2, -1);
    ASSERT_NE(piece, nullptr);
    // The new piece is pushed at the head, in front of older.
    EXPECT_EQ(list, piece);
    EXPECT_EQ(piece->next, &older);
    EXPECT_NEAR(piece->start, 2 * pi - 2, 1e-12);
    EXPECT_NEAR(piece->end, 2 * pi - 1, 1e-12);
    EXPECT_NEAR(piece->start_deg, 360 - 2 * 180 / pi, 1e-9);
    EXPECT_NEAR(piece->end_deg, 360 - 180 / pi, 1e-9);
    EXPECT_EQ(piece->tilt_deg, 14.5);
    EXPECT_EQ(piece->id, 17);
    EXPECT_EQ(piece->attrs, 0x5a3u);
    EXPECT_EQ(piece->cx, 1.0);
    EXPECT_EQ(piece->cy, 2.0);
    EXPECT_EQ(piece->r, 3.0);
    EXPECT_EQ(piece->flatness, 0.5);
    EXPECT_EQ(piece->tilt, 0.25);
    EXPECT_EQ(source.start, -2.0);  // the source is left alone
    // The piece came from the pools and is returned to them.
    free_record(run.drawing.pools, piece);
}

// --- lists ---

TEST_F(Geometry, InsertCopyRefusesASegmentWithCoincidingEnds) {
    // insert_copy refuses a segment whose ends are equal under points_equal: (3, 3)-(3.4, 3.2) is
    // off by 0.4 and 0.2, and (3.5, 3.5) by exactly 0.5, still equal since points_equal includes
    // the boundary.
    LDATA* head = nullptr;
    LDATA short_one = seg(3, 3, 3.4, 3.2);
    EXPECT_EQ(insert_copy(run.drawing.pools, head, &short_one, run.settings.tolerance), nullptr);
    LDATA at_tolerance = seg(3, 3, 3.5, 3.5);
    EXPECT_EQ(insert_copy(run.drawing.pools, head, &at_tolerance, run.settings.tolerance), nullptr);
    EXPECT_EQ(head, nullptr);

    // At tolerance 0.005 the same short segment is kept.
    run.settings.tolerance = 0.005;
    EXPECT_NE(insert_copy(run.drawing.pools, head, &short_one, run.settings.tolerance), nullptr);
    EXPECT_NE(head, nullptr);
    free_segment_list(run.drawing.pools, head);
}

// tmpl.next points at tmpl itself, so a copy that took next from the template would show it; the
// copy's next must be the old head instead.
TEST_F(Geometry, InsertCopyKeepsIdAndArcAndClearsTheMarks) {
    CDATA arc{};
    LDATA older = seg(0, 0, 5, 5);
    LDATA* head = &older;
    LDATA tmpl = seg(1, 2, 8, 9);
    tmpl.id = 42;
    tmpl.arc = &arc;
    tmpl.mark_lo = 1;
    tmpl.mark_hi = 1;
    tmpl.next = &tmpl;
    LDATA* copy = insert_copy(run.drawing.pools, head, &tmpl, run.settings.tolerance);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(head, copy);
    EXPECT_EQ(copy->next, &older);
    EXPECT_EQ(copy->id, 42);
    EXPECT_EQ(copy->arc, &arc);
    EXPECT_EQ(copy->mark_lo, 0u);
    EXPECT_EQ(copy->mark_hi, 0u);
    EXPECT_EQ(copy->x1, 1.0);
    EXPECT_EQ(copy->y1, 2.0);
    EXPECT_EQ(copy->x2, 8.0);
    EXPECT_EQ(copy->y2, 9.0);
    // unlink_segment takes the copy out of the list and returns its follower, older.
    EXPECT_EQ(unlink_segment(run.drawing.pools, head, copy), &older);
}

// The source nodes carry ids 1 to 3, with a mark on the second and another on the third.
TEST_F(Geometry, CopySegmentListPushesCopiesInReverseOrder) {
    std::vector<LDATA> source = {seg(0, 0, 1, 0), seg(1, 0, 2, 0), seg(2, 0, 3, 0)};
    for (int i = 0; i < 3; i++) source[i].id = i + 1;
    source[1].mark_lo = 1;
    source[2].mark_hi = 1;
    LDATA kept = seg(9, 9, 8, 8);
    LDATA* destination = &kept;
    // Each source node is copied and pushed in front of destination, so the copies end up in
    // reverse order ahead of kept.
    copy_segment_list(run.drawing.pools, link_segments(source), destination);

    // A single copy takes every field, the link included.
    LDATA one{};
    // copy_segment copies every field, marks and next included, unlike insert_copy, which clears
    // the marks and sets next itself.
    copy_segment(&source[1], &one);
    EXPECT_EQ(one.id, 2);
    EXPECT_EQ(one.mark_lo, 1u);
    EXPECT_EQ(one.x2, 2.0);
    EXPECT_EQ(one.next, &source[2]);

    std::vector<LDATA*> nodes = nodes_of(destination);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0]->id, 3);
    EXPECT_EQ(nodes[1]->id, 2);
    EXPECT_EQ(nodes[2]->id, 1);
    EXPECT_EQ(nodes[3], &kept);
    EXPECT_EQ(nodes[0]->mark_hi, 1u);  // copy_segment carries the marks
    EXPECT_EQ(nodes[1]->mark_lo, 1u);
    EXPECT_EQ(nodes[0]->x1, 2.0);
    // The copies are new nodes, not the source nodes relinked.
    for (int i = 0; i < 3; i++) EXPECT_NE(nodes[i], &source[2 - i]);
    // The last copy is cut from kept, a stack node, so free_segment_list releases only the three
    // copies.
    nodes[2]->next = nullptr;
    free_segment_list(run.drawing.pools, destination);
    EXPECT_EQ(destination, nullptr);
}

TEST_F(Geometry, UnlinkSegmentReturnsTheFollower) {
    LDATA* head = nullptr;
    LDATA* made[4];
    for (int i = 0; i < 4; i++) {
        LDATA t = seg(i, 0, i, 5);
        t.id = i;
        made[i] = insert_copy(run.drawing.pools, head, &t, run.settings.tolerance);  // head runs 3, 2, 1, 0
    }
    // Unlinking from the middle returns the follower; the later calls take the head and then the
    // last node.
    EXPECT_EQ(unlink_segment(run.drawing.pools, head, made[2]), made[1]);  // middle
    EXPECT_EQ(unlink_segment(run.drawing.pools, head, made[3]), made[1]);  // head
    EXPECT_EQ(head, made[1]);
    EXPECT_EQ(unlink_segment(run.drawing.pools, head, made[0]), nullptr);  // last
    EXPECT_EQ(nodes_of(head), std::vector<LDATA*>{made[1]});

    // A node not in the list gives nullptr and changes nothing.
    LDATA stranger = seg(0, 0, 1, 1);
    EXPECT_EQ(unlink_segment(run.drawing.pools, head, &stranger), nullptr);
    EXPECT_EQ(head, made[1]);
    EXPECT_EQ(head->next, nullptr);

    EXPECT_EQ(unlink_segment(run.drawing.pools, head, made[1]), nullptr);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(unlink_segment(run.drawing.pools, head, &stranger), nullptr);  // empty list
}

// Each cell is pushed at the head, so the list runs cells[2], cells[1], cells[0].
TEST_F(Geometry, WorkCellsUnlinkAndFree) {
    work_cell* head = nullptr;
    work_cell* cells[3];
    for (int i = 0; i < 3; i++) {
        cells[i] = new_work_cell(run.drawing.pools);
        cells[i]->next = head;
        head = cells[i];
    }
    work_cell stranger{};
    EXPECT_EQ(unlink_cell(run.drawing.pools, head, &stranger), nullptr);
    EXPECT_EQ(unlink_cell(run.drawing.pools, head, cells[1]), cells[0]);
    EXPECT_EQ(head, cells[2]);
    EXPECT_EQ(head->next, cells[0]);
    // free_cell_list releases every cell and leaves the head null.
    free_cell_list(run.drawing.pools, head);
    EXPECT_EQ(head, nullptr);
}

// append_segments walks to the last node and links the new list there; on an empty list the new
// list becomes the head.
TEST_F(Geometry, AppendLinksAfterTheLastNode) {
    std::vector<LDATA> first = {seg(0, 0, 1, 0), seg(1, 0, 2, 0)};
    std::vector<LDATA> second = {seg(5, 0, 6, 0)};
    LDATA* head = nullptr;
    append_segments(head, link_segments(first));
    EXPECT_EQ(head, &first[0]);
    append_segments(head, link_segments(second));
    EXPECT_EQ(nodes_of(head), (std::vector<LDATA*>{&first[0], &first[1], &second[0]}));

    // a already leads to b, so appending c must link it after b, the last node, not after a.
    CDATA a{}, b{}, c{};
    a.next = &b;
    CDATA* arcs = nullptr;
    append_arcs(arcs, &a);
    EXPECT_EQ(arcs, &a);
    append_arcs(arcs, &c);
    EXPECT_EQ(b.next, &c);
}

// Three pooled points pushed at the head; freeing them all leaves the head null.
TEST_F(Geometry, FreePointList) {
    PDATA* head = nullptr;
    for (int i = 0; i < 3; i++) {
        PDATA* p = new_pdata(run.drawing.pools);
        p->next = head;
        head = p;
    }
    free_point_list(run.drawing.pools, head);
    EXPECT_EQ(head, nullptr);
}

TEST_F(Geometry, GrowExtentWidensOnEveryEndPoint) {
    std::vector<LDATA> list = {seg(70, 80, 50, 60), seg(-5, 65, 55, 90)};
    // Starting with max 0, the first point both lowers the minimum and raises the maximum.
    Extent e{100000, 100000, 0, 0};
    // The first end (70, 80) becomes both minimum and maximum; after all four ends the extent is
    // -5..70 by 60..90.
    grow_extent(link_segments(list), e);
    EXPECT_EQ(e.min_x, -5.0);
    EXPECT_EQ(e.min_y, 60.0);
    EXPECT_EQ(e.max_x, 70.0);
    EXPECT_EQ(e.max_y, 90.0);

    // An extent already wider than every end is left as it is; list[0] still leads to list[1] from
    // the link_segments call above.
    Extent wide{-100, -100, 100, 100};
    grow_extent(&list[0], wide);
    EXPECT_EQ(wide.min_x, -100.0);
    EXPECT_EQ(wide.max_y, 100.0);
}

// sort_values must match std::sort on empty, single, sorted, reversed, repeated and mixed-sign
// inputs.
TEST_F(Geometry, SortValuesAscending) {
    std::vector<std::vector<double>> cases = {
        {},
        {3},
        {2, 1},
        {1, 2, 3, 4, 5},
        {5, 4, 3, 2, 1},
        {3, 1, 3, 1, 3, 1, 2},
        {-0.5, 7, -2.25, 7, 0, 1e-9, -1e-9},
        {4, 4, 4, 4},
    };
    // A longer pseudo-random sequence with many repeats.
    std::vector<double> mixed;
    // A linear congruential sequence gives 1000 values from -100 to 99, so many repeat.
    unsigned state = 12345;
    for (int i = 0; i < 1000; i++) {
        state = state * 1103515245u + 12345u;
        mixed.push_back(static_cast<double>((state >> 16) % 200) - 100.0);
    }
    cases.push_back(mixed);
    for (std::vector<double>& values : cases) {
        std::vector<double> expected = values;
        std::sort(expected.begin(), expected.end());
        // sort_values takes a pointer and an int count and sorts in place.
        sort_values(values.data(), static_cast<int>(values.size()));
        EXPECT_EQ(values, expected);
    }
}

}  // namespace

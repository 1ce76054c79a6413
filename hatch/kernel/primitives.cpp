// Geometric primitives: tolerance comparisons, distances and angles,
// rotations and translations, contact classification of two segments, containment
// tests and the arc-angle operations.
//
// The coincidence tolerance is a value of each call: the caller passes the
// tolerance of the drawing (initial_tolerance while the input is read).
#include "kernel/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernel/reference.h"
#include "base/run.h"

namespace {

// Applies the transform to both ends of a segment.
void transform_segment(const Transform& t, LDATA* s) {
    transform_point(t, s->x1, s->y1);
    transform_point(t, s->x2, s->y2);
}

// What both contact classifications compute: the parameters of the crossing
// on A (t) and on B (u), how far the crossing lies from the nearer end of
// each segment, and the crossing point. Returns false for parallel segments.
struct ContactParameters {
    double t, u;
    double end_a, end_b;
    double x, y;
};

// length_b, when given, is b's length as ldata_length(b, tolerance) gives it.
bool find_contact(const LDATA* a, const LDATA* b, const double* length_b, double tolerance, ContactParameters& c) {
    double ax = a->x2 - a->x1, ay = a->y2 - a->y1;
    double bx = b->x2 - b->x1, by = b->y2 - b->y1;
    double ex = b->x1 - a->x1, ey = b->y1 - a->y1;
    double den = bx * ay - by * ax;
    if (std::fabs(den) < scaled_square_bound(parallel_bound, tolerance)) return false;
    // (parallel segments are not measured)
    double la = ldata_length(a, tolerance);
    double lb = length_b ? *length_b : ldata_length(b, tolerance);
    c.t = (bx * ey - by * ex) / den;
    c.u = (ax * ey - ay * ex) / den;
    c.x = a->x1 + c.t * ax;
    c.y = a->y1 + c.t * ay;
    c.end_a = distance_from_nearer_end(la, c.t);
    c.end_b = distance_from_nearer_end(lb, c.u);
    return true;
}

bool find_contact(const LDATA* a, const LDATA* b, double tolerance, ContactParameters& c) {
    return find_contact(a, b, nullptr, tolerance, c);
}

// The contact of parallel segments: none, at no point.
template <typename Kind>
Contact<Kind> parallel_contact() {
    const double none = std::numeric_limits<double>::quiet_NaN();
    return {Kind::none, none, none};
}

bool strictly_inside_unit(double v) { return 0 < v && v < 1; }

// The kind of contact classify_crossing finds, from its parameters.
CrossingKind crossing_kind(const ContactParameters& c, double tolerance) {
    const double end = scaled_bound(end_contact, tolerance);
    bool at_end_a = c.end_a <= end;
    bool at_end_b = c.end_b <= end;
    if (at_end_a && at_end_b) return CrossingKind::none;
    if (at_end_a && strictly_inside_unit(c.u)) return CrossingKind::a_end_on_b;
    if (at_end_b && strictly_inside_unit(c.t)) return CrossingKind::b_end_on_a;
    if (strictly_inside_unit(c.t) && strictly_inside_unit(c.u)) return CrossingKind::proper;
    return CrossingKind::none;
}

// The kind of contact classify_junction finds, from its parameters.
JunctionKind junction_kind(const ContactParameters& c, double tolerance) {
    const double end = scaled_bound(end_contact, tolerance);
    bool at_end_a = c.end_a <= end;
    bool at_end_b = c.end_b <= end;
    if (at_end_a && at_end_b) {
        if (c.t < 0.5 && c.u < 0.5) return JunctionKind::starts_meet;
        if (c.t > 0.5 && c.u < 0.5) return JunctionKind::a_end_at_b_start;
        if (c.t < 0.5 && c.u > 0.5) return JunctionKind::a_start_at_b_end;
        if (c.t > 0.5 && c.u > 0.5) return JunctionKind::ends_meet;
        return JunctionKind::none;  // a parameter of exactly one half names no end
    }
    if (strictly_inside_unit(c.u) && at_end_a) return c.t < 0.5 ? JunctionKind::a_start_on_b : JunctionKind::a_end_on_b;
    if (strictly_inside_unit(c.t) && at_end_b) return c.u < 0.5 ? JunctionKind::b_start_on_a : JunctionKind::b_end_on_a;
    if (strictly_inside_unit(c.t) && strictly_inside_unit(c.u)) return JunctionKind::proper;
    return JunctionKind::none;
}

// Whether the segment is one of the count listed.
bool is_listed(const LDATA* s, const LDATA* const* list, int count) {
    for (int i = 0; i < count; i++)
        if (list[i] == s) return true;
    return false;
}

}  // namespace

// --- comparisons and measures ---


double scaled_square_bound(double at_scale_100, double tolerance) {
    const double ratio = tolerance / initial_tolerance;
    return at_scale_100 * (ratio * ratio);
}


namespace {
// The square root of a square or a sum of squares: never negative (a NaN
// stays NaN), so checked_sqrt would only ever return std::sqrt of it; taken
// here without the call, as every contact classification measures two
// segments.
double root_of_squares(double value) { return std::sqrt(value); }
}  // namespace

// Distance of two points; a difference below the axis shortcut (taken with
// the scale) on one axis is ignored, so nearly axis-parallel distances are
// measured along the axis.
double distance(double x1, double y1, double x2, double y2, double tolerance) {
    return distance_by_shortcut(x1, y1, x2, y2, scaled_bound(axis_shortcut, tolerance));
}

double distance_by_shortcut(double x1, double y1, double x2, double y2, double shortcut) {
    double dx = x1 - x2;
    double dy = y1 - y2;
    if (std::fabs(dx) < shortcut) return root_of_squares(dy * dy);
    if (std::fabs(dy) < shortcut) return root_of_squares(dx * dx);
    return root_of_squares(dx * dx + dy * dy);
}

double ldata_length(const LDATA* s, double tolerance) {
    return distance(s->x1, s->y1, s->x2, s->y2, tolerance);
}

// Direction of the vector (dx, dy) in [0, 2 pi).
double direction_angle(double dx, double dy) {
    double a = std::atan2(dy, dx);
    if (a < 0) a += 2 * pi;
    return a;
}

// Unit vector from the start to the end of a segment.
void segment_direction(const LDATA* s, double& ux, double& uy) {
    double dx = s->x2 - s->x1;
    double dy = s->y2 - s->y1;
    double len = root_of_squares(dx * dx + dy * dy);
    ux = dx / len;
    uy = dy / len;
}

// The segment's line as a x + b y + c = 0 with (a, b) the unit normal on its left.
void line_equation(const LDATA* s, double& a, double& b, double& c) {
    double dx = s->x2 - s->x1;
    double dy = s->y2 - s->y1;
    double len = root_of_squares(dx * dx + dy * dy);
    a = -dy / len;
    b = dx / len;
    c = (s->x1 * s->y2 - s->x2 * s->y1) / len;
}

// Distance, in drawing units, of parameter t from the nearer end of a
// segment of the given length (also when t lies beyond that end).
double distance_from_nearer_end(double length, double t) {
    if (t < 0.5) return std::fabs(length * t);
    return std::fabs(length - length * t);
}

// Angles compared after reduction to [0, 2 pi); no wrap-around, so angles
// just below 2 pi and just above 0 differ.
bool angles_equal(double a, double b, double bound) {
    return std::fabs(std::fmod(a + 2 * pi, 2 * pi) - std::fmod(b + 2 * pi, 2 * pi)) < bound;
}

// --- rotations and translations ---

Transform translation(double dx, double dy) {
    return Transform{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {dx, dy, 1.0}}};
}

Transform rotation(double angle) {
    double c = std::cos(angle);
    double s = std::sin(angle);
    return Transform{{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
}

// Moves a segment into the arc's own frame: centre at the origin, axes untilted.
void segment_to_local(LDATA* s, const CDATA* arc) {
    transform_segment(translation(-arc->cx, -arc->cy), s);
    transform_segment(rotation(-arc->tilt), s);
}

// Moves a segment from the arc's own frame back into the drawing.
void segment_to_world(LDATA* s, const CDATA* arc) {
    transform_segment(rotation(arc->tilt), s);
    transform_segment(translation(arc->cx, arc->cy), s);
}

namespace {

// The turns for the arc's tilt: those kept when they were made for it.
const ArcTurns& turns_for(const CDATA* arc, ArcTurns& turns) {
    if (!turns.made || std::memcmp(&turns.tilt, &arc->tilt, sizeof turns.tilt) != 0) {
        turns.made = true;
        turns.tilt = arc->tilt;
        turns.to_local = rotation(-arc->tilt);
        turns.to_world = rotation(arc->tilt);
    }
    return turns;
}

// What transform_point does with translation(dx, dy), without making the
// matrix: the products by its ones and zeros stay, so that signed zeros and
// NaN come out as they do from the matrix.
inline void translate_point(double dx, double dy, double& x, double& y) {
    const double nx = x * 1.0 + y * 0.0 + dx;
    const double ny = x * 0.0 + y * 1.0 + dy;
    x = nx;
    y = ny;
}

}  // namespace

void segment_to_local(LDATA* s, const CDATA* arc, ArcTurns& turns) {
    const double dx = -arc->cx, dy = -arc->cy;
    translate_point(dx, dy, s->x1, s->y1);
    translate_point(dx, dy, s->x2, s->y2);
    transform_segment(turns_for(arc, turns).to_local, s);
}

void segment_to_world(LDATA* s, const CDATA* arc, ArcTurns& turns) {
    transform_segment(turns_for(arc, turns).to_world, s);
    translate_point(arc->cx, arc->cy, s->x1, s->y1);
    translate_point(arc->cx, arc->cy, s->x2, s->y2);
}

// Maps the ends of a segment, taken as points on the untilted circle of
// radius r about the centre, onto the arc's ellipse: the y offset shrinks by
// the flatness, then the offset turns by the tilt.
void ellipse_map_segment(const CDATA* arc, LDATA* s) {
    ellipse_map_segment(arc, s, std::cos(arc->tilt), std::sin(arc->tilt));
}

void ellipse_map_segment(const CDATA* arc, LDATA* s, double c, double sn) {
    double* xs[2] = {&s->x1, &s->x2};
    double* ys[2] = {&s->y1, &s->y2};
    for (int i = 0; i < 2; i++) {
        double dx = *xs[i] - arc->cx;
        double dy = *ys[i] - arc->cy;
        dy = dy * arc->flatness;
        *xs[i] = arc->cx + (dx * c - dy * sn);
        *ys[i] = arc->cy + (dx * sn + dy * c);
    }
}

void reverse_segment(LDATA* s) {
    double x = s->x1, y = s->y1;
    s->x1 = s->x2;
    s->y1 = s->y2;
    s->x2 = x;
    s->y2 = y;
}

// --- contacts and containment ---

// Contact of A and B counted within end_contact (taken with the scale) of an end: a proper
// crossing, an end of one on the inside of the other, or none (also when
// the segments meet at ends of both).
Contact<CrossingKind> classify_crossing(const LDATA* a, const LDATA* b, double tolerance) {
    ContactParameters c;
    if (!find_contact(a, b, tolerance, c)) return parallel_contact<CrossingKind>();
    return {crossing_kind(c, tolerance), c.x, c.y};
}

Contact<CrossingKind> classify_crossing(const LDATA* a, const LDATA* b, double length_b, double tolerance) {
    ContactParameters c;
    if (!find_contact(a, b, &length_b, tolerance, c)) return parallel_contact<CrossingKind>();
    return {crossing_kind(c, tolerance), c.x, c.y};
}

// Junction of A and B: which ends meet, which end lies on the other's
// inside, a proper crossing, or none.
Contact<JunctionKind> classify_junction(const LDATA* a, const LDATA* b, double tolerance) {
    ContactParameters c;
    if (!find_contact(a, b, tolerance, c)) return parallel_contact<JunctionKind>();
    return {junction_kind(c, tolerance), c.x, c.y};
}

// The contact of A and B when classify_junction finds one, without measuring
// the segments where the crossing's parameters alone show that it finds one.
// t and u come from the same products and quotients as in find_contact, so
// they are the values junction_kind would see. When both lie strictly
// between 0 and 1 and neither is exactly one half, every branch of
// junction_kind names a kind other than none, whatever the distances from
// the ends say: at ends of both, the halves name an end of each; at an end
// of one only, the other's parameter lies strictly inside; at no end, the
// crossing is proper. Other cases take the whole classification, on the
// same parameters and with each segment measured as find_contact measures
// it; a segment whose parameter lies outside (0, 1) is measured first, as
// junction_kind names none when the crossing lies beyond that segment and
// not within the end distance of one of its ends, and the other then need
// not be measured.
bool junction_contact(const LDATA* a, const LDATA* b, double tolerance, double& x, double& y) {
    double ax = a->x2 - a->x1, ay = a->y2 - a->y1;
    double bx = b->x2 - b->x1, by = b->y2 - b->y1;
    double ex = b->x1 - a->x1, ey = b->y1 - a->y1;
    double den = bx * ay - by * ax;
    if (std::fabs(den) < scaled_square_bound(parallel_bound, tolerance)) return false;  // parallel: none
    double t = (bx * ey - by * ex) / den;
    double u = (ax * ey - ay * ex) / den;
    x = a->x1 + t * ax;
    y = a->y1 + t * ay;
    if (strictly_inside_unit(t) && strictly_inside_unit(u) && t != 0.5 && u != 0.5) return true;
    const double end = scaled_bound(end_contact, tolerance);
    ContactParameters c{t, u, 0, 0, x, y};
    c.end_b = distance_from_nearer_end(ldata_length(b, tolerance), u);
    if (!strictly_inside_unit(u) && !(c.end_b <= end)) return false;  // beyond b, off its ends
    c.end_a = distance_from_nearer_end(ldata_length(a, tolerance), t);
    if (!strictly_inside_unit(t) && !(c.end_a <= end)) return false;  // beyond a, off its ends
    return junction_kind(c, tolerance) != JunctionKind::none;
}

// Whether the point lies in the segment's box grown by the margin and its
// squared distance from the segment's line is below the tolerance (both
// taken at the scale 100 and following the layer-group scale).
bool point_on_segment(const LDATA* s, double x, double y, double tolerance) {
    if (beyond_segment_box(s, x, y, scaled_bound(on_segment_margin, tolerance))) return false;
    double a, b, c;
    line_equation(s, a, b, c);
    double v = a * x + b * y + c;
    double q = v * v / (a * a + b * b);
    // The squared distance is compared with the tolerance itself at the
    // scale 100 (a band of 0.707 units); the band follows the scale as the
    // tolerance does, so that two parallel chords 0.02 apart on a drawing at
    // 1:1 are not one line.
    return q < scaled_bound(tolerance, tolerance);
}

namespace {

// The angle the segment turns through as seen from the point, brought into
// [-pi, pi].
double angle_seen(double x1, double y1, double x2, double y2, double x, double y) {
    double a1 = std::atan2(y1 - y, x1 - x);
    double a2 = std::atan2(y2 - y, x2 - x);
    double d = a2 - a1;
    if (d < -pi)
        d += 2 * pi;
    else if (d > pi)
        d -= 2 * pi;
    return d;
}

}  // namespace

// Inside the closed loop, on its boundary or outside, by the winding angle
// summed over the loop's segments: the plain definition, which the winding
// count below must agree with. Where a segment's end and the next one's
// start (the first's, after the last) differ but are joined within the
// tolerance, as a loop traced back to its start within it may leave them,
// the segment across that gap turns its angle too: left out, the gaps of a
// side drawn as many short pieces would add up near it, and a point well
// inside would be taken for one outside.
LoopSide point_in_loop_by_angles(const LDATA* loop, double x, double y, double tolerance,
                                 const LDATA* const* met, int met_count) {
    double sum = 0;
    for (const LDATA* s = loop; s; s = s->next) {
        if (point_on_segment(s, x, y, tolerance) && !is_listed(s, met, met_count)) return LoopSide::on;
        sum += angle_seen(s->x1, s->y1, s->x2, s->y2, x, y);
        LDATA across;
        if (joined_gap(s, s->next ? s->next : loop, tolerance, across))
            sum += angle_seen(across.x1, across.y1, across.x2, across.y2, x, y);
    }
    double s = std::fabs(sum);
    if (pi - loop_angle_band < s && s < pi + loop_angle_band) return LoopSide::on;
    if (s > 2 * pi - loop_angle_band) return LoopSide::inside;
    return LoopSide::outside;
}

namespace {

// The winding count stands in for the angle sum only where it provably gives
// the same answer. Let a and b be the vectors from the point to the ends of
// a segment, exactly as the angle sum forms them (s->x1 - x, ...). When the
// loop closes exactly (each segment starts where the one before it ends, and
// the first where the last ends), those vectors trace a closed polygon, and
// the true angles it turns through at the origin add up to 2 pi times its
// winding number. The angle sum adds, per segment, the difference of two
// atan2 values brought into [-pi, pi]; that is the true angle of the
// segment to within a few units in the last place as long as the true angle
// stays away from +-pi, where the bringing back could go either way. So when
// every segment's angle keeps at least winding_angle_gap from +-pi, the sum
// is 2 pi times the winding number to far better than loop_angle_band for
// any loop of up to winding_edge_limit segments: a winding number of 0 gives
// outside, any other inside, and never the band around pi.
//
// A segment keeps that gap when a . b > 0 (its angle is below a right angle)
// or when |a x b| >= winding_angle_gap |a| |b|. Both are tested on rounded
// products with a bound on their rounding (winding_rounding times the sum of
// the magnitudes of the products, well above the three roundings of two
// products and their sum), and on the magnitudes |ax| + |ay| >= |a|, so a
// test passes only when the exact value passes. The winding number counts
// the segments that cross the positive x axis upwards or downwards (a half
// open rule on y), which needs the sign of a x b only where a segment
// crosses the axis; where that sign is within its rounding the count is
// left undecided. Vectors too short or too long for their products to keep
// their precision (a point on a corner, a coordinate out of range, NaN) are
// left undecided as well, and so is the whole point: the angle sum decides.
//
// A loop that does not close exactly (a segment starts a little off the end
// of the one before, or the last ends off the first's start, as a loop
// traced back to its start within the tolerance may) is closed by a segment
// across each gap, from the end before it to the start after it. The
// vectors of the segments and of those across the gaps then trace a closed
// polygon, whose true angles add up to 2 pi times its winding number; the
// count takes the steps of the gaps' segments as well, tested as any
// other. The angle sum leaves out the angles of the gaps wider than the
// tolerance (a list not in path order has such gaps), and the count does
// not tell the gaps apart, so the sum may miss that multiple of 2 pi by the
// angles of all of them. A gap's segment from b to a (the rounded
// vectors, as the sum forms them) turns through at most its length over
// its least distance from the point, which is at least |b| - |a - b|; the
// bound takes max(|bx|, |by|) <= |b| and |ax - bx| + |ay - by| >= |a - b|
// (grown by 1e-9 for the rounding of the differences). While the bounds of
// all gaps add up to at most gap_angle_allowance (nine tenths of
// loop_angle_band, which leaves a tenth of it, 0.01, for the rounding of
// the sum), a winding number of 0 still gives a sum well below
// pi - loop_angle_band, and any other one above 2 pi - loop_angle_band: the
// count decides. A point nearer the gaps is left to the angle sum.
constexpr double winding_angle_gap = 1e-6;     // radians kept from +-pi (taken twice over)
constexpr double winding_rounding = 1e-15;     // relative rounding of a x b and a . b
constexpr double winding_least = 1e-200;       // |a|1 |b|1 below this: undecided
constexpr double winding_most = 1e200;         // |a|1 |b|1 above this: undecided
constexpr int winding_edge_limit = 100000;     // longer loops (with their gaps' segments): undecided
constexpr double gap_angle_allowance = 0.9 * loop_angle_band;  // radians the gaps may turn through in all

// What the winding count found: the side, or undecided.
struct WindingSide {
    bool decided;
    LoopSide side;
};

// Whether the winding count finds the point on the segment: within its box
// grown by on_margin (tested here first), on it by point_on_segment, and not
// one of the met segments.
inline bool on_unmet_segment(const LDATA* s, double x, double y, double tolerance, const LDATA* const* met,
                             int met_count, double on_margin) {
    return !beyond_segment_box(s, x, y, on_margin) && point_on_segment(s, x, y, tolerance) &&
           !is_listed(s, met, met_count);
}

// What a segment that the point is not on adds to the winding count.
enum class WindingStep { pass, up, down, undecided };

inline WindingStep winding_step(const LDATA* s, double x, double y) {
    const double ax = s->x1 - x, ay = s->y1 - y;
    const double bx = s->x2 - x, by = s->y2 - y;
    const double size = (std::fabs(ax) + std::fabs(ay)) * (std::fabs(bx) + std::fabs(by));
    if (!(winding_least < size && size < winding_most)) return WindingStep::undecided;
    const double pa = ax * by, pb = ay * bx;
    const double cross = pa - pb;
    const double cross_rounding = winding_rounding * (std::fabs(pa) + std::fabs(pb));
    const double qa = ax * bx, qb = ay * by;
    const double dot = qa + qb;
    const bool turns_little = dot > winding_rounding * (std::fabs(qa) + std::fabs(qb));
    const bool turns_clear = std::fabs(cross) >= 2 * winding_angle_gap * size;
    if (!turns_little && !turns_clear) return WindingStep::undecided;  // nearly on the segment
    const bool a_below = ay <= 0, b_below = by <= 0;
    if (a_below == b_below) return WindingStep::pass;  // does not cross the x axis
    if (!(std::fabs(cross) > cross_rounding)) return WindingStep::undecided;
    if (a_below && cross > 0) return WindingStep::up;     // upwards, right of the point
    if (!a_below && cross < 0) return WindingStep::down;  // downwards, right of the point
    return WindingStep::pass;
}

// The count over a loop's segments and the segments across its gaps, with
// the bound of the angles the gaps turn through.
struct WindingCount {
    int winding = 0;
    int segments = 0;
    double gap_angles = 0;
    bool undecided = false;
};

void count_step(WindingCount& c, const LDATA* s, double x, double y) {
    if (++c.segments > winding_edge_limit) c.undecided = true;
    const WindingStep step = winding_step(s, x, y);
    if (step == WindingStep::undecided) c.undecided = true;
    if (step == WindingStep::up) c.winding++;
    if (step == WindingStep::down) c.winding--;
}

// Counts the segment across a gap and adds the bound of the angle it turns
// through (see above).
void count_gap(WindingCount& c, const LDATA& across, double x, double y) {
    count_step(c, &across, x, y);
    const double bx = across.x1 - x, by = across.y1 - y;
    const double ax = across.x2 - x, ay = across.y2 - y;
    const double span = (std::fabs(ax - bx) + std::fabs(ay - by)) * (1 + 1e-9);
    const double away = std::fmax(std::fabs(bx), std::fabs(by)) - span;
    if (!(away > 0)) {
        c.undecided = true;
        return;
    }
    c.gap_angles = c.gap_angles + span / away;
}

// Closes the gap from the end of `before` to the start of `after`, if they
// differ, by a segment of its own.
void close_gap(WindingCount& c, const LDATA* before, const LDATA* after, double x, double y) {
    LDATA across;
    if (gap_between(before, after, across)) count_gap(c, across, x, y);
}

WindingSide point_in_loop_by_winding(const LDATA* loop, double x, double y, double tolerance,
                                     const LDATA* const* met, int met_count) {
    const WindingSide undecided{false, LoopSide::outside};
    const double on_margin = scaled_bound(on_segment_margin, tolerance);
    WindingCount count;
    const LDATA* last = nullptr;
    for (const LDATA* s = loop; s; last = s, s = s->next) {
        if (on_unmet_segment(s, x, y, tolerance, met, met_count, on_margin)) return {true, LoopSide::on};
        if (last) close_gap(count, last, s, x, y);
        count_step(count, s, x, y);
        if (count.undecided) return undecided;
    }
    if (last) close_gap(count, last, loop, x, y);
    if (count.undecided || !(count.gap_angles <= gap_angle_allowance)) return undecided;
    return {true, count.winding != 0 ? LoopSide::inside : LoopSide::outside};
}

}  // namespace

// The winding count decides nearly every point without trigonometry; a point
// it leaves undecided (near a segment, on a corner, in a loop with gaps) is
// judged by the angle sum. The reference build takes the angle sum always.
LoopSide point_in_loop(const LDATA* loop, double x, double y, double tolerance, const LDATA* const* met,
                       int met_count) {
    return with_shortcut(
        [&] {
            const WindingSide w = point_in_loop_by_winding(loop, x, y, tolerance, met, met_count);
            return w.decided ? w.side : point_in_loop_by_angles(loop, x, y, tolerance, met, met_count);
        },
        [&] { return point_in_loop_by_angles(loop, x, y, tolerance, met, met_count); });
}

namespace {

// The largest coordinate magnitude of a loop, or of a point, whose winding
// count may pass segments by their height alone (see winding_pass_reach):
// the size of a segment's vectors then stays below winding_most.
constexpr double winding_coordinate_bound = 1e90;

// Slack of winding_pass_reach over the rounding of the tests it stands for.
constexpr double pass_reach_slack = 1e-9;

bool within_winding_bound(double v) { return std::fabs(v) <= winding_coordinate_bound; }  // false for NaN

}  // namespace

// The winding count passes a segment by (no `on`, no undecided, no crossing)
// when the point's height y lies more than r + 1e-12 (1 + Y) beyond the
// segment's range of heights, Y the larger magnitude of its ends' heights,
// for r this reach and a point whose coordinates are finite and within
// winding_coordinate_bound. Let d be that distance. Then:
//   - no crossing: a_below and b_below compare the ends' heights with y
//     exactly (a difference of doubles has the sign of the exact one), and
//     both ends lie on the same side of y;
//   - not on: beyond_segment_box puts the box's top at the larger height
//     plus on_margin (its bottom likewise) after four roundings, within
//     2e-15 (Y + on_margin) of it, and r holds on_margin with room 1e-9
//     on_margin to spare;
//   - not nearly on: with both ends above (or both below) the point by at
//     least d, a . b can fall within its rounding of zero only when the ends
//     lie on either side of the point across (ax and bx of opposite signs,
//     |ax bx| >= |ay by| to 1e-14). Then |a x b| = |ax| |by| + |ay| |bx| >=
//     d (|ax| + |bx|) = d |x2 - x1|, and the size is |a x b| + |ax bx| +
//     |ay by| <= |a x b| + (2 + 1e-14) (|x2 - x1| / 2)^2, so |a x b| keeps
//     2 winding_angle_gap times the size once d >= winding_angle_gap |x2 - x1|
//     (1 + 1e-5), which r holds twice over;
//   - not out of range: the size is at least d^2 > 1e-24 (all products stay
//     in the normal range, so their rounding is relative), and below
//     (4 winding_coordinate_bound)^2 < winding_most.
// A loop counts only when the full walk could not stop at a gap or at the
// edge limit: it closes exactly, segment after segment and from the last to
// the first, and has at most winding_edge_limit segments; its coordinates are
// finite and within winding_coordinate_bound. Otherwise the reach is
// infinite, and every segment must be visited.
double winding_pass_reach(const LDATA* loop, double tolerance) {
    const double infinite = std::numeric_limits<double>::infinity();
    if (!loop) return infinite;
    double widest = 0;  // the largest |x2 - x1|, of the segments across the gaps too
    int count = 0;
    const LDATA* last = nullptr;
    LDATA across;
    for (const LDATA* s = loop; s; last = s, s = s->next) {
        if (last && gap_between(last, s, across)) {
            count++;
            widest = std::fmax(widest, std::fabs(across.x2 - across.x1));
        }
        if (++count > winding_edge_limit) return infinite;
        if (!(within_winding_bound(s->x1) && within_winding_bound(s->y1) && within_winding_bound(s->x2) &&
              within_winding_bound(s->y2)))
            return infinite;
        widest = std::fmax(widest, std::fabs(s->x2 - s->x1));
    }
    if (gap_between(last, loop, across)) {
        if (++count > winding_edge_limit) return infinite;
        widest = std::fmax(widest, std::fabs(across.x2 - across.x1));
    }
    const double reach = std::fmax(scaled_bound(on_segment_margin, tolerance), 2 * winding_angle_gap * widest);
    return reach * (1 + pass_reach_slack);
}

namespace {

// Gaps a leaf of the tree holds at most.
constexpr int gaps_per_leaf = 8;

// A node of the tree no wider than this fraction of its distance from the
// point is bounded as a whole: the bound then stays near the sum of its
// gaps' own bounds.
constexpr double node_opening = 0.5;

// Files the gaps from begin to end under a new node (and nodes below it,
// each half of them split across the longer side of their box); returns
// its number.
int file_gaps(LoopGaps& gaps, int begin, int end) {
    LoopGaps::Node node{};
    node.begin = begin;
    node.end = end;
    node.min_x = node.min_y = std::numeric_limits<double>::infinity();
    node.max_x = node.max_y = -std::numeric_limits<double>::infinity();
    for (int i = begin; i < end; i++) {
        const LDATA& g = gaps.across[static_cast<size_t>(i)];
        node.min_x = std::fmin(node.min_x, std::fmin(g.x1, g.x2));
        node.max_x = std::fmax(node.max_x, std::fmax(g.x1, g.x2));
        node.min_y = std::fmin(node.min_y, std::fmin(g.y1, g.y2));
        node.max_y = std::fmax(node.max_y, std::fmax(g.y1, g.y2));
        node.spans = node.spans + std::fabs(g.x2 - g.x1) + std::fabs(g.y2 - g.y1);
    }
    const int number = static_cast<int>(gaps.nodes.size());
    gaps.nodes.push_back(node);
    if (end - begin <= gaps_per_leaf) return number;
    const bool across_x = node.max_x - node.min_x >= node.max_y - node.min_y;
    const int middle = begin + (end - begin) / 2;
    std::nth_element(gaps.across.begin() + begin, gaps.across.begin() + middle, gaps.across.begin() + end,
                     [&](const LDATA& p, const LDATA& q) { return across_x ? p.x1 < q.x1 : p.y1 < q.y1; });
    const int low = file_gaps(gaps, begin, middle);
    const int high = file_gaps(gaps, middle, end);
    gaps.nodes[static_cast<size_t>(number)].low = low;
    gaps.nodes[static_cast<size_t>(number)].high = high;
    return number;
}

}  // namespace

LoopGaps loop_gaps(const LDATA* loop, double reach) {
    LoopGaps gaps;
    gaps.reach = reach;
    const LDATA* last = nullptr;
    LDATA across;
    for (const LDATA* s = loop; s; last = s, s = s->next)
        if (last && gap_between(last, s, across)) gaps.across.push_back(across);
    if (last && gap_between(last, loop, across)) gaps.across.push_back(across);
    for (const LDATA& g : gaps.across) {
        const double span = std::fabs(g.x2 - g.x1) + std::fabs(g.y2 - g.y1);
        gaps.spans = gaps.spans + span;
        gaps.longest = std::fmax(gaps.longest, span);
    }
    if (!gaps.across.empty()) file_gaps(gaps, 0, static_cast<int>(gaps.across.size()));
    return gaps;
}

// The winding count over the near segments alone, which the caller took
// from the loop in loop order: every segment that winding_pass_reach does
// not let pass the point by. Each gives the same step as in the full walk
// and the first `on` among them is the first of the full walk; the rest
// add nothing, and no other segment can hold the point. A point out of the
// coordinates' bound takes the full walk.
//
// The segments across the gaps are segments of the count as well. They are
// filed in a tree of boxes (loop_gaps). A node whose box lies beyond the
// band of the reach around the point's height holds no gap the count could
// not pass by: it adds only the bound of its gaps' angles, at most the sum
// of their spans over their least distance from the point (at least the
// box's, less the longest span, grown for the rounding of the sums), when
// the node is small beside that distance (node_opening) or its bound keeps
// to its share of gap_angle_allowance (in proportion to its spans);
// otherwise its parts are looked into, down to
// the gaps themselves, each counted with the bound of its own angle. The
// count decides only while the whole bound keeps to gap_angle_allowance;
// wherever it does not decide, the angle sum walks the whole loop, which
// gives what the full walk gives wherever the count decides.
LoopSide point_in_loop_near(const LDATA* loop, const LDATA* const* near, int near_count, const LoopGaps* gaps,
                            double x, double y, double tolerance, const LDATA* const* met, int met_count) {
    if (!within_winding_bound(x) || !within_winding_bound(y))
        return point_in_loop(loop, x, y, tolerance, met, met_count);
    const double on_margin = scaled_bound(on_segment_margin, tolerance);
    WindingCount count;
    for (int i = 0; i < near_count; i++) {
        const LDATA* s = near[i];
        if (on_unmet_segment(s, x, y, tolerance, met, met_count, on_margin)) return LoopSide::on;
        const WindingStep step = winding_step(s, x, y);
        if (step == WindingStep::undecided) return point_in_loop_by_angles(loop, x, y, tolerance, met, met_count);
        if (step == WindingStep::up) count.winding++;
        if (step == WindingStep::down) count.winding--;
    }
    if (gaps && !gaps->across.empty()) {
        // The band of heights whose gaps are counted one by one, grown for
        // the rounding of the comparisons.
        const double band = gaps->reach * (1 + 1e-9) + 1e-12 * (1 + std::fabs(y) + gaps->reach);
        const double top = y + band, bottom = y - band;
        const double share = gap_angle_allowance / gaps->spans;
        int stack[128];
        int depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const LoopGaps::Node& node = gaps->nodes[static_cast<size_t>(stack[--depth])];
            if (node.min_y > top || node.max_y < bottom) {
                // Every gap of the node lies at least `away` from the point.
                const double away_x = std::fmax(node.min_x - x, x - node.max_x);
                const double away_y = std::fmax(node.min_y - y, y - node.max_y);
                const double away = std::fmax(away_x, away_y);
                const double room = away * (1 - 1e-9) - 1e-12 * (1 + std::fabs(x) + std::fabs(y) + away) -
                                    gaps->longest * (1 + 1e-9);
                const double bound = node.spans * (1 + 1e-9) / room;
                const double size = std::fmax(node.max_x - node.min_x, node.max_y - node.min_y);
                if (room > 0 && (size <= node_opening * away || bound <= share * node.spans)) {
                    count.gap_angles = count.gap_angles + bound;
                    continue;
                }
            }
            if (node.low < 0) {
                for (int i = node.begin; i < node.end; i++) {
                    count_gap(count, gaps->across[static_cast<size_t>(i)], x, y);
                    if (count.undecided) return point_in_loop_by_angles(loop, x, y, tolerance, met, met_count);
                }
                continue;
            }
            if (depth + 2 > 128) return point_in_loop_by_angles(loop, x, y, tolerance, met, met_count);
            stack[depth++] = node.high;
            stack[depth++] = node.low;
        }
        if (!(count.gap_angles <= gap_angle_allowance))
            return point_in_loop_by_angles(loop, x, y, tolerance, met, met_count);
    }
    return count.winding != 0 ? LoopSide::inside : LoopSide::outside;
}

// The first answer other than outside of the regions' outer loops, in list
// order; outside when the point is outside all of them.
LoopSide point_in_any_loop(const GRP* regions, double x, double y, double tolerance) {
    for (const GRP* g = regions; g; g = g->next) {
        LoopSide r = point_in_loop(g->outer, x, y, tolerance);
        if (r != LoopSide::outside) return r;
    }
    return LoopSide::outside;
}

// Without the division where the remainder is plain: x itself below 2 pi,
// and x - 2 pi below 4 pi, a difference of two numbers within a factor two
// of each other and so exact, as the remainder is. The cutting passes ask
// for several of these for every pair they try.
double turn_remainder(double x) {
    const double turn = 2 * pi;
    if (x >= 0 && x < turn) return x;
    if (x >= turn && x < 2 * turn) return x - turn;
    return std::fmod(x, turn);
}

// Whether the angle t in [0, 2 pi) lies on the arc, ends included. The arc is
// turned so that its start is 0; an arc whose start exceeds its end crosses
// angle 0.
bool arc_contains_angle(const CDATA* arc, double t) {
    double s = arc->start;
    double e = arc->end;
    if (s < 0) {
        e += std::fabs(s);
        t += std::fabs(s);
    } else if (s <= pi) {
        e -= s;
        t -= s;
    } else {
        double k = 2 * pi - s;
        e += std::fabs(k);
        t += std::fabs(k);
    }
    s = 0;
    e = turn_remainder(e);  // std::fmod(e, 2 pi) to the last bit
    t = turn_remainder(t);
    // A cut arc across angle 0 (start above end) whose start is at most pi
    // was turned back by its start, which leaves its end and the angles
    // before its start below 0: bring them round into the turn that follows.
    if (arc->start > arc->end) {
        if (e < 0) e += 2 * pi;
        if (t < 0) t += 2 * pi;
    }
    // The full circle contains every angle; the reduction above would make it empty.
    if (arc->start == 0 && arc->end == 2 * pi) {
        s = 0;
        e = 2 * pi;
    }
    return s <= t && t <= e;
}

namespace {
// The reach of a contact beyond a box, as segment_clear_of_box takes it: the
// exact crossing of the segment's line with a side's line lies within
// end_contact of the segment (along the axis apart; one axis may be left out
// of the segment's measured length only when it is the shorter one), and
// within end_contact beyond the side's ends; twice that again is left for
// certain, and the rounding of the parameters, a few units in the last
// place of the coordinates, is covered by the part that grows with them.
constexpr double clear_box_contacts = 4;          // times end_contact
constexpr double clear_box_rounding = 1e-10;      // times the largest coordinate
constexpr double clear_box_magnitude = 1e150;     // beyond this (or not finite) nothing is cleared
constexpr double clear_box_least_ratio = 1e-100;  // below this scale ratio nothing is cleared (underflow)

// The larger of the magnitude so far and that of v; NaN when v is not a
// number or the magnitude already is not.
double magnitude_with(double magnitude, double v) {
    const double a = std::fabs(v);
    return a > magnitude || a != a ? a : magnitude;
}
}  // namespace

bool segment_clear_of_box(const LDATA* s, double min_x, double min_y, double max_x, double max_y,
                          double tolerance) {
    const double ratio = tolerance / initial_tolerance;
    const double lo_x = s->x1 < s->x2 ? s->x1 : s->x2, hi_x = s->x1 < s->x2 ? s->x2 : s->x1;
    const double lo_y = s->y1 < s->y2 ? s->y1 : s->y2, hi_y = s->y1 < s->y2 ? s->y2 : s->y1;
    // The box test without the rounding allowance first, as most segments
    // asked about lie near the box: one that is not apart by this much is
    // not apart by more (a NaN is apart from nothing).
    const double contacts = clear_box_contacts * (end_contact * ratio);
    if (!(hi_x + contacts < min_x || max_x + contacts < lo_x || hi_y + contacts < min_y || max_y + contacts < lo_y))
        return false;
    // Products of the classification stay clear of underflow and overflow.
    if (!(ratio >= clear_box_least_ratio)) return false;
    const double shortcut = axis_shortcut * ratio;  // scaled_bound(axis_shortcut, tolerance)
    // Short on both axes: its contacts may lie anywhere along its line.
    if (!(std::fabs(s->x2 - s->x1) >= shortcut || std::fabs(s->y2 - s->y1) >= shortcut)) return false;
    // A side shorter than the shortcut is measured as no length at all.
    if (!(max_x - min_x >= shortcut && max_y - min_y >= shortcut)) return false;
    double magnitude = 0;
    magnitude = magnitude_with(magnitude, s->x1);
    magnitude = magnitude_with(magnitude, s->y1);
    magnitude = magnitude_with(magnitude, s->x2);
    magnitude = magnitude_with(magnitude, s->y2);
    magnitude = magnitude_with(magnitude, min_x);
    magnitude = magnitude_with(magnitude, min_y);
    magnitude = magnitude_with(magnitude, max_x);
    magnitude = magnitude_with(magnitude, max_y);
    if (!(magnitude < clear_box_magnitude)) return false;  // also every NaN and infinity
    const double gap = contacts + clear_box_rounding * magnitude;
    return hi_x + gap < min_x || max_x + gap < lo_x || hi_y + gap < min_y || max_y + gap < lo_y;
}

namespace {

// Whether the segment has a junction with a side of the box.
bool touches_a_side(const LDATA* s, double min_x, double min_y, double max_x, double max_y, double tolerance) {
    LDATA side{};
    const double sides[4][4] = {
        {min_x, min_y, min_x, max_y},  // left
        {max_x, min_y, max_x, max_y},  // right
        {max_x, min_y, min_x, min_y},  // bottom
        {max_x, max_y, min_x, max_y},  // top
    };
    for (const auto& p : sides) {
        side.x1 = p[0];
        side.y1 = p[1];
        side.x2 = p[2];
        side.y2 = p[3];
        double x, y;
        if (junction_contact(s, &side, tolerance, x, y)) return true;
    }
    return false;
}

// Whether both ends lie strictly inside the box.
bool lies_inside(const LDATA* s, double min_x, double min_y, double max_x, double max_y) {
    return min_x < s->x1 && s->x1 < max_x && min_y < s->y1 && s->y1 < max_y &&  // start inside
           min_x < s->x2 && s->x2 < max_x && min_y < s->y2 && s->y2 < max_y;    // end inside
}

}  // namespace

// Whether the segment crosses or touches a side of the box, or lies wholly
// strictly inside it. The two tests ask nothing of each other, so the fast
// form asks the cheap one first, and clears a segment lying well apart from
// the box (segment_clear_of_box) before the sides are tried; the reference
// build tries the sides first and every time.
bool segment_touches_box(const LDATA* s, double min_x, double min_y, double max_x, double max_y,
                         double tolerance) {
    return with_shortcut(
        [&] {
            if (lies_inside(s, min_x, min_y, max_x, max_y)) return true;
            if (segment_clear_of_box(s, min_x, min_y, max_x, max_y, tolerance)) return false;
            return touches_a_side(s, min_x, min_y, max_x, max_y, tolerance);
        },
        [&] {
            return touches_a_side(s, min_x, min_y, max_x, max_y, tolerance) ||
                   lies_inside(s, min_x, min_y, max_x, max_y);
        });
}

// Brings the angles of a newly cut arc into [0, 2 pi), except that an arc
// crossing angle 0 keeps its negative start and the full circle stays 0 to 2 pi.
void normalize_arc_angles(double& start, double& end) {
    const double full = 2 * pi;
    if (start == 0 && end == full) return;
    if (start < 0 && end < 0) {
        start = std::fmod(start + full, full);
        end = std::fmod(end + full, full);
    } else if (start >= 0 && end < 0) {
        end = std::fmod(end + full, full);
    } else if (start < 0 && end >= 0) {
        double s = std::fmod(start + full, full);
        double e = std::fmod(end + full, full);
        if (s <= e) {
            start = s;
            end = e;
        }
    }
}

// Pushes a piece of the source arc from angle `from` to angle `to` onto the
// list and returns it; an empty piece (from equal to to) makes nothing.
CDATA* make_arc_piece(RecordPools& pools, CDATA*& list, const CDATA* source, double from, double to) {
    if (from == to) return nullptr;
    normalize_arc_angles(from, to);
    CDATA* c = new_cdata(pools);
    c->start = from;
    c->end = to;
    c->start_deg = radians_to_degrees(from);
    c->end_deg = radians_to_degrees(to);
    c->tilt_deg = source->tilt_deg;
    c->cx = source->cx;
    c->cy = source->cy;
    c->r = source->r;
    c->flatness = source->flatness;
    c->tilt = source->tilt;
    c->attrs = source->attrs;
    c->id = source->id;
    c->next = list;
    list = c;
    return c;
}

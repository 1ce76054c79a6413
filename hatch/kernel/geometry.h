// Geometric primitives shared by every stage: comparisons within the
// coincidence tolerance, distances and angles, rotations and translations, contact
// classification of two segments, containment tests, arc angles and the list
// operations on the entity store's lists.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/bounds.h"
#include "model/store.h"

// Every comparison below that names a tolerance takes the coincidence
// tolerance of the drawing it works on as a value: initial_tolerance while
// the input is read, the drawing's own tolerance afterwards.

// A bound in drawing units stated for a header layer-group scale of 100,
// taken in proportion to the tolerance: it follows the header layer-group
// scale as the tolerance does, and is the stated value itself at scale 100
// (and while the input is read, when the tolerance is initial_tolerance).
// Inline, as every pair test of the preparation and the search takes some;
// the same operations as an out-of-line call (-ffp-contract=off).
inline double scaled_bound(double at_scale_100, double tolerance) {
    return at_scale_100 * (tolerance / initial_tolerance);
}
// A bound on a product of two lengths (the determinant of two directions)
// stated for the scale 100, taken with the square of that proportion.
double scaled_square_bound(double at_scale_100, double tolerance);

// --- comparisons and measures ---
inline bool nearly_equal(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }
inline bool within(double a, double b, double bound) { return std::fabs(a - b) < bound; }
double distance(double x1, double y1, double x2, double y2, double tolerance);
// The same with the given axis shortcut (a coordinate difference below it is ignored).
double distance_by_shortcut(double x1, double y1, double x2, double y2, double shortcut);
double ldata_length(const LDATA* s, double tolerance);
double direction_angle(double dx, double dy);  // atan2 in [0, 2 pi)
void segment_direction(const LDATA* s, double& ux, double& uy);
void line_equation(const LDATA* s, double& a, double& b, double& c);
double distance_from_nearer_end(double length, double t);
bool angles_equal(double a, double b, double bound);
// Whether both coordinate pairs are within the tolerance (bound included).
// Inline, as the pair loops ask it of very many pairs.
inline bool points_equal(double xa, double xb, double ya, double yb, double tolerance) {
    return std::fabs(xa - xb) <= tolerance && std::fabs(ya - yb) <= tolerance;
}
// Whether the two segments have the same ends, in either direction.
inline bool segments_coincide(const LDATA* a, const LDATA* b, double tolerance) {
    if (points_equal(a->x1, b->x1, a->y1, b->y1, tolerance) && points_equal(a->x2, b->x2, a->y2, b->y2, tolerance))
        return true;
    return points_equal(a->x1, b->x2, a->y1, b->y2, tolerance) && points_equal(a->x2, b->x1, a->y2, b->y1, tolerance);
}

// --- reach of a contact ---
// Whether the boxes of the two segments, each grown by margin, overlap.
bool boxes_meet(const LDATA* a, const LDATA* b, double margin);

// Whether the contact classification can find a contact of the two
// segments at all, so that a scan over a whole list may pass the
// others by without working the contact out. Both bounds below are taken
// with the scale, as the classification takes them. A contact is counted up to
// end_contact beyond a segment's end along its measured length, which
// leaves out one axis when the segment is shorter than axis_shortcut on
// it; for a segment at least that long on the other axis the contact then
// lies less than twice end_contact from the segment. A segment shorter than
// axis_shortcut on both axes can count a contact anywhere along its line,
// so it is always worked out.
bool contact_possible(const LDATA* a, const LDATA* b, double tolerance);

// --- rotations and translations ---
// A transform of the plane in the row-vector convention: (x, y, 1) * m.
struct Transform {
    double m[3][3];
};
Transform translation(double dx, double dy);
Transform rotation(double angle);  // counter-clockwise about the origin
// Inline, as the frame moves apply it to every point of the drawing; the
// products are not contracted (-ffp-contract=off), so every caller gets the
// same bits as an out-of-line call would.
inline void transform_point(const Transform& t, double& x, double& y) {
    double nx = x * t.m[0][0] + y * t.m[1][0] + t.m[2][0];
    double ny = x * t.m[0][1] + y * t.m[1][1] + t.m[2][1];
    x = nx;
    y = ny;
}
void segment_to_local(LDATA* s, const CDATA* arc);
void segment_to_world(LDATA* s, const CDATA* arc);
// The turns into an arc's own frame and back out of it, kept for the next
// arc of the same tilt (the arcs of a drawing mostly share one): the tilt is
// compared bit for bit, so the turns are the very ones rotation gives it.
struct ArcTurns {
    bool made = false;
    double tilt = 0;
    Transform to_local, to_world;
};
// segment_to_local and segment_to_world with the turns of the arc's tilt
// taken from turns, which are made again when the tilt differs.
void segment_to_local(LDATA* s, const CDATA* arc, ArcTurns& turns);
void segment_to_world(LDATA* s, const CDATA* arc, ArcTurns& turns);
void ellipse_map_segment(const CDATA* arc, LDATA* s);
// The same with the cosine and sine of the arc's tilt already taken.
void ellipse_map_segment(const CDATA* arc, LDATA* s, double cos_tilt, double sin_tilt);
void reverse_segment(LDATA* s);

// --- the line through a segment and an ellipse ---
// Replaces the ends of `local`, a segment in the arc's own frame (see
// segment_to_local), by the two points where its line meets the arc's
// ellipse x^2 + (y/k)^2 = r^2. A line that misses the ellipse still yields
// two points (from the absolute value under the root); callers test them.
void line_ellipse_points(LDATA* local, const CDATA* arc);

// The last answer of line_ellipse_points_in_drawing: the line and the ellipse it
// was worked out for, and the two points. A hatch line that crosses a circle
// crosses two of its chords, and both ask for the same two points.
struct EllipseMeeting {
    bool known = false;
    double line[4];     // x1, y1, x2, y2 of the segment
    double ellipse[5];  // cx, cy, r, flatness, tilt of the arc
    double x1, y1, x2, y2;
    ArcTurns turns;
};

// The two points where the line through the segment meets the arc's
// ellipse, in drawing coordinates: line_ellipse_points on a copy of the
// segment moved into the arc's own frame, moved back out. The answer kept in
// last is given again when the segment and the arc's centre, radius,
// flatness and tilt are bit for bit those it was worked out for, as they
// would give it again; else it is worked out and kept.
void line_ellipse_points_in_drawing(const LDATA* segment, const CDATA* arc, EllipseMeeting& last, LDATA& points);

// --- mid-points ---
inline void mid_point(double xa, double ya, double xb, double yb, double& x, double& y) {
    x = (xa + xb) * 0.5;
    y = (ya + yb) * 0.5;
}
inline void mid_point(const LDATA* s, double& x, double& y) { mid_point(s->x1, s->y1, s->x2, s->y2, x, y); }

// --- contacts and containment ---
// How two segments A and B meet, as classify_crossing tells it.
enum class CrossingKind {
    none,        // no contact, ends of both meeting, or parallel segments
    b_end_on_a,  // an end of B on the inside of A
    a_end_on_b,  // an end of A on the inside of B
    proper,      // a proper crossing
};

// How two segments A and B meet, as classify_junction tells it.
enum class JunctionKind {
    none,              // no contact, or parallel segments
    proper,            // a proper crossing
    a_start_on_b,      // the start of A on the inside of B
    a_end_on_b,        // the end of A on the inside of B
    b_start_on_a,      // the start of B on the inside of A
    b_end_on_a,        // the end of B on the inside of A
    starts_meet,       // the start of A at the start of B
    a_end_at_b_start,  // the end of A at the start of B
    a_start_at_b_end,  // the start of A at the end of B
    ends_meet,         // the end of A at the end of B
};

// What a contact classification finds: the kind of contact and the point
// where the lines of the two segments cross, also when the kind is none;
// for parallel segments there is no such point and x, y are NaN.
template <typename Kind>
struct Contact {
    Kind kind;
    double x, y;
};

Contact<CrossingKind> classify_crossing(const LDATA* a, const LDATA* b, double tolerance);
// The same with B's length given, as ldata_length(b, tolerance) gives it:
// a scan that classifies many segments against one B measures it once.
Contact<CrossingKind> classify_crossing(const LDATA* a, const LDATA* b, double length_b, double tolerance);
Contact<JunctionKind> classify_junction(const LDATA* a, const LDATA* b, double tolerance);
// Whether classify_junction(a, b) finds a contact (a kind other than none),
// and if so its point; cheaper where the crossing lies well within both.
bool junction_contact(const LDATA* a, const LDATA* b, double tolerance, double& x, double& y);
bool point_on_segment(const LDATA* s, double x, double y, double tolerance);
// Whether the point lies outside the segment's box grown by margin, which
// point_on_segment tests first. std::max stands in for std::fmax without a
// call: they differ only where an end is NaN, and then so is the mid-point
// and every comparison with it is false either way. Swapping the ends
// changes nothing either: the sum is the same, and the larger coordinate
// differs at most in the sign of a zero (or where a NaN makes every
// comparison false).
inline bool beyond_segment_box(const LDATA* s, double x, double y, double margin) {
    double mx, my;
    mid_point(s, mx, my);
    double hx = std::max(s->x1, s->x2) - mx + margin;
    double hy = std::max(s->y1, s->y2) - my + margin;
    return x < mx - hx || x > mx + hx || y < my - hy || y > my + hy;
}

// Where a point lies with respect to a closed loop.
enum class LoopSide { inside, on, outside };
// The point is never judged on one of the met_count segments of met (the
// edges that a hatch line crosses at the ends of the stretch judged): they
// only add their winding angle.
LoopSide point_in_loop(const LDATA* loop, double x, double y, double tolerance, const LDATA* const* met = nullptr,
                       int met_count = 0);
// The same answer by the winding angle summed over the segments and the
// gaps between them that are joined within the tolerance, which
// point_in_loop falls back on wherever its exact winding count cannot decide.
LoopSide point_in_loop_by_angles(const LDATA* loop, double x, double y, double tolerance,
                                 const LDATA* const* met = nullptr, int met_count = 0);
// Whether the end of `before` and the start of `after` leave a gap (their
// coordinates differ at all); across is then the segment from the one to
// the other.
inline bool gap_between(const LDATA* before, const LDATA* after, LDATA& across) {
    if (before->x2 == after->x1 && before->y2 == after->y1) return false;
    across = LDATA{};
    across.x1 = before->x2;
    across.y1 = before->y2;
    across.x2 = after->x1;
    across.y2 = after->y1;
    return true;
}
// Whether before and after are two segments whose gap (gap_between) is
// joined within the tolerance: the end of the one and the start of the
// other differ, but by no more than points_equal allows. A wider gap is no
// joint: the list is not in path order there.
inline bool joined_gap(const LDATA* before, const LDATA* after, double tolerance, LDATA& across) {
    return before != after && gap_between(before, after, across) &&
           points_equal(across.x1, across.x2, across.y1, across.y2, tolerance);
}
// The reach r of the loop's segments, and of the segments across its gaps
// (from a segment's end to the next one's start where they differ, and from
// the last's end to the first's start): the winding count of point_in_loop
// passes a segment by (the point is neither on it nor near enough to leave
// the count undecided, and the segment does not cross its height) when the
// point's height lies more than r + 1e-12 (1 + Y) beyond the segment's range
// of heights, Y the larger magnitude of its ends' heights. Infinite when the
// count must visit every segment: a loop with more segments than the count
// takes, or with coordinates that are not finite or beyond its bound.
double winding_pass_reach(const LDATA* loop, double tolerance);
// The segments across the gaps of a loop, filed in a tree of boxes (each
// node splits its gaps in two halves across the longer side of its box,
// down to a few), with what the winding count bounds their angles by.
struct LoopGaps {
    struct Node {
        double min_x, min_y, max_x, max_y;  // the box of its gaps' ends
        double spans;                       // the sum of its gaps' spans |x2 - x1| + |y2 - y1|
        int begin, end;                     // its gaps in `across`
        int low = -1, high = -1;            // its two halves (none for a leaf)
    };
    std::vector<LDATA> across;  // in the order of the tree's leaves
    std::vector<Node> nodes;    // the root first
    double spans = 0;           // the sum of all spans
    double longest = 0;         // the largest span
    double reach = 0;           // the loop's winding_pass_reach
};
// The gaps of a loop whose winding_pass_reach is the given one.
LoopGaps loop_gaps(const LDATA* loop, double reach);
// What point_in_loop gives, from the winding count over the near_count
// segments of near (the loop's segments, in loop order, that lie within the
// loop's winding_pass_reach, finite, of the point's height) and the loop's
// gaps (loop_gaps; none for a loop that closes exactly). Where the count is
// undecided, the angle sum walks the whole loop.
LoopSide point_in_loop_near(const LDATA* loop, const LDATA* const* near, int near_count, const LoopGaps* gaps,
                            double x, double y, double tolerance, const LDATA* const* met = nullptr,
                            int met_count = 0);
LoopSide point_in_any_loop(const GRP* regions, double x, double y, double tolerance);
bool arc_contains_angle(const CDATA* arc, double t);
// The remainder of x by a full turn, std::fmod(x, 2 pi) to the last bit.
double turn_remainder(double x);
bool segment_touches_box(const LDATA* s, double min_x, double min_y, double max_x, double max_y,
                         double tolerance);
// True only where segment_touches_box is false for certain: the segment's box
// lies beyond the box, on one side, by more than four times end_contact
// (taken with the scale) and a rounding allowance of 1e-10 times the largest
// coordinate. Never true for a segment shorter than axis_shortcut on both
// axes (its contacts may lie anywhere along its line), for a box narrower
// than that, for a tolerance not above 0, or for coordinates not finite or
// beyond 1e150.
bool segment_clear_of_box(const LDATA* s, double min_x, double min_y, double max_x, double max_y,
                          double tolerance);
void normalize_arc_angles(double& start, double& end);
CDATA* make_arc_piece(RecordPools& pools, CDATA*& list, const CDATA* source, double from, double to);

// --- lists ---
LDATA make_segment(double x1, double y1, double x2, double y2);  // id 0, no arc, unlinked
void copy_segment(const LDATA* source, LDATA* destination);
void copy_segment_list(RecordPools& pools, const LDATA* source, LDATA*& destination);
LDATA* insert_copy(RecordPools& pools, LDATA*& head, const LDATA* segment, double tolerance);
LDATA* unlink_segment(RecordPools& pools, LDATA*& head, LDATA* node);
work_cell* unlink_cell(RecordPools& pools, work_cell*& head, work_cell* cell);
void append_segments(LDATA*& head, LDATA* list);
void append_arcs(CDATA*& head, CDATA* list);
void free_segment_list(RecordPools& pools, LDATA*& head);
void free_point_list(RecordPools& pools, PDATA*& head);
void free_cell_list(RecordPools& pools, work_cell*& head);
void grow_extent(const LDATA* list, Extent& extent);
// Widens the extent to both ends of one segment, start first (the order
// decides between equal values such as 0 and -0). Inline, as the frame moves
// grow the extent edge by edge.
inline void grow_extent_by_segment(const LDATA* s, Extent& extent) {
    const double xs[2] = {s->x1, s->x2};
    const double ys[2] = {s->y1, s->y2};
    for (int i = 0; i < 2; i++) {
        if (xs[i] < extent.min_x) extent.min_x = xs[i];
        if (xs[i] > extent.max_x) extent.max_x = xs[i];
        if (ys[i] < extent.min_y) extent.min_y = ys[i];
        if (ys[i] > extent.max_y) extent.max_y = ys[i];
    }
}
void sort_values(double* values, int count);

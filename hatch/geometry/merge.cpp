// Merging of overlapping segments: the loop tracer needs every edge once, so
// repeated segments are removed and parallel segments that overlap or touch
// end to end on one line are fused into one spanning both. A surviving
// segment keeps its id, marks and arc; only its end points change.
#include <cmath>

#include "geometry/geometry.h"
#include "geometry/preparation.h"
#include "run/run.h"
#include "settings/settings.h"

namespace {

// Direction of the segment with near-zero components set to 0.
void snapped_direction(const LDATA* s, double& dx, double& dy) {
    dx = s->x2 - s->x1;
    dy = s->y2 - s->y1;
    snap_to_zero(slope_snap, dx);
    snap_to_zero(slope_snap, dy);
}

// Turns the segment to point rightwards or upwards and gives its slope
// angle, in [-pi/4, pi/2]. A segment whose snapped direction is (0, 0) has no
// slope: it stays as it is and false is returned.
bool upright_slope(LDATA* s, double& theta) {
    double dx, dy;
    snapped_direction(s, dx, dy);
    if (dx == 0 && dy == 0) return false;
    theta = slope_angle(dy, dx);
    if (theta < -pi / 4) {
        // The slope of a slanted segment stays; a vertical one goes from
        // -pi/2 to pi/2.
        reverse_segment(s);
        snapped_direction(s, dx, dy);
        theta = slope_angle(dy, dx);
    }
    return true;
}

// Tries B against the outer segment A: B is removed when it repeats A, or
// when it lies on A's line and overlaps it, A then spanning both. Returns the
// segment that follows B in the list either way.
LDATA* absorb(LDATA*& list, LDATA* a, LDATA* b) {
    if (segments_coincide(a, b)) return unlink_segment(list, b);
    double p1[2], p2[2];
    if (!merge_collinear(a, b, p1, p2)) return b->next;
    a->x1 = p1[0];
    a->y1 = p1[1];
    a->x2 = p2[0];
    a->y2 = p2[1];
    return unlink_segment(list, b);
}

}  // namespace

double slope_angle(double dy, double dx) {
    if (dx == 0) {
        if (dy > 0) return pi / 2;
        if (dy < 0) return -pi / 2;
        return 0;  // no direction at all; callers do not ask
    }
    return std::atan(dy / dx);
}

void snap_to_zero(double bound, double& value) {
    if (std::fabs(value) <= bound) value = 0;
}

int ranges_overlap(const LDATA* a, const LDATA* b, double angle) {
    bool along_x = std::fabs(angle) <= pi / 4;
    double a1 = along_x ? a->x1 : a->y1, a2 = along_x ? a->x2 : a->y2;
    double b1 = along_x ? b->x1 : b->y1, b2 = along_x ? b->x2 : b->y2;
    return std::fmax(std::fmin(a1, a2), std::fmin(b1, b2)) <= std::fmin(std::fmax(a1, a2), std::fmax(b1, b2));
}

int merge_collinear(LDATA* a, LDATA* b, double p1[2], double p2[2]) {
    double theta_a = 0, theta_b = 0;
    bool sloped_a = upright_slope(a, theta_a);
    bool sloped_b = upright_slope(b, theta_b);
    // A segment this short has no direction to compare; merging it could
    // stretch the other segment anywhere within its length.
    if (!sloped_a || !sloped_b) return 0;
    if (std::fabs(theta_a - theta_b) >= pi / 180000) return 0;  // not parallel within 0.001 degree
    if (!ranges_overlap(a, b, theta_a)) return 0;
    if (!point_on_segment(a, b->x1, b->y1) && !point_on_segment(a, b->x2, b->y2) &&
        !point_on_segment(b, a->x1, a->y1) && !point_on_segment(b, a->x2, a->y2))
        return 0;

    // Sort the ends along x unless the line is steep. The bound is compared
    // with the x component of A's unit normal, which puts the switch near
    // 51.8 degrees rather than 45.
    double na, nb, nc;
    line_equation(a, na, nb, nc);
    bool along_x = std::fabs(na) <= pi / 4;
    const double* ends[4][2] = {{&a->x1, &a->y1}, {&a->x2, &a->y2}, {&b->x1, &b->y1}, {&b->x2, &b->y2}};
    double values[4];
    for (int i = 0; i < 4; i++) values[i] = along_x ? *ends[i][0] : *ends[i][1];
    sort_values(values, 4);
    // The first end, in the order A.p1, A.p2, B.p1, B.p2, at either extreme.
    int lo = 0, hi = 0;
    while (lo < 3 && (along_x ? *ends[lo][0] : *ends[lo][1]) != values[0]) lo++;
    while (hi < 3 && (along_x ? *ends[hi][0] : *ends[hi][1]) != values[3]) hi++;
    p1[0] = *ends[lo][0];
    p1[1] = *ends[lo][1];
    p2[0] = *ends[hi][0];
    p2[1] = *ends[hi][1];
    return 1;
}

// Every ordered pair is tried, once as (A, B) and once as (B, A) unless one
// of them went before. The outer segment is never removed while it is outer,
// and the list stays consistent between two outer steps.
void merge_overlaps(LDATA*& list) {
    for (LDATA* a = list; a; a = a->next) {
        arm_interrupt();  // a long merge can still be broken off
        LDATA* b = list;
        while (b) b = (b == a) ? b->next : absorb(list, a, b);
    }
}

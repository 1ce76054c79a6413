// How near two segments must lie for the contact classification to find a
// contact between them: the box test the scans pass most pairs by with.
#include <cmath>

#include "kernel/extent.h"
#include "kernel/geometry.h"
#include "kernel/pair_index.h"

bool boxes_meet(const LDATA* a, const LDATA* b, double margin) {
    double grown = 2 * margin;
    double ax_lo = a->x1 < a->x2 ? a->x1 : a->x2, ax_hi = a->x1 < a->x2 ? a->x2 : a->x1;
    double bx_lo = b->x1 < b->x2 ? b->x1 : b->x2, bx_hi = b->x1 < b->x2 ? b->x2 : b->x1;
    if (ax_hi + grown < bx_lo || bx_hi + grown < ax_lo) return false;
    double ay_lo = a->y1 < a->y2 ? a->y1 : a->y2, ay_hi = a->y1 < a->y2 ? a->y2 : a->y1;
    double by_lo = b->y1 < b->y2 ? b->y1 : b->y2, by_hi = b->y1 < b->y2 ? b->y2 : b->y1;
    return !(ay_hi + grown < by_lo || by_hi + grown < ay_lo);
}

bool contact_possible(const LDATA* a, const LDATA* b, double tolerance) {
    return ContactQuery(b, tolerance).admits(a);
}

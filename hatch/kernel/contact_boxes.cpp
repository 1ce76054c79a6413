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
    // The scans ask this for every candidate, so both segments are taken
    // at once rather than in a loop, and the bounds are taken with the
    // scale here, as scaled_bound and junction_margin take them.
    const double ratio = tolerance / initial_tolerance;
    const double aw = std::fabs(a->x2 - a->x1), ah = std::fabs(a->y2 - a->y1);
    const double bw = std::fabs(b->x2 - b->x1), bh = std::fabs(b->y2 - b->y1);
    const double shortcut = axis_shortcut * ratio;
    if ((aw < shortcut && ah < shortcut) || (bw < shortcut && bh < shortcut)) return true;
    // Nearly parallel long segments can have their crossing moved far by
    // rounding: the boxes then need the wider margin that allows for it (the
    // diagonal of a box is at most 1.5 times its longer side). When one of
    // them is level or upright, both parameters of the crossing come out to
    // within a few roundings, and the contact band is enough.
    double margin = 2 * (end_contact * ratio);
    if (!(aw == 0 || ah == 0 || bw == 0 || bh == 0)) {
        const double longest = larger(larger(0.0, larger(aw, ah)), larger(bw, bh));
        margin = larger(margin, junction_margin(1.5 * longest, tolerance));
    }
    if (!std::isfinite(margin)) return true;
    return boxes_meet(a, b, margin);
}

// The box helpers of every stage: the smaller and the larger of two
// values with a NaN giving way, and the boxes of a segment and of a point.
#pragma once

#include <cmath>

#include "model/store.h"

// The smaller and the larger of two values as std::fmin and std::fmax give
// them: a NaN gives way to the other value. Of two equal values (0 and -0)
// the second comes back. Inline, without a call into the maths library:
// the scans ask for them per segment.
inline double smaller(double a, double b) { return a < b || b != b ? a : b; }
inline double larger(double a, double b) { return a > b || b != b ? a : b; }

// The same, but of two equal values the first comes back: the pair grids
// lay their cells off bounds taken this way.
inline double smaller_keeping_first(double a, double b) { return b < a || a != a ? b : a; }
inline double larger_keeping_first(double a, double b) { return b > a || a != a ? b : a; }

// Whether every side of the box is a finite number.
inline bool finite_box(const Extent& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) && std::isfinite(b.max_y);
}

// Whether the box holds the point (sides included).
template <typename T>
inline bool box_holds(const BoxOf<T>& b, double x, double y) {
    return b.min_x <= x && x <= b.max_x && b.min_y <= y && y <= b.max_y;
}

// Whether the box holds the other one.
inline bool box_holds_box(const Extent& outer, const Extent& inner) {
    return outer.min_x <= inner.min_x && outer.min_y <= inner.min_y && inner.max_x <= outer.max_x &&
           inner.max_y <= outer.max_y;
}

// The box of the segment, grown by margin on every side.
inline Extent segment_box(const LDATA* s, double margin) {
    return {smaller_keeping_first(s->x1, s->x2) - margin, smaller_keeping_first(s->y1, s->y2) - margin,
            larger_keeping_first(s->x1, s->x2) + margin, larger_keeping_first(s->y1, s->y2) + margin};
}

// The box of the point, grown by margin on every side.
inline Extent point_box(double x, double y, double margin) { return {x - margin, y - margin, x + margin, y + margin}; }

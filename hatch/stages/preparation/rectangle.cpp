// The rectangle on a single segment: a selection of one segment bounds no
// region, so a rectangle is built on it towards the indicated point, as wide
// as the point's distance from the segment, and the point is moved to its
// centre so that the indicated-point search finds exactly this rectangle.
#include <cmath>

#include "kernel/geometry.h"
#include "stages/preparation/preparation.h"
#include "base/run.h"

namespace {

// Pushes the side (x1, y1)-(x2, y2) on the line list; a side shorter than
// the tolerance is refused. The sides belong to no intake entity: id 0.
void add_side(Drawing& drawing, double tolerance, double x1, double y1, double x2, double y2) {
    LDATA side = make_segment(x1, y1, x2, y2);
    insert_copy(drawing.pools, drawing.lines, &side, tolerance);
}

}  // namespace

bool single_segment(const LDATA* lines) { return lines && !lines->next; }

LDATA* orient_to_point(LDATA* s, const MDATA* p) {
    // The negated cross product of (p2 - p1) and (P - p1): positive when P
    // lies strictly right of the direction p1 -> p2.
    double v = p->x * s->y2 + p->y * s->x1 + s->x2 * s->y1 - s->y2 * s->x1 - p->x * s->y1 - p->y * s->x2;
    if (v > 0) reverse_segment(s);
    return s;
}

// The loop is p1 -> p2 -> B -> A -> p1 of the oriented segment,
// counter-clockwise, the segment its first edge.
void make_single_line_rectangle(Drawing& drawing, double tolerance) {
    MDATA* p = drawing.points;
    LDATA* s = orient_to_point(drawing.lines, p);

    // Distance of the point from the segment itself, not from its line.
    double d0x = s->x1 - p->x, d0y = s->y1 - p->y;
    double dir_x = s->x2 - s->x1, dir_y = s->y2 - s->y1;
    double u = -(d0x * dir_x + d0y * dir_y) / (dir_x * dir_x + dir_y * dir_y);
    if (u < 0)
        u = 0;
    else if (u >= 1)
        u = 1;
    double vx = d0x + u * dir_x, vy = d0y + u * dir_y;
    double w = checked_sqrt(vx * vx + vy * vy);

    // The far side, w along the segment's left normal.
    double alpha = direction_angle(dir_x, dir_y);
    double nx = -std::sin(alpha), ny = std::cos(alpha);
    double ax = s->x1 + w * nx, ay = s->y1 + w * ny;
    double bx = s->x2 + w * nx, by = s->y2 + w * ny;

    add_side(drawing, tolerance, s->x1, s->y1, ax, ay);
    add_side(drawing, tolerance, bx, by, ax, ay);
    add_side(drawing, tolerance, bx, by, s->x2, s->y2);

    Extent& e = drawing.intake.extent;
    e = unbounded_empty_extent();
    grow_extent(drawing.lines, e);
    p->x = (e.min_x + e.max_x) / 2;
    p->y = (e.min_y + e.max_y) / 2;
}

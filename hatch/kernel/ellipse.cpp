// The line through a segment and the ellipse of an arc: the one solution of
// their equation, shared by the cutting of arcs and the exact crossings of
// chords.
#include <cmath>
#include <cstring>

#include "kernel/geometry.h"
#include "base/run.h"

void line_ellipse_points(LDATA* local, const CDATA* arc) {
    const double r = arc->r;
    const double k2 = arc->flatness * arc->flatness;
    // The line P(s) = (x0, y0) + s (ux, uy) put into x^2 + (y/k)^2 = r^2.
    double ux, uy;
    segment_direction(local, ux, uy);
    const double x0 = local->x1, y0 = local->y1;
    double a = uy * uy / k2 + ux * ux;
    double b = 2 * (y0 * uy / k2 + x0 * ux);
    double c = y0 * y0 / k2 + x0 * x0 - r * r;
    // A line that misses the ellipse still yields two points (the absolute
    // value); the callers test them.
    double w = checked_sqrt(std::fabs(b * b - 4 * a * c));
    double s1 = (w - b) / (2 * a);
    double s2 = (-b - w) / (2 * a);
    local->x1 = x0 + s1 * ux;
    local->y1 = y0 + s1 * uy;
    local->x2 = x0 + s2 * ux;
    local->y2 = y0 + s2 * uy;
}

void line_ellipse_points_in_drawing(const LDATA* segment, const CDATA* arc, EllipseMeeting& last, LDATA& points) {
    const double line[4] = {segment->x1, segment->y1, segment->x2, segment->y2};
    const double ellipse[5] = {arc->cx, arc->cy, arc->r, arc->flatness, arc->tilt};
    if (!last.known || std::memcmp(line, last.line, sizeof line) != 0 ||
        std::memcmp(ellipse, last.ellipse, sizeof ellipse) != 0) {
        // Only the ends of the copy are read and moved.
        LDATA local;
        local.x1 = segment->x1;
        local.y1 = segment->y1;
        local.x2 = segment->x2;
        local.y2 = segment->y2;
        segment_to_local(&local, arc, last.turns);
        line_ellipse_points(&local, arc);
        segment_to_world(&local, arc, last.turns);
        last.known = true;
        std::memcpy(last.line, line, sizeof line);
        std::memcpy(last.ellipse, ellipse, sizeof ellipse);
        last.x1 = local.x1;
        last.y1 = local.y1;
        last.x2 = local.x2;
        last.y2 = local.y2;
    }
    points.x1 = last.x1;
    points.y1 = last.y1;
    points.x2 = last.x2;
    points.y2 = last.y2;
}

// Arcs as chains of chords: the region search traces straight segments only,
// so every arc also enters the line list as chords of at most 15 degrees,
// each remembering the arc it stands for.
#include <cmath>

#include "kernel/geometry.h"
#include "stages/preparation/preparation.h"

namespace {

constexpr double chord_degrees = 15.0;  // largest parameter angle spanned by one chord

}  // namespace

// Each arc's chords are added counter-clockwise; pushed at the head, the
// arc's last chord ends up first in the line list.
void arcs_to_chords(Drawing& drawing, double tolerance) {
    const double step = degrees_to_radians(chord_degrees);
    for (CDATA* arc = drawing.arcs; arc; arc = arc->next) {
        // An arc that crosses angle 0 after cutting has start > end.
        double s = arc->start > arc->end ? arc->start - 2 * pi : arc->start;
        // The chain's end so far: a chord too short to stand alone before
        // the arc has one leaves it where it was, and the next chord starts
        // there, so that a short arc still closes the gap it bridges.
        double reached = s;
        double t = s + step;
        while (t < arc->end) {
            if (add_chord(drawing, tolerance, arc, reached, t)) reached = t;
            s = t;
            t = s + step;
        }
        add_chord(drawing, tolerance, arc, reached, arc->end);  // the rest, 15 degrees or less
    }
}

bool add_chord(Drawing& drawing, double tolerance, CDATA* arc, double a, double b) {
    LDATA chord{};
    chord.x1 = arc->cx + arc->r * std::cos(a);
    chord.y1 = arc->cy + arc->r * std::sin(a);
    chord.x2 = arc->cx + arc->r * std::cos(b);
    chord.y2 = arc->cy + arc->r * std::sin(b);
    chord.id = arc->id;
    chord.arc = arc;
    ellipse_map_segment(arc, &chord);  // from the circle onto the ellipse
    LDATA*& lines = drawing.lines;
    if (insert_copy(drawing.pools, lines, &chord, tolerance)) return true;
    // Too short to stand alone: the arc's previous chord reaches on to this
    // chord's end instead, so the chain still ends where the arc does.
    if (lines && lines->arc == arc) {
        lines->x2 = chord.x2;
        lines->y2 = chord.y2;
        return true;
    }
    return false;
}

// Arcs as chains of chords: the region search traces straight segments only,
// so every arc also enters the line list as chords of at most 15 degrees,
// each remembering the arc it stands for.
#include <cmath>

#include "geometry/geometry.h"
#include "geometry/preparation.h"
#include "settings/settings.h"

namespace {

constexpr double chord_degrees = 15.0;  // largest parameter angle spanned by one chord

}  // namespace

// Each arc's chords are added counter-clockwise; pushed at the head, the
// arc's last chord ends up first in the line list.
void arcs_to_chords() {
    const double step = degrees_to_radians(chord_degrees);
    for (CDATA* arc = arc_list; arc; arc = arc->next) {
        // An arc that crosses angle 0 after cutting has start > end.
        double s = arc->start > arc->end ? arc->start - 2 * pi : arc->start;
        double t = s + step;
        while (t < arc->end) {
            add_chord(arc, s, t);
            s = t;
            t = s + step;
        }
        add_chord(arc, s, arc->end);  // the rest, 15 degrees or less
    }
}

void add_chord(CDATA* arc, double a, double b) {
    LDATA chord{};
    chord.x1 = arc->cx + arc->r * std::cos(a);
    chord.y1 = arc->cy + arc->r * std::sin(a);
    chord.x2 = arc->cx + arc->r * std::cos(b);
    chord.y2 = arc->cy + arc->r * std::sin(b);
    chord.id = arc->id;
    chord.arc = arc;
    ellipse_map_segment(arc, &chord);  // from the circle onto the ellipse
    if (insert_copy(line_list, &chord)) return;
    // Too short to stand alone: the arc's previous chord reaches on to this
    // chord's end instead, so the chain still ends where the arc does.
    if (line_list && line_list->arc == arc) {
        line_list->x2 = chord.x2;
        line_list->y2 = chord.y2;
    }
}

// Arcs as chains of chords: the region search traces straight segments only,
// so every arc also enters the line list as chords of at most 15 degrees,
// each remembering the arc it stands for.
#include <cmath>
#include <cstring>

#include "kernel/geometry.h"
#include "stages/preparation/preparation.h"

namespace {

constexpr double chord_degrees = 15.0;  // largest parameter angle spanned by one chord

// The cosines and sines that the chords of one arc take: the tilt's once
// for the arc, and the end angle of the last chord, which the next chord
// usually starts at. Each is the value std::cos or std::sin gives for the
// same angle, so every chord comes out to the same bits as before.
struct ChordTrig {
    explicit ChordTrig(const CDATA* arc) : cos_tilt(std::cos(arc->tilt)), sin_tilt(std::sin(arc->tilt)) {}
    double cos_tilt, sin_tilt;
    bool kept = false;
    double angle = 0, cos_angle = 0, sin_angle = 0;
    // The cosine and sine of v; v is kept for the next call.
    void of(double v, double& c, double& s) {
        if (!(kept && same_bits(v, angle))) {
            angle = v;
            cos_angle = std::cos(v);
            sin_angle = std::sin(v);
            kept = true;
        }
        c = cos_angle;
        s = sin_angle;
    }
    static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// add_chord with the arc's cosines and sines kept between its chords.
bool add_chord_with(Drawing& drawing, double tolerance, CDATA* arc, double a, double b, ChordTrig& trig) {
    LDATA chord{};
    double ca, sa, cb, sb;
    trig.of(a, ca, sa);
    trig.of(b, cb, sb);
    chord.x1 = arc->cx + arc->r * ca;
    chord.y1 = arc->cy + arc->r * sa;
    chord.x2 = arc->cx + arc->r * cb;
    chord.y2 = arc->cy + arc->r * sb;
    chord.id = arc->id;
    chord.arc = arc;
    ellipse_map_segment(arc, &chord, trig.cos_tilt, trig.sin_tilt);  // from the circle onto the ellipse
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
        ChordTrig trig(arc);
        while (t < arc->end) {
            if (add_chord_with(drawing, tolerance, arc, reached, t, trig)) reached = t;
            s = t;
            t = s + step;
        }
        add_chord_with(drawing, tolerance, arc, reached, arc->end, trig);  // the rest, 15 degrees or less
    }
}

bool add_chord(Drawing& drawing, double tolerance, CDATA* arc, double a, double b) {
    ChordTrig trig(arc);
    return add_chord_with(drawing, tolerance, arc, a, b, trig);
}

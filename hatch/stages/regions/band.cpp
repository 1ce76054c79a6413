// The offset band: an open chain of segments and its parallel offset at the
// band width, mitred at the joints and closed by two end caps, on the side of
// the first indicated point. The automatic region search then finds the band
// as one region.
#include <cmath>

#include "kernel/geometry.h"
#include "stages/regions/band.h"
#include "base/message_texts.h"
#include "base/run.h"

namespace {

// The first segment of the list, in list order, that is not joined at both
// ends, with its end state; null when every segment is.
LDATA* first_open_segment(LDATA* list, double tolerance, Ends& state) {
    for (LDATA* s = list; s; s = s->next) {
        state = end_state(list, s, tolerance);
        if (state != Ends::both) return s;
    }
    return nullptr;
}

// The segment of the list that continues the chain backwards from (px, py):
// the first one ending there, else the first one starting there, which is
// turned round. Null when none does.
LDATA* segment_ending_at(LDATA* list, double px, double py, double tolerance) {
    for (LDATA* s = list; s; s = s->next)
        if (points_equal(s->x2, px, s->y2, py, tolerance)) return s;
    for (LDATA* s = list; s; s = s->next) {
        if (!points_equal(s->x1, px, s->y1, py, tolerance)) continue;
        reverse_segment(s);
        return s;
    }
    return nullptr;
}

// The last segment of a non-empty list.
LDATA* last_of(LDATA* list) {
    while (list->next) list = list->next;
    return list;
}

}  // namespace

Ends end_state(const LDATA* list, const LDATA* s, double tolerance) {
    bool start_joined = false;
    bool end_joined = false;
    for (const LDATA* b = list; b; b = b->next) {
        if (b == s) continue;
        arm_interrupt();
        if (!start_joined)
            start_joined = points_equal(s->x1, b->x1, s->y1, b->y1, tolerance) ||
                           points_equal(s->x1, b->x2, s->y1, b->y2, tolerance);
        if (!end_joined)
            end_joined = points_equal(s->x2, b->x1, s->y2, b->y1, tolerance) ||
                         points_equal(s->x2, b->x2, s->y2, b->y2, tolerance);
        if (start_joined && end_joined) return Ends::both;
    }
    if (start_joined) return Ends::start;
    if (end_joined) return Ends::end;
    return Ends::none;
}

BandSide side_of(const LDATA* s, double px, double py) {
    double cross = (s->x2 - s->x1) * (py - s->y1) - (s->y2 - s->y1) * (px - s->x1);
    return cross > 0 ? band_left : band_right;
}

// A chain segment is seen from the point when the sight line to its midpoint
// meets no other chain segment, not even at an end; the nearest seen midpoint
// wins, the first in chain order on a tie.
const LDATA* nearest_visible_edge(const LDATA* chain, double px, double py, double tolerance) {
    double best = scaled_bound(beyond_drawing, tolerance);
    const LDATA* answer = nullptr;
    for (const LDATA* e = chain; e; e = e->next) {
        LDATA sight = {};
        sight.x1 = px;
        sight.y1 = py;
        mid_point(e, sight.x2, sight.y2);
        bool blocked = false;
        for (const LDATA* c = chain; c && !blocked; c = c->next)
            blocked = c != e && classify_junction(c, &sight, tolerance).kind != JunctionKind::none;
        if (blocked) continue;
        double d = distance(px, py, sight.x2, sight.y2, tolerance);
        if (d < best) {
            best = d;
            answer = e;
        }
    }
    return answer;
}

LDATA offset_segment(const LDATA* s, BandSide side, double distance) {
    double theta = direction_angle(s->x2 - s->x1, s->y2 - s->y1);
    double d = side == band_left ? distance : -distance;
    double dx = d * -std::sin(theta);
    double dy = d * std::cos(theta);
    LDATA t = *s;
    t.x1 = s->x1 + dx;
    t.y1 = s->y1 + dy;
    t.x2 = s->x2 + dx;
    t.y2 = s->y2 + dy;
    t.next = nullptr;
    return t;
}

void lengthen_segment(Ends ends, LDATA* s, double w) {
    double theta = direction_angle(s->x2 - s->x1, s->y2 - s->y1);
    double ex = w * std::cos(theta);
    double ey = w * std::sin(theta);
    if (ends == Ends::end || ends == Ends::both) {
        s->x2 = s->x2 + ex;
        s->y2 = s->y2 + ey;
    }
    if (ends == Ends::start || ends == Ends::both) {
        s->x1 = s->x1 - ex;
        s->y1 = s->y1 - ey;
    }
}

bool intersect_lines(double a1, double b1, double c1, double a2, double b2, double c2, double& x,
                     double& y) {
    double det = a1 * b2 - a2 * b1;
    if (std::fabs(det) < parallel_bound) return false;
    x = (b1 * c2 - b2 * c1) / det;
    y = (a2 * c1 - a1 * c2) / det;
    return true;
}

// An offset that crosses a chain segment (at a sharp inner turn) keeps the
// part on the band side of it.
void trim_offsets(const LDATA* chain, LDATA* offsets, BandSide side, double tolerance) {
    for (LDATA* o = offsets; o; o = o->next) {
        for (const LDATA* c = chain; c; c = c->next) {
            const Contact<JunctionKind> contact = classify_junction(o, c, tolerance);
            if (contact.kind == JunctionKind::none) continue;
            if (side_of(c, o->x2, o->y2) == side) {
                o->x1 = contact.x;
                o->y1 = contact.y;
            } else {
                o->x2 = contact.x;
                o->y2 = contact.y;
            }
        }
    }
}

void add_band_caps(RecordPools& pools, double tolerance, LDATA*& offsets, const LDATA* chain) {
    if (!offsets || !chain) return;
    const LDATA* first = chain;
    const LDATA* last = chain;
    while (last->next) last = last->next;
    const LDATA* last_offset = last_of(offsets);
    LDATA cap_at_start = {};
    cap_at_start.x1 = first->x1;
    cap_at_start.y1 = first->y1;
    cap_at_start.x2 = offsets->x1;
    cap_at_start.y2 = offsets->y1;
    LDATA cap_at_end = {};
    cap_at_end.x1 = last->x2;
    cap_at_end.y1 = last->y2;
    cap_at_end.x2 = last_offset->x2;
    cap_at_end.y2 = last_offset->y2;
    insert_copy(pools, offsets, &cap_at_start, tolerance);
    insert_copy(pools, offsets, &cap_at_end, tolerance);
}

BandSide chain_lines(Drawing& drawing, double tolerance) {
    RecordPools& pools = drawing.pools;
    const IntakeState& intake = drawing.intake;
    LDATA*& list = drawing.lines;
    if (!intake.first_point_given) fatal_error(no_side_point_message);
    Ends state = Ends::both;
    LDATA* n = first_open_segment(list, tolerance, state);
    // A closed figure (or no segment at all) has no end to start the band at.
    if (!n) fatal_error(no_open_line_message);
    // Turned so that its end is the free end of the chain.
    if (state == Ends::end) reverse_segment(n);

    LDATA* chain = nullptr;
    insert_copy(pools, chain, n, tolerance);
    double px = n->x1, py = n->y1;
    unlink_segment(pools, list, n);
    // Grows the chain backwards until its first segment starts at a free end.
    while (LDATA* m = segment_ending_at(list, px, py, tolerance)) {
        insert_copy(pools, chain, m, tolerance);
        px = m->x1;
        py = m->y1;
        unlink_segment(pools, list, m);
    }

    // A point on the chain itself (at a joint) or far from it gives no side.
    const LDATA* f = nearest_visible_edge(chain, intake.first_point_x, intake.first_point_y, tolerance);
    if (!f) fatal_error(no_visible_line_message);
    BandSide side = side_of(f, intake.first_point_x, intake.first_point_y);

    // Segments not joined to the chain take no part in the band.
    free_segment_list(pools, list);
    list = chain;
    return side;
}

void build_band(RecordPools& pools, double tolerance, LDATA*& list, BandSide side, double distance) {
    LDATA* offsets = nullptr;
    for (const LDATA* e = list; e; e = e->next) {
        LDATA t = offset_segment(e, side, distance);
        // Lengthened where a neighbour follows, so that the mitre can meet it.
        bool first = e == list;
        bool last = e->next == nullptr;
        if (first && !last) {
            lengthen_segment(Ends::end, &t, distance);
        } else if (last && !first) {
            lengthen_segment(Ends::start, &t, distance);
        } else if (!first && !last) {
            lengthen_segment(Ends::both, &t, distance);
        }
        // Mitre with the offset of the previous chain segment.
        if (offsets) {
            LDATA* p = offsets;
            double a1, b1, c1, a2, b2, c2, x, y;
            line_equation(&t, a1, b1, c1);
            line_equation(p, a2, b2, c2);
            if (intersect_lines(a1, b1, c1, a2, b2, c2, x, y)) {
                t.x1 = x;
                t.y1 = y;
                p->x2 = x;
                p->y2 = y;
            }
        }
        insert_copy(pools, offsets, &t, tolerance);
    }
    trim_offsets(list, offsets, side, tolerance);

    // The offsets were pushed at the front; their copies run in chain order.
    LDATA* extra = nullptr;
    copy_segment_list(pools, offsets, extra);
    free_segment_list(pools, offsets);
    add_band_caps(pools, tolerance, extra, list);
    append_segments(list, extra);
}

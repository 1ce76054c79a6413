// Arcs cut at their contacts: wherever an end of another arc lies on an arc,
// and wherever a segment crosses it or ends on it, the arc is cut so that the
// contact becomes an end of an arc. The record that is cut keeps its end and
// becomes the last part of its arc; the earlier parts are new records
// appended at the tail of the arc list, where the running pass meets them
// again.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"
#include "stages/preparation/preparation.h"
#include "base/run.h"

namespace {

// Segments beyond the arc's radius box by more are not tried (drawing units
// at the scale 100, taken with the scale).
constexpr double arc_box_margin = 5.0;
constexpr double arc_end_degrees = 0.01;  // parameter angle within which a crossing is an end (degrees)
constexpr double segment_slack = 0.0001;  // parameter margin beyond the ends of the cutting segment
// A point of the line lies on the ellipse when the two sides of its equation
// in the form x^2 / r^2 = 1 - y^2 / (r k)^2 differ by less than this. The
// form has no unit, so neither has the bound: it is the same at every scale.
constexpr double on_ellipse_bound = 0.5;

// The angle that an arc length of about arc_end_length (0.1 at the scale
// 100, taken with the scale) spans at the arc's radius: the same small arc
// of a drawing at any scale.
double end_angle(const CDATA* arc, double tolerance) {
    return std::atan2(scaled_bound(arc_end_length, tolerance), arc->r);
}

// Position of the point along the segment (0 at its start, 1 at its end),
// measured on the axis along which the segment runs farther.
double parameter_on(const LDATA* s, double x, double y) {
    double dx = s->x2 - s->x1;
    double dy = s->y2 - s->y1;
    if (std::fabs(dy) < std::fabs(dx)) return (x - s->x1) / dx;
    return (y - s->y1) / dy;
}

bool on_segment(double t) { return -segment_slack < t && t < 1 + segment_slack; }

// angles_equal, with the remainders taken by turn_remainder.
bool same_angle(double a, double b, double bound) {
    return std::fabs(turn_remainder(a + 2 * pi) - turn_remainder(b + 2 * pi)) < bound;
}

// Where split_arc cuts for the crossings found; none when the crossings that
// would be cut are ends of the arc (within eps).
ArcCut cut_to_make(ArcCut found, const CDATA* arc, double theta1, double theta2, double eps) {
    bool s1 = same_angle(arc->start, theta1, eps), e1 = same_angle(arc->end, theta1, eps);
    bool s2 = same_angle(arc->start, theta2, eps), e2 = same_angle(arc->end, theta2, eps);
    switch (found) {
    case ArcCut::first:
        return !s1 && !e1 ? ArcCut::first : ArcCut::none;
    case ArcCut::second:
        return !s2 && !e2 ? ArcCut::second : ArcCut::none;
    case ArcCut::both:
        if (!s1 && !e1 && !s2 && !e2) return ArcCut::both;
        if (s2 && !e1 && !s1 && !e2) return ArcCut::first;   // theta2 is the start
        if (!s1 && e2 && !s2 && !e1) return ArcCut::first;   // theta2 is the end
        if (!s2 && e1 && !s1 && !e2) return ArcCut::second;  // theta1 is the end
        // theta1 is the start. The end is not asked about theta1: a crossing
        // near the seam of a full circle is near both ends, and the circle is
        // still cut at its other crossing.
        if (s1 && !e2 && !s2) return ArcCut::second;
        return ArcCut::none;
    default:
        return ArcCut::none;
    }
}

// The arc list of a cutting pass, with a link near its tail: pieces cut off
// are appended there without walking the list from its head each time, which
// made a pass over many arcs grow with the square of their number. Nothing
// is unlinked during a pass, so the link stays in the list.
struct ArcList {
    ArcList(RecordPools& record_pools, double coincidence, CDATA*& arcs)
        : pools(record_pools), tolerance(coincidence), tail(&arcs) {}
    RecordPools& pools;  // where the pieces are made
    double tolerance;    // the coincidence tolerance of the drawing
    CDATA** tail;  // a link at or before the list's end
};

// Appends the pieces at the end of the list.
void append_pieces(ArcList& list, CDATA* pieces) {
    while (*list.tail) list.tail = &(*list.tail)->next;
    *list.tail = pieces;
}

// Cuts the arc by the segment (already copied by the caller) and appends the
// pieces cut off to the list.
void cut_with(ArcList& arcs, CDATA* arc, const LDATA* segment, double eps, ArcTurns& turns) {
    double theta1, theta2;
    ArcCut found = intersect_segment_arc(theta1, theta2, segment, arc, turns);
    if (found == ArcCut::none) return;
    ArcCut cut = cut_to_make(found, arc, theta1, theta2, eps);
    if (cut == ArcCut::none) return;
    CDATA* pieces = nullptr;
    split_arc(arcs.pools, pieces, cut, arc, theta1, theta2);
    if (pieces) append_pieces(arcs, pieces);
}

// How far the arc's ellipse reaches from its centre at most, whatever its
// tilt: the radius, or the second axis where the flatness makes it the
// longer one (an ellipse drawn upright with a flatness above 1).
double arc_reach(const CDATA* arc) {
    return std::fabs(arc->flatness) > 1 ? arc->r * std::fabs(arc->flatness) : arc->r;
}

// The box around an arc within which a segment may touch it: its reach on
// both axes, grown by the margin.
Extent arc_box(const CDATA* arc, double tolerance) {
    const double margin = scaled_bound(arc_box_margin, tolerance);
    const double reach = arc_reach(arc);
    return {arc->cx - reach - margin, arc->cy - reach - margin, arc->cx + reach + margin,
            arc->cy + reach + margin};
}

// One pair of the segment pass. The segment is copied first: the box test
// moves nothing, but the cut works on its own record.
void cut_if_near(ArcList& arcs, CDATA* arc, const LDATA* segment, const Extent& box, double eps, ArcTurns& turns) {
    LDATA copy = *segment;
    if (!segment_touches_box(&copy, box.min_x, box.min_y, box.max_x, box.max_y, arcs.tolerance)) return;
    cut_with(arcs, arc, &copy, eps, turns);
}

bool is_circle(const CDATA* arc) { return arc->flatness == 1 && arc->tilt == 0; }

// Whether the point (x, y) lies on the arc's circle or ellipse within the
// tolerance. A point of an ellipse is measured against the ellipse's point
// of the same parameter angle (the angle of the point in the arc's frame
// with the second axis stretched to the radius): for a point on the ellipse
// that is the point itself, and for one beside it a point no nearer than
// the nearest.
bool on_arc_curve(const CDATA* arc, double x, double y, double tolerance) {
    if (is_circle(arc)) return nearly_equal(distance(x, y, arc->cx, arc->cy, tolerance), arc->r, tolerance);
    const double k = arc->flatness;
    if (!(std::fabs(k) > 0)) return false;  // no ellipse: a flatness of 0 (or none at all)
    const double dx = x - arc->cx, dy = y - arc->cy;
    const double c = std::cos(arc->tilt), s = std::sin(arc->tilt);
    const double u = dx * c + dy * s, v = dy * c - dx * s;
    const double theta = std::atan2(v / k, u);
    return distance(u, v, arc->r * std::cos(theta), k * arc->r * std::sin(theta), tolerance) < tolerance;
}

// Cuts the arc at the point (x, y) of another arc's end when that point lies
// on the arc's circle or ellipse, by the segment from the point to the
// centre: an ellipse, as a circle, has its centre halfway between the
// point and the line's other crossing, which lies beyond the segment.
void cut_at_end_point(ArcList& arcs, CDATA* arc, double x, double y) {
    if (!on_arc_curve(arc, x, y, arcs.tolerance)) return;
    LDATA radial{};
    radial.x1 = x;
    radial.y1 = y;
    radial.x2 = arc->cx;
    radial.y2 = arc->cy;
    ArcTurns turns;
    cut_with(arcs, arc, &radial, end_angle(arc, arcs.tolerance), turns);
}

// The two ends of an arc: on its circle, or on its ellipse (flatness and
// tilt applied, as the chords take them).
void arc_ends(const CDATA* arc, double& sx, double& sy, double& ex, double& ey) {
    sx = arc->cx + arc->r * std::cos(arc->start);
    sy = arc->cy + arc->r * std::sin(arc->start);
    ex = arc->cx + arc->r * std::cos(arc->end);
    ey = arc->cy + arc->r * std::sin(arc->end);
    if (is_circle(arc)) return;
    LDATA ends = make_segment(sx, sy, ex, ey);
    ellipse_map_segment(arc, &ends);
    sx = ends.x1;
    sy = ends.y1;
    ex = ends.x2;
    ey = ends.y2;
}

// One pair of the arc-end pass: both ends of `other`.
void cut_at_ends_of(ArcList& arcs, CDATA* arc, const CDATA* other) {
    double sx, sy, ex, ey;
    arc_ends(other, sx, sy, ex, ey);
    cut_at_end_point(arcs, arc, sx, sy);
    cut_at_end_point(arcs, arc, ex, ey);
}

// --- the indexed passes ---

constexpr double end_rounding = 1e-12;  // times the largest coordinate: rounding of the distance test

// The arcs of the list by position (0 at the head), followed to its tail:
// arcs appended since the last call are added.
void follow_tail(CDATA* arcs, std::vector<CDATA*>& order) {
    if (order.empty() && arcs) order.push_back(arcs);
    if (order.empty()) return;
    while (order.back()->next) order.push_back(order.back()->next);
}

// Files both ends of the arc at the position.
void file_ends(PairGrid& grid, const std::vector<CDATA*>& order, int position) {
    double sx, sy, ex, ey;
    arc_ends(order[position], sx, sy, ex, ey);
    grid_insert(grid, position, point_box(sx, sy, 0));
    grid_insert(grid, position, point_box(ex, ey, 0));
}

// An end of another arc counts for an arc when it lies on the arc's circle
// or ellipse within the tolerance: in the box of the arc's reach grown by
// the tolerance. The arcs that a step cuts off are appended to the list
// and met by the same step after all the arcs that were there before it, as
// in the plain loop; they are visited one by one. Only the outer arc
// changes (its start) during its step; it is filed again afterwards.
void split_at_arc_ends_indexed(RecordPools& pools, double tolerance, CDATA*& arcs) {
    std::vector<CDATA*> order;
    follow_tail(arcs, order);
    if (order.empty()) return;
    Extent bounds = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    double magnitude = 0;
    std::vector<double> sizes;
    for (const CDATA* c : order) {
        const double r = arc_reach(c);
        bounds.min_x = std::fmin(bounds.min_x, c->cx - r);
        bounds.min_y = std::fmin(bounds.min_y, c->cy - r);
        bounds.max_x = std::fmax(bounds.max_x, c->cx + r);
        bounds.max_y = std::fmax(bounds.max_y, c->cy + r);
        magnitude = std::fmax(magnitude, std::fmax(std::fabs(c->cx), std::fabs(c->cy)) + std::fabs(r));
        if (std::isfinite(c->r)) sizes.push_back(2 * std::fabs(c->r));
    }
    const double margin = scaled_bound(contact_reach, tolerance) + tolerance + end_rounding * magnitude;
    PairGrid grid;
    grid_reset(grid, bounds, cell_side(sizes, margin));
    int filed = 0;
    for (; filed < static_cast<int>(order.size()); filed++) file_ends(grid, order, filed);

    ArcList list(pools, tolerance, arcs);
    std::vector<int> found;
    for (size_t pa = 0; pa < order.size(); pa++) {
        CDATA* arc = order[pa];
        const int known = static_cast<int>(order.size());
        const double reach = std::fabs(arc_reach(arc)) + margin;
        Extent box = {arc->cx - reach, arc->cy - reach, arc->cx + reach, arc->cy + reach};
        if (!grid_query(grid, box, found))
            for (int p = 0; p < known; p++) found.push_back(p);
        for (int p : found) {
            if (p >= known) break;  // filed after this step began: met below
            if (p == static_cast<int>(pa)) continue;
            cut_at_ends_of(list, arc, order[p]);
            follow_tail(arcs, order);
        }
        for (size_t p = known; p < order.size(); p++) {
            cut_at_ends_of(list, arc, order[p]);
            follow_tail(arcs, order);
        }
        file_ends(grid, order, static_cast<int>(pa));
        for (; filed < static_cast<int>(order.size()); filed++) file_ends(grid, order, filed);
    }
}

// The grid's answers by the box asked about, kept for the pieces cut off an
// arc: they have the arc's centre and radius, and so its box, and the grid
// holds the same segments throughout the pass, so the answer is the same
// list. The boxes are told apart by their bits; the answers are kept in one
// list, up to a bound on its length (beyond it the grid is asked again).
class GridAnswers {
public:
    // The answer kept for the box, or false.
    bool find(const Extent& box, std::vector<int>& found) const {
        auto it = spans_.find(key_of(box));
        if (it == spans_.end()) return false;
        found.assign(kept_.begin() + it->second.first, kept_.begin() + it->second.second);
        return true;
    }
    void keep(const Extent& box, const std::vector<int>& found) {
        if (kept_.size() + found.size() > kept_bound) return;
        const size_t from = kept_.size();
        kept_.insert(kept_.end(), found.begin(), found.end());
        spans_.emplace(key_of(box), std::make_pair(from, kept_.size()));
    }

private:
    static constexpr size_t kept_bound = size_t{1} << 22;
    using Key = std::array<uint64_t, 4>;
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = 0;
            for (uint64_t v : k) h = (h ^ v) * 0x9E3779B97F4A7C15ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    static Key key_of(const Extent& box) {
        Key k;
        const double v[4] = {box.min_x, box.min_y, box.max_x, box.max_y};
        for (int i = 0; i < 4; i++) std::memcpy(&k[i], &v[i], sizeof v[i]);
        return k;
    }
    std::unordered_map<Key, std::pair<size_t, size_t>, KeyHash> spans_;
    std::vector<int> kept_;
};

// A segment can touch the box of an arc only when its own box comes within
// the contact margin of it; a segment too short for the margin's bound is
// tried against every arc.
void split_by_segments_indexed(RecordPools& pools, double tolerance, CDATA*& arcs, const LDATA* segments) {
    if (!arcs) return;  // nothing to cut: the grid would go unasked
    std::vector<const LDATA*> order;
    for (const LDATA* s = segments; s; s = s->next) order.push_back(s);
    if (order.empty()) return;
    double magnitude, longest;
    Extent bounds = list_bounds(segments, tolerance, magnitude, longest);
    std::vector<double> sizes;
    for (const LDATA* s : order) {
        double size = std::fmax(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1));
        if (std::isfinite(size)) sizes.push_back(size);
    }
    PairGrid grid;
    grid_reset(grid, bounds, cell_side(sizes, scaled_bound(contact_reach, tolerance)));
    grid_reserve(grid, order.size(), order.size(), 2 * order.size());
    const double shortest = scaled_bound(shortest_indexed, tolerance);
    for (int p = 0; p < static_cast<int>(order.size()); p++) {
        if (ldata_length(order[p], tolerance) < shortest)
            grid_insert_everywhere(grid, p);
        else
            grid_insert_segment(grid, p, order[p]);
    }

    ArcList list(pools, tolerance, arcs);
    std::vector<int> found;
    GridAnswers answers;
    ArcTurns turns;  // the arcs mostly share one tilt
    for (CDATA* arc = arcs; arc; arc = arc->next) {
        const double eps = end_angle(arc, tolerance);
        const Extent box = arc_box(arc, tolerance);
        const double side = std::fmax(box.max_x - box.min_x, box.max_y - box.min_y);
        const double margin = contact_margin(std::fmax(longest, side), tolerance);
        Extent reach = {box.min_x - margin, box.min_y - margin, box.max_x + margin, box.max_y + margin};
        if (!answers.find(reach, found)) {
            if (!grid_query(grid, reach, found)) {
                for (const LDATA* s : order) cut_if_near(list, arc, s, box, eps, turns);
                continue;
            }
            answers.keep(reach, found);
        }
        for (int p : found) cut_if_near(list, arc, order[p], box, eps, turns);
    }
}

}  // namespace

ArcCut intersect_segment_arc(double& theta1, double& theta2, const LDATA* segment, const CDATA* arc) {
    ArcTurns turns;
    return intersect_segment_arc(theta1, theta2, segment, arc, turns);
}

ArcCut intersect_segment_arc(double& theta1, double& theta2, const LDATA* segment, const CDATA* arc,
                             ArcTurns& turns) {
    // In the arc's own frame the ellipse is x^2 + (y/k)^2 = r^2. A line that
    // misses it still yields two candidate points; the on-ellipse test below
    // rejects them.
    LDATA local = *segment;
    segment_to_local(&local, arc, turns);
    const double r = arc->r;
    const double k = arc->flatness;
    line_ellipse_points(&local, arc);
    const double qx1 = local.x1, qy1 = local.y1;
    const double qx2 = local.x2, qy2 = local.y2;

    bool on1 = within(qx1 * qx1 / (r * r), 1 - qy1 * qy1 / (r * r * k * k), on_ellipse_bound);
    bool on2 = within(qx2 * qx2 / (r * r), 1 - qy2 * qy2 / (r * r * k * k), on_ellipse_bound);
    if (!on1 && !on2) return ArcCut::none;

    theta1 = direction_angle(qx1, qy1 / k);
    theta2 = direction_angle(qx2, qy2 / k);

    // Order the crossings counter-clockwise from the arc's start.
    double d1 = turn_remainder(theta1 - arc->start + 2 * pi);
    double d2 = turn_remainder(theta2 - arc->start + 2 * pi);
    if (!(d1 < d2)) {
        std::swap(theta1, theta2);
        std::swap(on1, on2);
        reverse_segment(&local);
    }

    // Where the crossings lie along the given segment.
    segment_to_world(&local, arc, turns);
    double t1 = parameter_on(segment, local.x1, local.y1);
    double t2 = parameter_on(segment, local.x2, local.y2);
    bool v1 = on_segment(t1) && on1;
    bool v2 = on_segment(t2) && on2;

    // An end of the arc, by the plain difference of the angles.
    const double end_bound = pi * arc_end_degrees / 180;
    bool e1 = within(theta1, arc->start, end_bound) || within(theta1, arc->end, end_bound);
    bool e2 = within(theta2, arc->start, end_bound) || within(theta2, arc->end, end_bound);

    if (v1 && v2) {
        if (!e1 && !e2) return ArcCut::both;
        if (!e1) return ArcCut::first;
        if (!e2) return ArcCut::second;
        return ArcCut::none;
    }
    if (v1 && !on_segment(t2) && !e1) return ArcCut::first;
    if (v2 && !on_segment(t1) && !e2) return ArcCut::second;
    return ArcCut::none;
}

void split_arc(RecordPools& pools, CDATA*& pieces, ArcCut cut, CDATA* arc, double theta1, double theta2) {
    if (cut == ArcCut::both) {
        bool has1 = arc_contains_angle(arc, theta1);
        bool has2 = arc_contains_angle(arc, theta2);
        if (has1 && has2) {
            make_arc_piece(pools, pieces, arc, arc->start, theta1);
            make_arc_piece(pools, pieces, arc, theta1, theta2);
            arc->start = theta2;
            arc->start_deg = radians_to_degrees(theta2);
            return;
        }
        if (has1)
            cut = ArcCut::first;
        else if (has2)
            cut = ArcCut::second;
        else
            return;
    }
    double theta = cut == ArcCut::first ? theta1 : theta2;
    if (!arc_contains_angle(arc, theta)) return;
    make_arc_piece(pools, pieces, arc, arc->start, theta);
    arc->start = theta;
    arc->start_deg = radians_to_degrees(theta);
}

// Both loops run to the list's current tail, so arcs appended during the
// pass are cut and cut against like the others.
void split_arcs_at_arc_ends(RecordPools& pools, double tolerance, CDATA*& arcs) {
    with_shortcut([&] { split_at_arc_ends_indexed(pools, tolerance, arcs); },
                  [&] {
                      ArcList list(pools, tolerance, arcs);
                      for (CDATA* arc = arcs; arc; arc = arc->next) {
                          for (CDATA* other = arcs; other; other = other->next) {
                              if (other != arc) cut_at_ends_of(list, arc, other);
                          }
                      }
                  });
}

// The arc is cut in place, so each later segment sees its new start.
void split_arcs_by_segments(RecordPools& pools, double tolerance, CDATA*& arcs, const LDATA* segments) {
    with_shortcut([&] { split_by_segments_indexed(pools, tolerance, arcs, segments); },
                  [&] {
                      ArcList list(pools, tolerance, arcs);
                      for (CDATA* arc = arcs; arc; arc = arc->next) {
                          const double eps = end_angle(arc, tolerance);
                          const Extent box = arc_box(arc, tolerance);
                          for (const LDATA* s = segments; s; s = s->next) {
                              ArcTurns turns;  // made for each pair, as the plain form goes
                              cut_if_near(list, arc, s, box, eps, turns);
                          }
                      }
                  });
}

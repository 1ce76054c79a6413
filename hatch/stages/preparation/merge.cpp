// Merging of overlapping segments: the loop tracer needs every edge once, so
// repeated segments are removed and parallel segments that overlap or touch
// end to end on one line are fused into one spanning both. A surviving
// segment keeps its id, marks and arc; only its end points change.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"
#include "stages/preparation/preparation.h"
#include "base/run.h"

namespace {

// Direction of the segment with near-zero components set to 0.
void snapped_direction(const LDATA* s, double tolerance, double& dx, double& dy) {
    dx = s->x2 - s->x1;
    dy = s->y2 - s->y1;
    const double bound = scaled_bound(slope_snap, tolerance);
    snap_to_zero(bound, dx);
    snap_to_zero(bound, dy);
}

// Whether a segment of snapped direction (dx, dy), not both 0, has a slope
// angle below -pi/4, as slope_angle(dy, dx) < -pi / 4 decides. Away from a
// quotient of -1 the quotient decides by itself: atan errs by far less than
// atan(-1.5) and atan(-0.5) lie from -pi/4, and it is monotone.
bool steeply_down(double dx, double dy) {
    if (dx != 0) {
        const double q = dy / dx;
        if (q < -1.5) return true;
        if (q > -0.5) return false;
    }
    return slope_angle(dy, dx) < -pi / 4;
}

// Turns the segment to point rightwards or upwards and gives its snapped
// direction afterwards. A segment whose snapped direction is (0, 0) has no
// slope: it stays as it is and false is returned.
bool turn_upright(LDATA* s, double tolerance, double& dx, double& dy) {
    snapped_direction(s, tolerance, dx, dy);
    if (dx == 0 && dy == 0) return false;
    if (steeply_down(dx, dy)) {
        // The slope of a slanted segment stays; a vertical one goes from
        // -pi/2 to pi/2.
        reverse_segment(s);
        snapped_direction(s, tolerance, dx, dy);
    }
    return true;
}

// Whether lines of directions u and v (neither (0, 0)) are so far from
// parallel that their slope angles differ by more than 0.001 degree, told
// without the angles: the sine of the angle between the lines, |u x v| /
// (|u| |v|), is above 0.001, and the angle is larger than its sine; the
// slope angles lie within about 1e-15 of the true ones. The squared lengths
// are kept within 1e-150 .. 1e150 so that no product overflows or loses
// digits to underflow; beyond that the angles decide.
inline bool clearly_not_parallel(double ux, double uy, double vx, double vy) {
    const double nu = ux * ux + uy * uy, nv = vx * vx + vy * vy;
    if (!(nu >= 1e-150 && nu <= 1e150 && nv >= 1e-150 && nv <= 1e150)) return false;
    const double cross = ux * vy - uy * vx;
    return cross * cross > 1e-6 * (nu * nv);
}

// Whether the merged ends p1, p2 are A's own two ends.
bool spans_own_ends(const LDATA* a, const double p1[2], const double p2[2]) {
    bool p1_is_start = p1[0] == a->x1 && p1[1] == a->y1;
    bool p1_is_end = p1[0] == a->x2 && p1[1] == a->y2;
    bool p2_is_start = p2[0] == a->x1 && p2[1] == a->y1;
    bool p2_is_end = p2[0] == a->x2 && p2[1] == a->y2;
    return (p1_is_start && p2_is_end) || (p1_is_end && p2_is_start);
}

// Makes A span from p1 to p2, the ends of a merge. A chord that grew beyond
// its own ends is no chord of its arc any more: the crossings with it must
// stay on it, not move to the arc, and the outline writes it as a line.
void take_span(LDATA* a, const double p1[2], const double p2[2]) {
    if (a->arc && !spans_own_ends(a, p1, p2)) a->arc = nullptr;
    a->x1 = p1[0];
    a->y1 = p1[1];
    a->x2 = p2[0];
    a->y2 = p2[1];
}

// Tries B against the outer segment A: B is removed when it repeats A, or
// when it lies on A's line and overlaps it, A then spanning both. Returns the
// segment that follows B in the list either way.
LDATA* absorb(RecordPools& pools, double tolerance, LDATA*& list, LDATA* a, LDATA* b) {
    if (segments_coincide(a, b, tolerance)) return unlink_segment(pools, list, b);
    double p1[2], p2[2];
    if (!merge_collinear(a, b, p1, p2, tolerance)) return b->next;
    take_span(a, p1, p2);
    return unlink_segment(pools, list, b);
}

// --- the indexed merge ---
//
// A pair whose boxes lie farther apart than the tolerance and the margin of
// point_on_segment (0.1 at the scale 100) neither coincides nor merges. The plain merge still
// calls merge_collinear on it, and that call turns both segments upright: a
// segment steeper than -45 degrees is reversed by every call, a vertical one
// pointing down by the first. The indexed merge visits only the pairs that
// the grid finds, in list order, and counts the calls the plain merge makes
// in between, so that each segment is reversed as often as there by the time
// it is looked at, and at the end.
//
// Counting is possible because the list only shrinks, and only at the inner
// segment being visited: in an outer step every segment of the list is
// visited once, so a segment has had one call per earlier outer step (minus
// nothing: a coinciding segment is removed, not called), and the outer
// segment one call per segment visited before the current one that did not
// coincide with it.
//
// Most pairs the grid finds cannot join either (the sides of one square
// meet, but are not parallel). may_join proves that from the ends as they
// stand, whichever way each segment points; such a pair is then passed by
// like one the grid left out, its turns only counted.
//
// may_join asks the same of a pair either way round, so each pair is asked
// once while neither segment has changed: the outer segment, as it stands
// at the start of its step, takes the later segments from the grid, and the
// earlier ones from the notes those made in their own steps. Only after it
// grows does it ask about every segment again.

// A segment is filed along its path, and a merge needs an end of one segment
// in the other's box grown by 0.1 and, for an end of A, within the square
// root of the tolerance of B's line: within 2 (0.1 + sqrt(tolerance)) of B
// at the scale 100, every term taken with the scale.
constexpr double merge_reach = 1.0;        // covers the 0.1 margin of point_on_segment
constexpr double merge_rounding = 1e-12;   // times the largest coordinate: rounding of the box tests
constexpr double line_rounding = 1e-17;    // times its square: rounding of the distance from a line

// The grid is asked about a narrower box than the one its cells are laid
// for (see join_reach); its rounding allowances, far above a few units in
// the last place of the terms they cover:
constexpr double join_rounding = 1e-13;  // times the largest coordinate
// times the square of the largest coordinate over the shortest sloped
// segment: the distance of a point from a segment's line is worked out with
// a term of the products of coordinates divided by the segment's length.
constexpr double join_line_rounding = 1e-13;

struct MergeWalk {
    std::vector<LDATA*> node;      // by position, 0 at the head; null once removed
    std::vector<int> prev, next;   // neighbours in the list by position, -1 for none
    // Fenwick tree: 1 for every position removed; empty until the first
    // removal, since most lists lose nothing.
    std::vector<int> removed_tree;
    // merge_collinear calls whose turn has been carried out; empty (none
    // yet) until the first pair that may join, since most lists have none.
    std::vector<int64_t> applied;
    // A segment has had one call per outer step before its own, and after
    // it one per outer step on top of what it had by the end of its own:
    // by outer step t, t + extra calls (extra 0 until its own step).
    std::vector<int> extra;
    // Per position, its snapped direction (see snapped) as it was when taken:
    // turning a segment round negates it exactly, which changes nothing that
    // may_join asks of it, and only the outer segment changes otherwise (it
    // is taken again when it grows).
    struct Direction {
        double dx, dy;
    };
    std::vector<Direction> direction;
    double snap = 0;       // the bound under which a component of a direction is 0
    double tolerance = 0;  // the coincidence tolerance of the drawing
    double on_margin = 0;  // the growth of a segment's box in point_on_segment
};

// Positions before `position` removed so far.
int removed_before(const MergeWalk& w, int position) {
    int count = 0;
    if (!w.removed_tree.empty())
        for (size_t i = position; i > 0; i -= i & (0 - i)) count += w.removed_tree[i - 1];
    return count;
}

void note_removed(MergeWalk& w, int position) {
    if (w.removed_tree.empty()) w.removed_tree.assign(w.node.size(), 0);
    for (size_t i = position + 1; i <= w.removed_tree.size(); i += i & (0 - i)) w.removed_tree[i - 1]++;
}

// The calls merge_collinear has had on the segment by outer step `step`,
// not counting that step's visit of it as the inner segment.
int64_t calls_by(const MergeWalk& w, int position, int64_t step) { return step + w.extra[position]; }

// The snapped direction of the segment (see snapped_direction).
void snapped(const LDATA* s, double snap, double& dx, double& dy) {
    dx = s->x2 - s->x1;
    dy = s->y2 - s->y1;
    snap_to_zero(snap, dx);
    snap_to_zero(snap, dy);
}

// Carries out the turns of `pending` calls of turn_upright at once. A
// segment without slope never turns; one that is not steeply down never
// turns either. A vertical one pointing down turns at the first call and
// then points up; a slanted one steeply down turns at every call, since
// reversing it negates both components exactly and leaves their quotient,
// and so the slope, as it was.
void turn_pending(const MergeWalk& w, LDATA* s, int64_t pending) {
    if (pending <= 0) return;
    double dx, dy;
    snapped(s, w.snap, dx, dy);
    if (dx == 0 && dy == 0) return;
    if (!steeply_down(dx, dy)) return;
    if (dx == 0 || pending % 2 == 1) reverse_segment(s);
}

int64_t applied_calls(const MergeWalk& w, int position) { return w.applied.empty() ? 0 : w.applied[position]; }

// Carries out the turns of the calls not yet carried out.
void catch_up(MergeWalk& w, int position, int64_t calls) {
    turn_pending(w, w.node[position], calls - applied_calls(w, position));
    if (w.applied.empty()) w.applied.assign(w.node.size(), 0);
    w.applied[position] = calls;
}

// The outer segment as may_join needs it: its snapped direction, taken once
// while it stays as it is.
struct OuterSegment {
    const LDATA* s;
    double dx, dy;
    bool sloped;  // the snapped direction is not (0, 0)
};

OuterSegment outer_segment(const MergeWalk& w, const LDATA* a) {
    OuterSegment o{a, 0, 0, false};
    snapped(a, w.snap, o.dx, o.dy);
    o.sloped = o.dx != 0 || o.dy != 0;
    return o;
}

// Whether absorb(A, B) may do more than turn A and B upright. False proves,
// from the ends as they stand, that B does not coincide with A and that
// merge_collinear returns false for them, whichever way each of them points
// by then: segments_coincide tries both pairings of the ends; reversing a
// segment negates its snapped direction exactly, which leaves both "no
// slope" and clearly_not_parallel as they were; and the box test of
// point_on_segment, which every merge needs for one of the four ends, does
// not depend on the order of a segment's ends.
inline bool may_join(const MergeWalk& w, const OuterSegment& outer, int position) {
    const LDATA* a = outer.s;
    const LDATA* b = w.node[position];
    if (segments_coincide(a, b, w.tolerance)) return true;
    if (!outer.sloped) return false;  // no slope to compare
    const double bx = w.direction[position].dx, by = w.direction[position].dy;
    if (bx == 0 && by == 0) return false;
    if (clearly_not_parallel(outer.dx, outer.dy, bx, by)) return false;
    return !beyond_segment_box(a, b->x1, b->y1, w.on_margin) || !beyond_segment_box(a, b->x2, b->y2, w.on_margin) ||
           !beyond_segment_box(b, a->x1, a->y1, w.on_margin) || !beyond_segment_box(b, a->x2, a->y2, w.on_margin);
}

// Whether B lies wholly beyond the box on one side: its path does not meet
// the box either. A NaN end makes every comparison false and B is kept.
inline bool misses_box(const LDATA* b, const Extent& box) {
    return (b->x1 < box.min_x && b->x2 < box.min_x) || (b->x1 > box.max_x && b->x2 > box.max_x) ||
           (b->y1 < box.min_y && b->y2 < box.min_y) || (b->y1 > box.max_y && b->y2 > box.max_y);
}

// Unlinks and frees the segment at the position, as unlink_segment would.
void remove_at(RecordPools& pools, MergeWalk& w, LDATA*& list, int position) {
    int before = w.prev[position], after = w.next[position];
    LDATA* following = w.node[position]->next;
    if (before == -1)
        list = following;
    else
        w.node[before]->next = following;
    if (before != -1) w.next[before] = after;
    if (after != -1) w.prev[after] = before;
    note_removed(w, position);
    free_record(pools, w.node[position]);
    w.node[position] = nullptr;
}

// Every segment still in the list after `last`, in order.
void live_after(const MergeWalk& w, int last, std::vector<int>& found) {
    found.clear();
    int head = w.next.empty() ? -1 : 0;
    while (head != -1 && !w.node[head]) head = w.next[head];
    for (int p = head; p != -1; p = w.next[p])
        if (p > last) found.push_back(p);
}

// The cell side for the segments: the median of their lengths along the
// longer axis, but not below the margin. The lengths are gone before the
// grid takes its memory.
double merge_cell_side(const std::vector<LDATA*>& segments, double margin) {
    std::vector<double> sizes;
    sizes.reserve(segments.size());
    for (const LDATA* s : segments) {
        double size = std::fmax(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1));
        if (std::isfinite(size)) sizes.push_back(size);
    }
    return cell_side(sizes, margin);
}

// How far from A's box the grid is asked about candidates: the reach of a
// pair that may coincide or merge, less than the margin the cells are laid
// for (which answers for every candidate the grid can hand over).
//
// B coincides with A only with both its ends within the tolerance of A's
// ends, on each axis. Otherwise merge_collinear needs, with both segments
// sloped (a component of each direction above the snap bound, so each is
// longer than that), an end of one on the other by point_on_segment: an end
// of B in A's box grown by on_margin, or an end P of A in B's box grown by
// on_margin whose squared distance from B's line is below the tolerance
// taken with the scale: |D| < band, the square root of that. Put P = E + s u
// + n v with E the end of B that P lies beyond (u along B from the other
// end, v across, both of unit length, and, reflecting the plane, both
// components of u not negative). Then E is the corner of B's box on that
// side and the box grown by on_margin bounds s ux + n vx and s uy + n vy by
// on_margin; with v = (-uy, ux) the sum of ux times the first and uy times
// the second gives s <= on_margin (ux + uy) <= on_margin sqrt(2). P then lies
// within sqrt(2 on_margin^2 + band^2) <= on_margin + band (as on_margin is
// at most twice band) of B itself, and B, filed along its path, has a point
// in A's box grown by that. The reach adds the tolerance (which also covers
// the coinciding ends), and for rounding: join_rounding of the largest
// coordinate, which the box tests and the boxes' sides take a few units in
// the last place of, and join_line_rounding of its square over the snap
// bound, which covers the distance from B's line (its constant term is a
// difference of products of coordinates over B's length, the length above
// the snap bound), and whatever the margin's own rounding terms add.
double join_reach(const MergeWalk& w, double magnitude) {
    const double band = std::sqrt(std::fabs(scaled_bound(w.tolerance, w.tolerance)));
    return w.on_margin + band + std::fabs(w.tolerance) + join_rounding * magnitude +
           join_line_rounding * (magnitude * magnitude / w.snap) + merge_rounding * magnitude +
           line_rounding * magnitude * magnitude;
}

// An earlier segment that may join a later one, in a chain per later
// segment (-1 ends it).
struct Partner {
    int position;
    int next;
};

// Notes that the segment at `earlier`, as it stands, may join the one at
// `later`. may_join is the same both ways round, and a segment changes only
// in its own outer step, so the notes made in that step, the last one with
// the segment as it ends the step, hold every earlier segment that may join
// the later one by the later one's step (and some that no longer may).
void note_partner(std::vector<int>& head, std::vector<Partner>& partners, int later, int earlier) {
    partners.push_back({earlier, head[later]});
    head[later] = static_cast<int>(partners.size()) - 1;
}

void merge_overlaps_indexed(RecordPools& pools, double tolerance, LDATA*& list) {
    MergeWalk w;
    w.tolerance = tolerance;
    w.snap = scaled_bound(slope_snap, tolerance);
    w.on_margin = scaled_bound(on_segment_margin, tolerance);
    size_t length = 0;
    for (const LDATA* s = list; s; s = s->next) length++;
    w.node.reserve(length);  // taken at once: no copies left behind to be freed
    for (LDATA* s = list; s; s = s->next) w.node.push_back(s);
    const int count = static_cast<int>(w.node.size());
    w.prev.resize(count);
    w.next.resize(count);
    for (int p = 0; p < count; p++) {
        w.prev[p] = p - 1;
        w.next[p] = p + 1 < count ? p + 1 : -1;
    }
    w.extra.assign(count, 0);
    w.direction.resize(count);
    for (int p = 0; p < count; p++) snapped(w.node[p], w.snap, w.direction[p].dx, w.direction[p].dy);

    double magnitude;
    Extent bounds = list_bounds(list, magnitude);
    // The band of point_on_segment is the square root of scaled_bound(tolerance).
    const double margin = scaled_bound(merge_reach, tolerance) + 2 * tolerance +
                          3 * std::sqrt(std::fabs(scaled_bound(tolerance, tolerance))) +
                          merge_rounding * magnitude + line_rounding * magnitude * magnitude;
    // A segment that may_join can pass has both ends within the tolerance
    // of A's ends, or an end within A's box grown by the margin of
    // point_on_segment, or A has one within its box grown so: it does not
    // lie wholly beyond A's box grown by twice the larger of the two (with
    // room for rounding), and most candidates the grid finds do.
    const double touch_margin = 2 * std::fmax(std::fabs(tolerance), w.on_margin) + merge_rounding * magnitude;
    // The grid is asked about the narrower reach of join_reach when it is
    // narrower than the margin (its box lies in the margin's box, so every
    // candidate it hands over the margin's box would have, and every one
    // that may coincide or merge is among them); otherwise about the margin's
    // box. The cells stay as the margin lays them.
    const double near_reach = join_reach(w, magnitude);
    const double ask_margin = w.snap > 0 && near_reach < margin ? near_reach : margin;
    const double side = 2 * merge_cell_side(w.node, margin);
    PairGrid grid;
    grid_reset(grid, bounds, side);
    // Cells twice as long as the common segment: one or two cells a segment,
    // and neighbours often share one (the sides of a small square all do).
    // The table grows if it must.
    grid_reserve(grid, count, count / 2, 2 * static_cast<size_t>(count));
    // Filed once each, in list order, so that grid_query_above may leave a
    // cell's chain at the first position not above the one asked after.
    for (int p = 0; p < count; p++) grid_insert_segment(grid, p, w.node[p]);

    // The segments that have grown, filed along their new paths; the grid
    // above keeps every segment as it was at the start.
    PairGrid grown;
    grid_reset(grown, bounds, side);
    // Per position, the earlier segments that may join it as they were at
    // the end of their own outer step (see note_partner).
    std::vector<int> partner_head(count, -1);
    std::vector<Partner> partners;

    int64_t step = 0;
    int live = count;
    std::vector<int> near, found;
    for (int pa = count ? 0 : -1; pa != -1; pa = w.next[pa], step++) {
        arm_interrupt();  // a long merge can still be broken off
        LDATA* a = w.node[pa];
        const int64_t a_before = calls_by(w, pa, step);
        const int live_at_start = live;
        int coincided = 0, merged = 0;
        int last = -1;
        size_t next_found = 0;
        bool ask = true, first_ask = true;
        for (;;) {
            if (ask) {
                // The candidates after the last one visited that may join A,
                // in list order. The others are passed by, their turns only
                // counted; what may_join says of them holds until A changes,
                // and then the grids are asked again. A later segment that
                // may join A as it stands is noted for that segment's own
                // step.
                found.clear();
                const OuterSegment outer = outer_segment(w, a);
                const Extent reach = segment_box(a, ask_margin);
                const Extent touch = segment_box(a, touch_margin);
                auto consider = [&](int p, bool near_box) {
                    if (p == pa || !w.node[p] || (p <= last && p < pa)) return;
                    if (near_box && misses_box(w.node[p], touch)) return;
                    if (!may_join(w, outer, p)) return;
                    if (p > pa) note_partner(partner_head, partners, p, pa);
                    if (p > last) found.push_back(p);
                };
                bool narrowed;
                if (first_ask) {
                    // A is as it was at the start, so every segment after
                    // it is found in the first grid, and every earlier one
                    // that may join it was noted at that one's step.
                    narrowed = grid_query_above(grid, reach, pa, near);
                    if (narrowed) {
                        for (int p : near) consider(p, true);
                        for (int e = partner_head[pa]; e != -1; e = partners[e].next)
                            consider(partners[e].position, false);
                    }
                } else {
                    narrowed = grid_query_unordered(grid, reach, near);
                    if (narrowed) {
                        for (int p : near) consider(p, true);
                        narrowed = grid_query_unordered(grown, reach, near);
                        if (narrowed)
                            for (int p : near) consider(p, true);
                    }
                }
                if (!narrowed) {
                    found.clear();
                    live_after(w, -1, near);
                    for (int p : near) consider(p, false);
                }
                std::sort(found.begin(), found.end());
                found.erase(std::unique(found.begin(), found.end()), found.end());
                next_found = 0;
                ask = false;
                first_ask = false;
            }
            // Only the segment being visited leaves the list, so every one
            // found after it is still there.
            if (next_found == found.size()) break;
            const int pb = found[next_found++];
            LDATA* b = w.node[pb];
            last = pb;
            catch_up(w, pb, calls_by(w, pb, step));
            // A's calls in this step: one per segment still listed before B
            // but A itself, less those that coincided, plus one per merge.
            const int64_t listed_before = pb - removed_before(w, pb) - (pa < pb ? 1 : 0);
            catch_up(w, pa, a_before + listed_before + merged);
            if (segments_coincide(a, b, tolerance)) {
                remove_at(pools, w, list, pb);
                live--;
                coincided++;
                continue;
            }
            double p1[2], p2[2];
            bool joined = merge_collinear(a, b, p1, p2, tolerance);
            w.applied[pa]++;
            w.applied[pb]++;
            if (!joined) continue;
            take_span(a, p1, p2);
            snapped(a, w.snap, w.direction[pa].dx, w.direction[pa].dy);
            remove_at(pools, w, list, pb);
            live--;
            merged++;
            grid_insert_segment(grown, pa, a);  // A has grown: it is found along its new path
            ask = true;
        }
        w.extra[pa] = live_at_start - coincided - 2;
    }
    for (int p = 0; p < count; p++)
        if (w.node[p]) turn_pending(w, w.node[p], calls_by(w, p, step) - applied_calls(w, p));
}

}  // namespace

double slope_angle(double dy, double dx) {
    if (dx == 0) {
        if (dy > 0) return pi / 2;
        if (dy < 0) return -pi / 2;
        return 0;  // no direction at all; callers do not ask
    }
    return std::atan(dy / dx);
}

void snap_to_zero(double bound, double& value) {
    if (std::fabs(value) <= bound) value = 0;
}

bool ranges_overlap(const LDATA* a, const LDATA* b, double angle) {
    bool along_x = std::fabs(angle) <= pi / 4;
    double a1 = along_x ? a->x1 : a->y1, a2 = along_x ? a->x2 : a->y2;
    double b1 = along_x ? b->x1 : b->y1, b2 = along_x ? b->x2 : b->y2;
    return std::fmax(std::fmin(a1, a2), std::fmin(b1, b2)) <= std::fmin(std::fmax(a1, a2), std::fmax(b1, b2));
}

bool merge_collinear(LDATA* a, LDATA* b, double p1[2], double p2[2], double tolerance) {
    double ax, ay, bx, by;
    bool sloped_a = turn_upright(a, tolerance, ax, ay);
    bool sloped_b = turn_upright(b, tolerance, bx, by);
    // A segment this short has no direction to compare; merging it could
    // stretch the other segment anywhere within its length.
    if (!sloped_a || !sloped_b) return false;
    if (clearly_not_parallel(ax, ay, bx, by)) return false;  // the angle test below fails
    const double theta_a = slope_angle(ay, ax), theta_b = slope_angle(by, bx);
    if (std::fabs(theta_a - theta_b) >= pi / 180000) return false;  // not parallel within 0.001 degree
    if (!ranges_overlap(a, b, theta_a)) return false;
    if (!point_on_segment(a, b->x1, b->y1, tolerance) && !point_on_segment(a, b->x2, b->y2, tolerance) &&
        !point_on_segment(b, a->x1, a->y1, tolerance) && !point_on_segment(b, a->x2, a->y2, tolerance))
        return false;

    // Sort the ends along x unless the line is steep. The bound is compared
    // with the x component of A's unit normal, which puts the switch near
    // 51.8 degrees rather than 45.
    double na, nb, nc;
    line_equation(a, na, nb, nc);
    bool along_x = std::fabs(na) <= pi / 4;
    const double* ends[4][2] = {{&a->x1, &a->y1}, {&a->x2, &a->y2}, {&b->x1, &b->y1}, {&b->x2, &b->y2}};
    double values[4];
    for (int i = 0; i < 4; i++) values[i] = along_x ? *ends[i][0] : *ends[i][1];
    sort_values(values, 4);
    // The first end, in the order A.p1, A.p2, B.p1, B.p2, at either extreme.
    int lo = 0, hi = 0;
    while (lo < 3 && (along_x ? *ends[lo][0] : *ends[lo][1]) != values[0]) lo++;
    while (hi < 3 && (along_x ? *ends[hi][0] : *ends[hi][1]) != values[3]) hi++;
    p1[0] = *ends[lo][0];
    p1[1] = *ends[lo][1];
    p2[0] = *ends[hi][0];
    p2[1] = *ends[hi][1];
    return true;
}

// Every ordered pair is tried, once as (A, B) and once as (B, A) unless one
// of them went before. The outer segment is never removed while it is outer,
// and the list stays consistent between two outer steps.
void merge_overlaps(RecordPools& pools, double tolerance, LDATA*& list) {
    with_shortcut([&] { merge_overlaps_indexed(pools, tolerance, list); },
                  [&] {
                      for (LDATA* a = list; a; a = a->next) {
                          arm_interrupt();  // a long merge can still be broken off
                          LDATA* b = list;
                          while (b) b = (b == a) ? b->next : absorb(pools, tolerance, list, a, b);
                      }
                  });
}

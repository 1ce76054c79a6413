// The band index of the region set: loops and edges filed in horizontal
// bands so that queries look only at what lies near them.
#include "stages/regions/boundary_index.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"

namespace {

// How far beyond its ends an edge can still be met by a query: the contact
// classification takes a crossing up to end_contact (taken with the scale)
// beyond the end of either segment, so both boxes grow by it; twice that
// leaves room for rounding.
constexpr double contact_margin_factor = 2.0;

// Rounding room relative to the size of the coordinates.
constexpr double relative_margin = 1e-9;

// The answer of a query in the reference build, which narrows nothing: the
// caller walks the whole region set.
bool not_narrowed(std::vector<int>& ids) {
    ids.clear();
    return false;
}

// The box of a list's first start point, which widen_box grows edge by edge
// to the box around the ends of every edge of the list.
inline Extent start_box(const LDATA* list) { return Extent{list->x1, list->y1, list->x1, list->y1}; }

// Widens the box to both ends of the edge.
inline void widen_box(Extent& b, const LDATA* e) {
    b.min_x = smaller(b.min_x, smaller(e->x1, e->x2));
    b.min_y = smaller(b.min_y, smaller(e->y1, e->y2));
    b.max_x = larger(b.max_x, larger(e->x1, e->x2));
    b.max_y = larger(b.max_y, larger(e->y1, e->y2));
}

// The box around one segment's ends: what start_box widened by that segment
// alone gives (the same comparisons in the same order), written out so that
// the query of every hatch line inlines it.
inline Extent ends_box(const LDATA* s) {
    return Extent{smaller(s->x1, smaller(s->x1, s->x2)), smaller(s->y1, smaller(s->y1, s->y2)),
               larger(s->x1, larger(s->x1, s->x2)), larger(s->y1, larger(s->y1, s->y2))};
}

// The box grown on every side by margin plus rounding room for its size.
Extent grown(Extent b, double margin) {
    double size = larger(larger(std::fabs(b.min_x), std::fabs(b.max_x)),
                          larger(std::fabs(b.min_y), std::fabs(b.max_y)));
    double m = margin + relative_margin * (1 + size);
    return Extent{b.min_x - m, b.min_y - m, b.max_x + m, b.max_y + m};
}

// The float next to the finite float f towards -infinity, and towards
// +infinity: what std::nextafter gives, without its call. Finite floats of
// one sign are ordered as their bit patterns, so the step is one unit of the
// pattern, down in magnitude towards zero and up away from it; from either
// zero the step leads to the least subnormal of that direction.
float float_below(float f) {
    if (f == 0) return -std::numeric_limits<float>::denorm_min();
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = f > 0 ? bits - 1 : bits + 1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
float float_above(float f) {
    if (f == 0) return std::numeric_limits<float>::denorm_min();
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = f > 0 ? bits + 1 : bits - 1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The float at or below v, and the one at or above it: the nearest float,
// moved one step outwards where it lies on the wrong side. Beyond the range
// of floats a side becomes the largest float or infinite; NaN stays NaN.
// Within the range the nearest float is finite, so the step is one of
// float_below and float_above.
float float_at_or_below(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -INFINITY;
    float f = static_cast<float>(v);  // also NaN
    return f > v ? float_below(f) : f;
}
float float_at_or_above(double v) {
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -FLT_MAX;
    float f = static_cast<float>(v);
    return f < v ? float_above(f) : f;
}

FiledBox filed(const Extent& b) {
    return FiledBox{float_at_or_below(b.min_x), float_at_or_below(b.min_y), float_at_or_above(b.max_x),
                    float_at_or_above(b.max_y)};
}

// The band that holds y, clamped to the bands there are: the floor of
// q = (y - low_y) / band_height. The floor is positive exactly when q is at
// least 1, and reaches the whole number band_count - 1 exactly when q does;
// between the two, truncation is the floor (no call to std::floor).
int band_of(const BoundaryIndex& index, double y) {
    const double q = (y - index.low_y) / index.band_height;
    if (!(q >= 1)) return 0;  // also NaN
    if (q >= index.band_count - 1) return index.band_count - 1;
    return static_cast<int>(q);
}

// Files item i in every band that its box's y range spans, in two passes:
// counts first, then ids; ids of a band come out ascending.
template <typename Item>
Bands file_in_bands(const BoundaryIndex& index, const std::vector<Item>& items) {
    Bands bands;
    bands.start.assign(index.band_count + 1, 0);
    for (const Item& item : items) {
        int b0 = band_of(index, item.box.min_y), b1 = band_of(index, item.box.max_y);
        for (int b = b0; b <= b1; b++) bands.start[b + 1]++;
    }
    for (int b = 0; b < index.band_count; b++) bands.start[b + 1] += bands.start[b];
    bands.ids.resize(bands.start[index.band_count]);
    std::vector<int> fill(bands.start.begin(), bands.start.end() - 1);
    for (int i = 0; i < static_cast<int>(items.size()); i++) {
        int b0 = band_of(index, items[i].box.min_y), b1 = band_of(index, items[i].box.max_y);
        for (int b = b0; b <= b1; b++) bands.ids[fill[b]++] = i;
    }
    return bands;
}

// Chooses bands so that the filed items stay a small multiple of the items:
// a band at least as high as the mean height of the boxes, and no more bands
// than four per item.
void choose_bands(BoundaryIndex& index) {
    double low = 0, high = 0, spans = 0;
    bool first = true;
    for (const IndexedEdge& e : index.edges) {
        low = first ? e.box.min_y : smaller(low, e.box.min_y);
        high = first ? e.box.max_y : larger(high, e.box.max_y);
        spans += static_cast<double>(e.box.max_y) - e.box.min_y;
        first = false;
    }
    for (const IndexedLoop& l : index.loops) {
        low = smaller(low, l.box.min_y);
        high = larger(high, l.box.max_y);
    }
    double n = static_cast<double>(index.edges.size() + 1);
    double height = high - low;
    double band = std::fmax(spans / n, height / (4 * n));
    index.low_y = low;
    if (!(band > 0) || !std::isfinite(height / band)) {
        index.band_height = 1;
        index.band_count = 1;
        return;
    }
    index.band_height = band;
    index.band_count = static_cast<int>(std::fmin(height / band, 4 * n)) + 1;
}

// The ids of bands b0 .. b1 for which far is false, ascending and
// without repeats. One band (a level query, a point) is already ascending
// and is filtered as it is read.
template <typename Far>
void ids_in_bands(const Bands& bands, int b0, int b1, std::vector<int>& ids, Far far) {
    ids.clear();
    if (b0 == b1) {
        const int* id = bands.ids.data();
        for (int k = bands.start[b0], end = bands.start[b0 + 1]; k < end; k++)
            if (!far(id[k])) ids.push_back(id[k]);
        return;
    }
    if (b1 == b0 + 1) {
        // Two bands (a level query across a band border): their ascending
        // lists merged, an id filed in both taken once.
        const int* id = bands.ids.data();
        int i = bands.start[b0], i_end = bands.start[b0 + 1];
        int j = bands.start[b1], j_end = bands.start[b1 + 1];
        while (i < i_end || j < j_end) {
            int next;
            if (j == j_end || (i < i_end && id[i] < id[j])) {
                next = id[i++];
            } else if (i == i_end || id[j] < id[i]) {
                next = id[j++];
            } else {
                next = id[i++];
                j++;
            }
            if (!far(next)) ids.push_back(next);
        }
        return;
    }
    for (int b = b0; b <= b1; b++)
        ids.insert(ids.end(), bands.ids.begin() + bands.start[b], bands.ids.begin() + bands.start[b + 1]);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.erase(std::remove_if(ids.begin(), ids.end(), far), ids.end());
}

}  // namespace

BoundaryIndex index_boundaries(const GRP* regions, const IRP* text_boxes, double tolerance) {
    LoopCounts counts{0, 0};
    auto count = [&](const LDATA* loop) {
        if (!loop) return;
        counts.loops++;
        for (const LDATA* e = loop; e; e = e->next) counts.edges++;
    };
    for (const GRP* r = regions; r; r = r->next) {
        count(r->outer);
        for (const IRP* i = r->islands; i; i = i->next) count(i->loop);
    }
    for (const IRP* t = text_boxes; t; t = t->next) count(t->loop);
    return index_boundaries(regions, text_boxes, tolerance, counts);
}

BoundaryIndex index_boundaries(const GRP* regions, const IRP* text_boxes, double tolerance,
                               LoopCounts counts) {
    BoundaryIndex index;
    index.regions = regions;
    index.text_boxes = text_boxes;
    // A point can count as lying on an edge up to on_segment_margin beyond
    // its box, and a loop traced back to its start within the tolerance can
    // leave a gap that large; beyond twice the larger of the two, a point
    // sees the loop within half a turn and is outside it.
    const double ratio = tolerance / initial_tolerance;
    double point_margin = 2 * std::fmax(on_segment_margin * ratio, tolerance);
    double edge_margin = contact_margin_factor * (end_contact * ratio);
    index.contact_reach = edge_margin;
    index.tolerance = tolerance;
    index.longest_edge = 0;
    // Made to size, so that neither table grows by copying.
    index.loops.reserve(counts.loops);
    index.edges.reserve(counts.edges);
    auto add = [&](const LDATA* loop, LoopRole role) {
        if (!loop) return;
        int id = static_cast<int>(index.loops.size());
        int first = static_cast<int>(index.edges.size());
        // The loop's box grows in the same walk as its edges are filed.
        Extent box = start_box(loop);
        bool gapped = false;
        for (const LDATA* e = loop; e; e = e->next) {
            // The box reaches the next edge's start too: a query through
            // the gap between them is asked of this edge (gap_passage).
            Extent b = ends_box(e);
            const LDATA* after = e->next ? e->next : loop;
            gapped = gapped || e->x2 != after->x1 || e->y2 != after->y1;
            b.min_x = smaller(b.min_x, after->x1);
            b.min_y = smaller(b.min_y, after->y1);
            b.max_x = larger(b.max_x, after->x1);
            b.max_y = larger(b.max_y, after->y1);
            index.edges.push_back(IndexedEdge{e, id, filed(grown(b, edge_margin))});
            index.longest_edge = larger(index.longest_edge, ldata_length(e, tolerance));
            widen_box(box, e);
        }
        int last = static_cast<int>(index.edges.size()) - 1;
        const double reach = reference_loops ? 0 : winding_pass_reach(loop, tolerance);
        const bool counted_near = counts_near_edges(reach, edge_margin);
        index.loops.push_back(
            IndexedLoop{loop, role, first, last, filed(grown(box, point_margin)), counted_near, gapped});
        index.gaps.push_back(counted_near ? loop_gaps(loop, reach) : LoopGaps());
    };
    for (const GRP* r = regions; r; r = r->next) {
        add(r->outer, LoopRole::outer);
        for (const IRP* i = r->islands; i; i = i->next) add(i->loop, LoopRole::island);
    }
    for (const IRP* t = text_boxes; t; t = t->next) add(t->loop, LoopRole::text_box);
    index.edge_heights_ordered = true;
    for (const IndexedEdge& e : index.edges)
        if (!(e.box.min_y <= e.box.max_y)) index.edge_heights_ordered = false;
    choose_bands(index);
    index.loop_bands = file_in_bands(index, index.loops);
    index.edge_bands = file_in_bands(index, index.edges);
    return index;
}

bool edges_near_segment(const BoundaryIndex& index, const LDATA& segment, std::vector<int>& ids) {
    if (reference_loops) return not_narrowed(ids);
    const double reach = index.contact_reach;
    Extent q = ends_box(&segment);
    // A level query meets an edge at the edge's own parameter, which comes
    // out to within a few roundings, so only the heights need to be near; an
    // upright one likewise only the widths. Another query's crossing can be
    // moved far by rounding when it is nearly parallel to a long edge: the
    // boxes grow by the margin that allows for it, and every edge is a
    // candidate when none does.
    bool level = segment.y1 == segment.y2, upright = segment.x1 == segment.x2;
    double margin = reach;
    if (!level && !upright) {
        double longest = larger(index.longest_edge, larger(q.max_x - q.min_x, q.max_y - q.min_y) * 1.5);
        margin = larger(reach, contact_margin(longest, index.tolerance));
    }
    ids.clear();
    if (!std::isfinite(margin)) {
        for (int i = 0; i < static_cast<int>(index.edges.size()); i++) ids.push_back(i);
        return true;
    }
    q = grown(q, margin);
    auto far = [&](int i) {
        const FiledBox& e = index.edges[i].box;  // grown by reach already
        bool apart_y = e.max_y < q.min_y || q.max_y < e.min_y;
        bool apart_x = e.max_x < q.min_x || q.max_x < e.min_x;
        if (level) return apart_y;
        if (upright) return apart_x;
        return apart_x || apart_y;
    };
    ids_in_bands(index.edge_bands, band_of(index, q.min_y), band_of(index, q.max_y), ids, far);
    return true;
}

bool loops_near_point(const BoundaryIndex& index, double x, double y, std::vector<int>& ids) {
    if (reference_loops) return not_narrowed(ids);
    int b = band_of(index, y);
    ids_in_bands(index.loop_bands, b, b, ids, [&](int i) { return !box_holds(index.loops[i].box, x, y); });
    return true;
}

bool loops_near_level(const BoundaryIndex& index, double y, std::vector<int>& ids) {
    if (reference_loops) return not_narrowed(ids);
    int b = band_of(index, y);
    ids_in_bands(index.loop_bands, b, b, ids, [&](int i) {
        const FiledBox& box = index.loops[i].box;
        return !(box.min_y <= y && y <= box.max_y);
    });
    return true;
}

bool loop_edges_in_band(const BoundaryIndex& index, int id, double y, IdRun& run) {
    run = IdRun{nullptr, nullptr};
    if (reference_loops) return false;
    const IndexedLoop& loop = index.loops[id];
    const int b = band_of(index, y);
    const int* ids = index.edge_bands.ids.data();
    run.begin = std::lower_bound(ids + index.edge_bands.start[b], ids + index.edge_bands.start[b + 1],
                                 loop.first_edge);
    run.end = std::upper_bound(run.begin, ids + index.edge_bands.start[b + 1], loop.last_edge);
    return true;
}

namespace {

// Starts the sweep at the query box q: the edges filed in the bands from
// that of its bottom to that of its top whose box reaches up to its bottom.
// An edge of a band up to that of the top whose box reaches the bottom is
// among them: its bands run from that of its box's bottom, at most the top's
// band, to that of its box's top, at least the bottom's band (band_of never
// falls as the height rises).
void restart_sweep(const BoundaryIndex& index, LevelSweep& sweep, const Extent& q) {
    const int b0 = band_of(index, q.min_y), b1 = band_of(index, q.max_y);
    ids_in_bands(index.edge_bands, b0, b1, sweep.active,
                 [&](int i) { return index.edges[i].box.max_y < q.min_y; });
    sweep.entered = b1;
    sweep.started = true;
}

// Takes in the edges of bands entered + 1 .. last whose bottom lies in that
// band: those filed there and not in the band below, since every edge is
// filed in one unbroken run of bands.
void enter_bands(const BoundaryIndex& index, LevelSweep& sweep, int last) {
    const Bands& bands = index.edge_bands;
    const int* id = bands.ids.data();
    const int first = sweep.entered + 1;
    sweep.fresh.clear();
    for (int b = first; b <= last; b++) {
        int below = b > 0 ? bands.start[b - 1] : 0;
        const int below_end = b > 0 ? bands.start[b] : 0;
        for (int k = bands.start[b], end = bands.start[b + 1]; k < end; k++) {
            while (below < below_end && id[below] < id[k]) below++;
            if (below < below_end && id[below] == id[k]) continue;
            sweep.fresh.push_back(id[k]);
        }
    }
    sweep.entered = last;
    if (sweep.fresh.empty()) return;
    // Each band's edges come ascending; those of several bands are sorted.
    if (last > first) std::sort(sweep.fresh.begin(), sweep.fresh.end());
    std::vector<int>& active = sweep.active;
    if (active.empty() || active.back() < sweep.fresh.front()) {
        active.insert(active.end(), sweep.fresh.begin(), sweep.fresh.end());
        return;
    }
    sweep.merged.resize(active.size() + sweep.fresh.size());
    std::merge(active.begin(), active.end(), sweep.fresh.begin(), sweep.fresh.end(), sweep.merged.begin());
    active.swap(sweep.merged);
}

}  // namespace

// edges_near_segment hands back, for a level segment, the edges filed in the
// bands of its query box whose box meets the box's height. Every edge whose
// box meets that height is filed there (see restart_sweep), so the answer is
// the edges whose box meets the height, ascending. The kept edges hold all
// of them: an edge whose bottom lies in a band up to that of the query's top
// has been taken in, and one left behind had its top below the bottom of an
// earlier query, which the bottoms of later ones do not fall below.
bool edges_near_level(const BoundaryIndex& index, LevelSweep& sweep, const LDATA& segment,
                      std::vector<int>& ids) {
    if (segment.y1 != segment.y2 || !index.edge_heights_ordered) return edges_near_segment(index, segment, ids);
    if (reference_loops) return not_narrowed(ids);
    // The height of the query box of edges_near_segment, which grown makes
    // from the largest magnitude of the segment's box: along x that of the
    // lines' common ends, taken once; along y that of the level's height y
    // (its box's bottom and top, which are y or a zero of the other sign).
    if (!sweep.started || segment.x1 != sweep.x1 || segment.x2 != sweep.x2) {
        const Extent b = ends_box(&segment);
        sweep.size_x = larger(std::fabs(b.min_x), std::fabs(b.max_x));
        sweep.x1 = segment.x1;
        sweep.x2 = segment.x2;
    }
    const double y = segment.y1;
    const double m = index.contact_reach +
                     relative_margin * (1 + larger(sweep.size_x, std::fabs(y)));
    const Extent q{segment.x1, y - m, segment.x2, y + m};  // only the height is asked
    if (!(q.min_y <= q.max_y)) return edges_near_segment(index, segment, ids);  // NaN
    if (!sweep.started || q.min_y < sweep.low) {
        restart_sweep(index, sweep, q);
    } else {
        const int last = band_of(index, q.max_y);
        if (last > sweep.entered) enter_bands(index, sweep, last);
    }
    sweep.low = q.min_y;
    // Edges whose top has fallen below the query leave; those that reach
    // its top are the answer.
    ids.clear();
    std::vector<int>& active = sweep.active;
    size_t kept = 0;
    for (int id : active) {
        const FiledBox& e = index.edges[id].box;
        if (e.max_y < q.min_y) continue;
        active[kept++] = id;
        if (!(q.max_y < e.min_y)) ids.push_back(id);
    }
    active.resize(kept);
    return true;
}

// Why the index's bands are enough. The boundary index files every edge with
// its box grown by edge_margin plus 1e-9 (1 + S), S the box's largest
// coordinate magnitude, rounded outwards to floats; it is filed in every band
// from that of its box's bottom to that of its top, and band_of never falls
// as the height rises, so an edge whose filed box spans y is filed in the
// band of y. An edge whose filed box does not span y has its double box, and
// so its range of heights, farther than edge_margin + 1e-9 (1 + S) from y,
// less the rounding of growing the box: below 1e-15 of S and of the margin,
// which is at most 2000 (0.2 at the scale 100, in proportion up to the
// largest scale, 1e6). winding_pass_reach(loop) lets an edge pass by beyond
// r + 1e-12 (1 + Y), Y at most S, so when r is at most edge_margin every edge
// left out is one that the winding count passes by: it adds nothing and
// stops nothing.
bool counts_near_edges(double reach, double edge_margin) { return !reference_loops && reach <= edge_margin; }

// The winding count of a point over the edges of a loop filed near its height.
#include "stages/regions/near_winding.h"

#include <cmath>
#include <vector>

namespace {

// Loops of fewer edges take the full walk: it costs no more than finding
// their edges in a band that also holds the edges of other loops.
constexpr int least_counted_near = 32;

// Near edges held on the stack; more go to the heap.
constexpr int near_held = 64;

}  // namespace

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
bool counts_near_edges(const LDATA* loop, int edge_count, double edge_margin, double tolerance) {
    return edge_count >= least_counted_near && winding_pass_reach(loop, tolerance) <= edge_margin;
}

// The edges of the loop filed in the band of y whose box spans y, in loop
// order, go to point_in_loop_near. A point whose height is not finite takes
// the full walk: no band holds it.
LoopSide point_in_indexed_loop(const BoundaryIndex& index, int id, double x, double y,
                               const LDATA* const* met, int met_count) {
    const IndexedLoop& loop = index.loops[id];
    IdRun run;
    if (!loop.counted_near || !std::isfinite(y) || !loop_edges_in_band(index, id, y, run))
        return point_in_loop(loop.loop, x, y, index.tolerance, met, met_count);
    const LDATA* held[near_held];
    std::vector<const LDATA*> more;
    int count = 0;
    for (const int* e = run.begin; e != run.end; e++) {
        const IndexedEdge& edge = index.edges[*e];
        if (!(edge.box.min_y <= y && y <= edge.box.max_y)) continue;
        if (count < near_held) {
            held[count] = edge.edge;
        } else {
            if (count == near_held) more.assign(held, held + near_held);
            more.push_back(edge.edge);
        }
        count++;
    }
    const LDATA* const* near = count <= near_held ? held : more.data();
    return point_in_loop_near(loop.loop, near, count, x, y, index.tolerance, met, met_count);
}

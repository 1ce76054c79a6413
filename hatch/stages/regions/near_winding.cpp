// The winding count of a point over the edges of a loop filed near its height.
#include "stages/regions/near_winding.h"

#include <cmath>
#include <vector>

namespace {

// Near edges held on the stack; more go to the heap.
constexpr int near_held = 64;

// A loop of fewer edges has its own edges' boxes looked at, one by one: it
// costs no more than finding its edges in a band that also holds the edges
// of other loops. A band is about as high as an edge, so it holds few; a
// loop of a circle cut by a square (some twenty edges) is already cheaper to
// find there.
constexpr int least_banded = 8;

}  // namespace


// The edges of the loop whose filed box spans y, in loop order, go to
// point_in_loop_near: those of a short loop from the loop's own edges, those
// of a longer one from the band of y. A point whose height is not finite
// takes the full walk: no band holds it.
LoopSide point_in_indexed_loop(const BoundaryIndex& index, int id, double x, double y,
                               const LDATA* const* met, int met_count) {
    const IndexedLoop& loop = index.loops[id];
    if (!loop.counted_near || !std::isfinite(y)) return point_in_loop(loop.loop, x, y, index.tolerance, met, met_count);
    const LDATA* held[near_held];
    std::vector<const LDATA*> more;
    int count = 0;
    auto consider = [&](int e) {
        const IndexedEdge& edge = index.edges[e];
        if (!(edge.box.min_y <= y && y <= edge.box.max_y)) return;
        if (count < near_held) {
            held[count] = edge.edge;
        } else {
            if (count == near_held) more.assign(held, held + near_held);
            more.push_back(edge.edge);
        }
        count++;
    };
    if (loop.last_edge - loop.first_edge + 1 < least_banded) {
        for (int e = loop.first_edge; e <= loop.last_edge; e++) consider(e);
    } else {
        IdRun run;
        if (!loop_edges_in_band(index, id, y, run)) return point_in_loop(loop.loop, x, y, index.tolerance, met, met_count);
        for (const int* e = run.begin; e != run.end; e++) consider(*e);
    }
    const LDATA* const* near = count <= near_held ? held : more.data();
    return point_in_loop_near(loop.loop, near, count, &index.gaps[id], x, y, index.tolerance, met, met_count);
}

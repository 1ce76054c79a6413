// The winding count of a point over the edges of a loop filed near its height.
#include "stages/regions/near_winding.h"

#include <cmath>
#include <vector>

namespace {

// Near edges held on the stack; more go to the heap.
constexpr int near_held = 64;

}  // namespace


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

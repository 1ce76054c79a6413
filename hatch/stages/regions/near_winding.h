// The inside test of a point in one loop of the boundary index, counting the
// winding over the loop's edges filed near the point's height instead of
// over all of them: on a loop of many edges a hatch line's stretch is judged
// by the few that reach its height.
#pragma once

#include "kernel/geometry.h"
#include "stages/regions/boundary_index.h"

// Whether the winding count of a point in the loop of edge_count edges may
// visit only the edges whose box, grown by edge_margin as the boundary index
// grows it, spans the point's height. False for a loop too short to gain by
// it, and for one whose count must see every edge (winding_pass_reach).
bool counts_near_edges(const LDATA* loop, int edge_count, double edge_margin, double tolerance);

// What point_in_loop gives for the point and loop id of the index, which must
// lie as they were filed. The point is never judged on one of the met_count
// edges of met.
LoopSide point_in_indexed_loop(const BoundaryIndex& index, int id, double x, double y,
                               const LDATA* const* met = nullptr, int met_count = 0);

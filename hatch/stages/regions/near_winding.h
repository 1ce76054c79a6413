// The inside test of a point in one loop of the boundary index, counting the
// winding over the loop's edges filed near the point's height instead of
// over all of them: on a loop of many edges a hatch line's stretch is judged
// by the few that reach its height.
#pragma once

#include "kernel/geometry.h"
#include "stages/regions/boundary_index.h"

// What point_in_loop gives for the point and loop id of the index, which must
// lie as they were filed. The point is never judged on one of the met_count
// edges of met.
LoopSide point_in_indexed_loop(const BoundaryIndex& index, int id, double x, double y,
                               const LDATA* const* met = nullptr, int met_count = 0);

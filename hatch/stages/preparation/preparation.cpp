// The preparation of the entities before the region search, in its order.
#include "stages/preparation/preparation.h"

#include "model/settings.h"

void prepare_geometry(Drawing& drawing, const Settings& settings) {
    const double tolerance = settings.tolerance;
    split_arcs_at_arc_ends(drawing.pools, tolerance, drawing.arcs);
    split_arcs_by_segments(drawing.pools, tolerance, drawing.arcs, drawing.lines);
    arcs_to_chords(drawing, tolerance);
    // One segment bounds nothing: it becomes a rectangle towards the
    // indicated point, found by the indicated-point search. Without an
    // indicated point there is no side to build on; the segment stays as it
    // is. The band mode works on open chains and needs no rectangle. (An
    // indicated point has already made intake choose the search around the
    // points.)
    if (single_segment(drawing.lines) && !settings.offset_mode && drawing.points)
        make_single_line_rectangle(drawing, tolerance);
    merge_overlaps(drawing.pools, tolerance, drawing.lines);
}

// The preparation of the entities before the region search, in its order.
#include "geometry/preparation.h"

#include "settings/settings.h"

void prepare_geometry() {
    split_arcs_at_arc_ends(arc_list);
    split_arcs_by_segments(arc_list, line_list);
    arcs_to_chords();
    // One segment bounds nothing: it becomes a rectangle towards the
    // indicated point, found by the indicated-point search. Without an
    // indicated point there is no side to build on; the segment stays as it
    // is. The band mode works on open chains and needs no rectangle. (An
    // indicated point has already made intake choose the search around the
    // points.)
    if (single_segment() && !settings.offset_mode && point_list) make_single_line_rectangle();
    merge_overlaps(line_list);
}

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
    // is and the search mode stays what intake made it. The band mode works
    // on open chains and needs no rectangle.
    if (single_segment() && settings.offset_mode == 0 && point_list) {
        settings.region_mode = 1;
        make_single_line_rectangle();
    }
    merge_overlaps(line_list);
}

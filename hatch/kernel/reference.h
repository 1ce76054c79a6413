// The one switch that keeps the straightforward loops of the indexed stages
// as the reference.
//
// The switch. A test build of the core library (hatch_reference) defines
// HATCH_REFERENCE_LOOPS; there, every indexed stage runs its plain loop
// instead. Only the indexes read `reference_loops`; a stage never does:
//   - a stage with a form of its own for the index runs it through
//     with_shortcut, once, at its top: split_arcs_at_arc_ends,
//     split_arcs_by_segments (stages/preparation/arc_split.cpp), merge_overlaps
//     (stages/preparation/merge.cpp), check_breaks (stages/regions/breaks.cpp),
//     mark_region_edges, search_islands and the inside test of drop_enclosed
//     (stages/regions/search.cpp), the winding count of point_in_loop
//     (kernel/primitives.cpp), the box test of segment_touches_box (its
//     early answers, kernel/primitives.cpp), and the sort of a crossing table
//     (sort_crossings, stages/regions/region_set.cpp);
//   - a grid query (grid_query, grid_query_unordered, grid_query_above)
//     narrows nothing, so its caller walks its whole list (the regions
//     found by points, stages/regions/search.cpp);
//   - the region search's working list has no index, so every scan of it
//     walks the list (stages/regions/working_index.h);
//   - the boundary index narrows nothing, so the hatch lines and inside
//     tests walk the whole region set (stages/regions/boundary_index.h), and the
//     inside test of each loop walks all its edges (stages/regions/near_winding.h).
// A stage that gains an index adds its name here.
#pragma once

#ifdef HATCH_REFERENCE_LOOPS
constexpr bool reference_loops = true;
#else
constexpr bool reference_loops = false;
#endif

// What the stage's fast form (its index, or a test that decides most
// cases at once) gives, or in the reference build what its plain form
// gives; the differential test compares the two.
template <typename Fast, typename Plain>
inline auto with_shortcut(Fast fast, Plain plain) -> decltype(plain()) {
    if (reference_loops) return plain();
    return fast();
}

// An index of the region set for hatch generation: every outer loop, island
// and text box, and every edge of them, filed in horizontal bands of the
// current frame, so that a crossing query or an inside test looks only at the
// loops and edges near it instead of at all of them.
//
// The index only filters. A loop or edge that it leaves out could not have
// given an answer other than "no contact" or "not inside", and what it hands
// back is visited in the order the region set itself is walked (regions in
// list order, each outer loop then its islands, then the text boxes; edges in
// loop order), so every result is the one the plain walk gives.
//
// Boxes are taken from the coordinates when the index is built: moving the
// loops (to_hatch_frame, from_hatch_frame) makes it stale, and it must be
// built again.
#pragma once

#include <vector>

#include "kernel/extent.h"
#include "kernel/geometry.h"
#include "model/store.h"

// What a loop of the region set is.
enum class LoopRole { outer, island, text_box };

// A box as the index files it: in floats, each side rounded outwards, so that
// it holds the box of doubles it was made from and lets through at least what
// that box would, in half the memory (the tables are made afresh for every
// frame, and their first writes cost a page fault each).
using FiledBox = BoxOf<float>;

struct IndexedLoop {
    const LDATA* loop;
    LoopRole role;
    int first_edge, last_edge;  // ids of its first and last edge in BoundaryIndex::edges
    FiledBox box;               // the loop's edge ends, grown by the point margin
    // Whether the winding count of a point may visit only the loop's edges
    // filed near the point's height (regions/near_winding.h).
    bool counted_near;
    // Whether an edge's end and the next edge's start differ anywhere in
    // the loop: only then may a crossing query find a loose joint.
    bool gapped;
};

struct IndexedEdge {
    const LDATA* edge;
    int loop;      // index into BoundaryIndex::loops
    FiledBox box;  // the edge's ends and the next edge's start, grown by the contact margin
};

// Items filed by band: the items of band b are ids[start[b] .. start[b + 1]),
// ascending.
struct Bands {
    std::vector<int> start;
    std::vector<int> ids;
};

struct BoundaryIndex {
    const GRP* regions;              // the region set filed: regions with their islands,
    const IRP* text_boxes;           // and the text boxes
    std::vector<IndexedLoop> loops;  // in the order the region set is walked
    std::vector<IndexedEdge> edges;  // loop by loop, each loop's edges in list order
    double longest_edge;             // length of the longest edge
    double contact_reach;            // how far beyond its ends a query can meet an edge
    double tolerance;                // the coincidence tolerance it was made for
    double low_y;                    // bottom of band 0
    double band_height;              // height of each band; bands cover every box
    int band_count;
    Bands loop_bands;
    Bands edge_bands;
    // Per loop, the segments across its gaps, which the winding count of a
    // point takes with the loop's edges near the point (none for a loop that
    // closes exactly, or one whose count visits every edge).
    std::vector<LoopGaps> gaps;
    // Whether every edge box has its bottom at or below its top (no NaN):
    // then an edge lies in every band from that of its bottom to that of its
    // top, which the sweep of level lines relies on.
    bool edge_heights_ordered;
    // Edge ids that a crossing query collects, kept so that the query of
    // each hatch line needs no allocation of its own.
    mutable std::vector<int> near_edges;
    // The last points of a query's line on the ellipse of a chord it
    // crosses, kept for the next chord of that ellipse (and the turns of the
    // arcs' tilt, kept for every arc of that tilt).
    mutable EllipseMeeting last_ellipse;
};

// Files the loops of the regions and the text boxes as they lie now.
// `tolerance` is the coincidence tolerance of the run, which widens the band
// in which a point counts as lying on a loop. Allocates; cannot fail other
// than by running out of memory.
BoundaryIndex index_boundaries(const GRP* regions, const IRP* text_boxes, double tolerance);

// How many loops (non-null) and edges a region set holds.
struct LoopCounts {
    size_t loops, edges;
};

// The same for a caller that has counted the loops and edges while walking
// them already: the tables are made to size without a walk of their own.
BoundaryIndex index_boundaries(const GRP* regions, const IRP* text_boxes, double tolerance,
                               LoopCounts counts);

// The edge before edge id in its closed loop (the last for the first), and
// the edge after it (the first for the last). Inline: every contact of a
// hatch line asks for both.
inline const LDATA* edge_before(const BoundaryIndex& index, int id) {
    const IndexedLoop& loop = index.loops[index.edges[id].loop];
    return index.edges[id == loop.first_edge ? loop.last_edge : id - 1].edge;
}
inline const LDATA* edge_after(const BoundaryIndex& index, int id) {
    const LDATA* e = index.edges[id].edge;
    return e->next ? e->next : index.loops[index.edges[id].loop].loop;
}

// The queries below answer false, with no ids, in the reference build (see
// kernel/pair_index.h): then every loop or edge is a candidate.

// The ids of the edges whose box meets the segment's box, ascending.
bool edges_near_segment(const BoundaryIndex& index, const LDATA& segment, std::vector<int>& ids);

// The near edges of the level lines of one sweep, which ask in order of
// height: the edges that have come into reach are kept from line to line
// and leave once the lines have passed above them, instead of every line
// reading its band again. Made afresh for each sweep.
struct LevelSweep {
    bool started = false;
    double x1 = 0, x2 = 0;    // the ends along x of the last line,
    double size_x = 0;        // and the larger of their magnitudes
    double low = 0;           // bottom of the last line's query box
    int entered = -1;         // the highest band whose edges have been taken in
    std::vector<int> active;  // ids ascending: at least every edge of a band up to
                              // entered whose box reaches up to low
    std::vector<int> fresh, merged;  // room for taking in a band's edges
};

// What edges_near_segment gives for the segment, found through the sweep.
// Lines that ask in order of height are answered from the edges kept; a
// segment that is not level, a line below the one before it, or an index
// with an edge box that has no height order is answered as
// edges_near_segment answers it.
bool edges_near_level(const BoundaryIndex& index, LevelSweep& sweep, const LDATA& segment,
                      std::vector<int>& ids);

// The ids of the loops whose box holds the point, ascending.
bool loops_near_point(const BoundaryIndex& index, double x, double y, std::vector<int>& ids);

// The ids of the loops whose box spans the height y, ascending: among them
// are all that loops_near_point gives for any point at that height.
bool loops_near_level(const BoundaryIndex& index, double y, std::vector<int>& ids);

// The ids filed in the band of the height y that belong to the edges of loop
// id, as a run of BoundaryIndex::edge_bands.ids: ascending, so in loop order,
// and among them every edge of the loop whose box spans y.
struct IdRun {
    const int* begin;
    const int* end;
};
bool loop_edges_in_band(const BoundaryIndex& index, int id, double y, IdRun& run);

// Whether the winding count of a point in a loop of the given
// winding_pass_reach may visit only the edges whose box, grown by
// edge_margin as the boundary index grows it, spans the point's height.
// False for a loop whose count must see every edge (an infinite reach), and
// in the reference build.
bool counts_near_edges(double reach, double edge_margin);

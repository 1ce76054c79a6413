// The hatch area that every hatch kind works in: the region set moved into
// the hatch frame, its extent and band index there, the inside test, and the
// clipping of lines and short segments against it.
//
// Clipping works on crossings and mid-points: a segment is cut at every
// crossing with a region outline, island or text box, and each stretch
// between consecutive crossings is written exactly when its mid-point lies in
// the hatch area. The line hatch and the patterns write through
// sweep_hatch_lines and clip_and_write_segment; figures test points and arc
// mid-points with inside_hatch_area.
#pragma once

#include <vector>

#include "stages/output/writer.h"
#include "stages/regions/boundary_index.h"
#include "stages/regions/regions.h"
#include "model/settings.h"
#include "model/store.h"

// The loops near the height of a level segment as its stretches are judged
// from left to right: ordered by the left side of their box, those whose box
// begins at or left of the last judging point are taken in, and of them
// those whose box ends left of it are let go, which leaves the ones whose
// box holds it.
struct LevelWalk {
    std::vector<int> ordered_from;  // the level loops the order was made for
    std::vector<int> ordered;       // they, ordered by the left side of their box
    bool usable = false;            // false when a box side is NaN: no order
    bool started = false;           // whether a point has been judged since the start
    double x = 0;                   // the last judging point's x
    size_t entered = 0;             // loops of ordered taken in
    std::vector<int> beside;        // loops taken in and not let go
};

// The region set to hatch as it lies in the current frame. The loops and
// arcs are the shared records themselves: moving the frame moves them.
struct HatchArea {
    HatchFrame frame;
    // How the regions were found, which decides what the area holds besides
    // them: in all regions mode a text outside every region is hatched too.
    RegionMode region_mode;
    GRP* regions;       // found regions with their islands
    IRP* text_boxes;    // text boxes, one loop per text, kept free
    CDATA* arcs;        // the drawing's arcs, which move with the loops
    RecordPools* pools;  // where the working pieces of figure arcs are made
    double tolerance;    // the coincidence tolerance of the drawing
    // Extent of every loop's edge ends in the current frame.
    Extent extent;
    // The loops and edges filed as they lie in the current frame.
    BoundaryIndex index;
    // Loop ids that the inside test collects; kept so that the test of each
    // point needs no allocation of its own.
    mutable std::vector<int> near_loops;
    // Loop ids near the height of the level segment being clipped.
    mutable std::vector<int> level_loops;
    // The walk along them of the segment's judging points.
    mutable LevelWalk level_walk;
};

// The area of the region set with its frame at (x0, y0). The loops still lie
// in the drawing: the extent stays empty and the index holds nothing until a
// frame is entered.
HatchArea make_hatch_area(RecordPools& pools, double tolerance, GRP* regions, IRP* text_boxes, CDATA* arcs, double x0,
                          double y0, RegionMode region_mode);

// Moves every loop edge and arc from the drawing into the frame turned by
// angle about its origin (hatch lines become horizontal), and files the loops
// again: extent and index.
void to_hatch_frame(HatchArea& area, double angle);

// The inverse of to_hatch_frame with the frame's angle. Extent and index are
// stale until the frame is entered again.
void from_hatch_frame(HatchArea& area);

// The extents that to_hatch_frame would find for the frames of the given
// angles entered one after the other, each after leaving the one before
// again (as the line families do), worked out on a copy of the loop edges:
// the loops themselves do not move. Each frame move rounds the edges a
// little, so the copy goes through the same moves for the extents to be the
// very ones that the generators will see.
std::vector<Extent> frame_extents(const HatchArea& area, const double* angles, int count);

// True when there is no boundary to hatch: the extent of the regions is
// still inside out. Every placement and pattern then writes nothing.
bool extent_is_empty(const Extent& extent);

// Ends the run with a message when a loop that steps from below low past
// high would not end in reasonable time: a step that is not a positive
// finite number, one that takes more than a million steps across, or one
// lost in the rounding of coordinates of that size.
void require_usable_step(double step, double low, double high);

// The lowest line of a sweep: starts on a multiple of pitch_x at or left of
// the extent and reaches one pitch beyond it on the right; lies on a multiple
// of twice pitch_y at or below the extent.
LDATA first_hatch_line(const Extent& extent, double pitch_x, double pitch_y);

// Clips and writes every line of one sweep, from the given line upwards by
// pitch while below the top of the extent. Lines that meet a boundary
// alternate between output triples 0 and 1, starting with 0. The line ends
// at the last position tried.
void sweep_hatch_lines(ResultWriter& w, const HatchArea& area, LDATA& line, double pitch);

// Writes the inside stretches of a segment with the given crossings, each as
// its own line record.
void write_inside_pieces(ResultWriter& w, const HatchArea& area, const CrossingTable& crossings,
                         const LDATA& segment);

// True when the point is strictly inside a region and outside every island
// and text box, or (in all regions mode) inside a text box that lies outside
// every region. The point is never judged on one of the met_count edges of
// met: they only add their angle (see point_in_loop).
bool inside_hatch_area(const HatchArea& area, double x, double y,
                       const LDATA* const* met = nullptr, int met_count = 0);

// Where the inside test puts a judging point: in the hatch area, outside
// it, or outside it only because the point lies on the boundary (in the
// band of an edge) of a region or text box that holds it no other way. A
// stretch between two crossings, or a part of an arc cut at every boundary,
// crosses no edge, so a point of it on such a boundary says nothing of it:
// a corner that it passes by without crossing, or a side it runs close to,
// lies there.
enum class AreaSide { inside, outside, on_boundary };
AreaSide side_in_hatch_area(const HatchArea& area, double x, double y, const LDATA* const* met = nullptr,
                            int met_count = 0);

// The side of a stretch or arc part whose judging point got `side`: where
// that point lies on the boundary, the side at its quarter point
// (quarter_side(0.25)), or where that lies on it too, at the other
// (quarter_side(0.75)). One whose ends coincide is a point of the boundary
// and stays on it.
template <typename QuarterSide>
AreaSide side_beside_boundary(AreaSide side, bool ends_coincide, QuarterSide quarter_side) {
    if (side != AreaSide::on_boundary || ends_coincide) return side;
    side = quarter_side(0.25);
    return side == AreaSide::on_boundary ? quarter_side(0.75) : side;
}

// Writes the inside parts of one pattern or figure segment.
void clip_and_write_segment(ResultWriter& w, const HatchArea& area, const LDATA& segment);

// False when the segment lies wholly beyond one side of the extent.
bool overlaps_extent(const Extent& extent, const LDATA& segment);

// Hatch generation: the hatch frame that every hatch kind works in, the
// extent of the regions in it, the inside test of the hatch area, the
// clipping of lines and short segments against it, the line hatch and the
// dispatch to the generator of the chosen hatch kind.
//
// Clipping works on crossings and mid-points: a segment is cut at every
// crossing with a region outline, island or text box, and each stretch
// between consecutive crossings is written exactly when its mid-point lies in
// the hatch area. Pattern and figure generators write through
// sweep_hatch_lines and clip_and_write_segment and test points and arc
// mid-points with inside_hatch_area.
#pragma once

#include "run/textfile.h"
#include "settings/settings.h"
#include "store/store.h"

// Extent of every outer loop, island and text box edge end in the current
// frame; recomputed by compute_hatch_extent.
extern Extent hatch_extent;

// The whole hatch output: region outlines (/j), then the generator of the
// chosen hatch kind. Sets the frame origin to the base point and keeps in
// the frame how the regions were found.
void generate_hatch(TextFile* out, RegionMode regions);

// Moves every boundary edge, text box edge and arc of arc_list into the frame
// turned by angle about the base point (hatch lines become horizontal).
void to_hatch_frame(double angle);

// The inverse of to_hatch_frame with the same angle.
void from_hatch_frame(double angle);

// Recomputes hatch_extent from the edge ends of all loops.
void compute_hatch_extent();

// The lowest line of a sweep: starts on a multiple of pitch_x at or left of
// the extent and reaches one pitch beyond it on the right; lies on a multiple
// of twice pitch_y at or below the extent.
LDATA first_hatch_line(double pitch_x, double pitch_y);

// Clips and writes every line of one sweep, from the given line upwards by
// pitch while below the top of the extent. Lines that meet a boundary
// alternate between output triples 0 and 1, starting with 0. The line ends
// at the last position tried.
void sweep_hatch_lines(TextFile* out, LDATA& line, double pitch);

// Writes the inside stretches of a segment whose crossings are the first
// count entries of the crossing table, each as its own line record.
void write_inside_pieces(TextFile* out, int count, const LDATA& segment);

// 1 when the point is strictly inside a region and outside every island and
// text box, or (when the frame's regions are all regions) inside a text box
// that lies outside every region; else 0. The point is never judged on one
// of the met_count edges of met: they only add their angle (see
// point_in_loop).
int inside_hatch_area(double x, double y, const LDATA* const* met = nullptr, int met_count = 0);

// Writes the inside parts of one pattern or figure segment.
void clip_and_write_segment(TextFile* out, const LDATA& segment);

// 0 when the segment lies wholly beyond one side of the extent, else 1.
int overlaps_extent(const LDATA& segment);

// The /s1, /s2, /s3 generator: one family of single, double or triple lines
// per hatch angle.
void line_hatch(TextFile* out);

// Adds the direction of the reference line to all four hatch angles and
// turns each result by half a turn into -pi/2 .. pi/2 where needed.
void apply_reference_angle(double reference);

// Preparation of the entities before the region search: arcs cut at every
// contact with another entity, arcs turned into chains of chords, the
// rectangle built on a single selected segment, and the merging of duplicate
// and overlapping segments.
//
// Every operation works in place on the drawing's lists (its lines, arcs
// and points) and reports nothing; allocation failures end the run
// inside the creation operations.
#pragma once

#include "model/settings.h"
#include "model/store.h"
#include "kernel/geometry.h"

// Runs the whole preparation on the entity store, in this order: arcs cut at
// the ends of other arcs, arcs cut by the lines, chords of every arc added to
// the line list, the rectangle on a single segment with an indicated point,
// and the merge of overlapping segments.
void prepare_geometry(Drawing& drawing, const Settings& settings);

// --- arcs cut at contacts ---

// Which of the two crossings of a segment's line with an arc's ellipse are
// cuts: what intersect_segment_arc finds and where split_arc cuts.
enum class ArcCut {
    none,
    first,   // at theta1
    second,  // at theta2
    both,
};

// Where the segment meets the arc's ellipse. theta1 and theta2 are the
// parameter angles in [0, 2 pi) of the two crossings of the segment's line,
// ordered by their counter-clockwise distance from the arc's start. The code
// says which of them lie on the segment and on the ellipse and are not an
// end of the arc (within 0.01 degree); whether the arc's span holds them is
// not checked here.
ArcCut intersect_segment_arc(double& theta1, double& theta2, const LDATA* segment, const CDATA* arc);

// intersect_segment_arc with the turns of an arc's tilt kept in turns for
// the many segments tried against arcs of that tilt.
ArcCut intersect_segment_arc(double& theta1, double& theta2, const LDATA* segment, const CDATA* arc,
                             ArcTurns& turns);

// The remainder of x by a full turn, std::fmod(x, 2 pi) to the last bit.
double turn_remainder(double x);

// Cuts the arc at theta1 (first), theta2 (second) or both, each only where
// the arc holds the angle. The earlier parts become new arcs pushed on
// pieces; the arc itself keeps its end and starts at the last cut.
void split_arc(RecordPools& pools, CDATA*& pieces, ArcCut cut, CDATA* arc, double theta1, double theta2);

// Cuts every arc of the list where an end of another arc of the list lies on
// it. Arcs cut off are appended to the list and take part in the same pass.
void split_arcs_at_arc_ends(RecordPools& pools, double tolerance, CDATA*& arcs);

// Cuts every arc of the list wherever a segment of the segment list crosses
// or touches it. Arcs cut off are appended to the list and take part in the
// same pass; the segment list is only read.
void split_arcs_by_segments(RecordPools& pools, double tolerance, CDATA*& arcs, const LDATA* segments);

// --- chords ---

// Adds the chords of every arc of the drawing to its lines, at most 15 degrees
// each, counter-clockwise along each arc; the arc list stays as it is.
void arcs_to_chords(Drawing& drawing, double tolerance);

// Adds the chord of the arc from parameter angle a to b to the lines. A chord
// too short to be stored lengthens the arc's previous chord when that one is
// at the head of the list, and is dropped otherwise. Returns whether the
// arc's chain of chords now ends at b (false: it was dropped).
bool add_chord(Drawing& drawing, double tolerance, CDATA* arc, double a, double b);

// --- the single-segment rectangle ---

// Whether the list holds exactly one segment.
bool single_segment(const LDATA* lines);

// Reverses the segment in place when the first indicated point lies strictly
// on its right; returns the segment. Needs an indicated point.
LDATA* orient_to_point(LDATA* segment, const MDATA* point);

// Builds a rectangle on the only segment of the drawing towards the first
// indicated point, as wide as the point's distance from the segment, and
// moves that point to the rectangle's centre. Needs an indicated point.
void make_single_line_rectangle(Drawing& drawing, double tolerance);

// --- merge of overlapping segments ---

// Removes every segment that repeats another and fuses every pair of
// parallel segments that overlap or touch end to end on one line.
void merge_overlaps(RecordPools& pools, double tolerance, LDATA*& list);

// When A and B lie on one line and overlap or touch, the end points of the
// segment spanning both (p1 and p2, as x, y) and true; else false. Turns each
// of A and B to point rightwards or upwards, even when it returns false. A segment
// whose direction components are both within the slope snap (0.1 at the
// scale 100) of zero has no slope and
// is never merged.
bool merge_collinear(LDATA* a, LDATA* b, double p1[2], double p2[2], double tolerance);

// atan(dy / dx), or plus or minus pi/2 for dx exactly 0; 0 for no direction.
double slope_angle(double dy, double dx);

// Sets value to 0 when its magnitude is at most bound.
void snap_to_zero(double bound, double& value);

// Whether the closed coordinate ranges of A and B meet: the x ranges for an
// angle of at most 45 degrees either way, else the y ranges.
bool ranges_overlap(const LDATA* a, const LDATA* b, double angle);

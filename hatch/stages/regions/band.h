// Break check and offset band: the free segment ends of a selection that
// should be closed, and the band of a given width beside an open chain of
// segments, built so that the automatic region search finds it as a region.
#pragma once

#include "model/store.h"

// --- break check ---

// Pushes a break point (flags 0) at the front of the list; returns it.
PDATA* add_break_point(RecordPools& pools, PDATA*& head, double x, double y);

// Pushes on breaks every segment end of the list that touches no other
// segment of it: start before end for each segment, in list order, each
// pushed at the front.
void check_breaks(RecordPools& pools, double tolerance, const LDATA* list, PDATA*& breaks);

// --- offset band ---

// Side of the chain that the band lies on, as seen along the chain.
enum BandSide { band_left = 1, band_right = 2 };

// Which ends of a segment: those joined to another segment, or those
// lengthened.
enum class Ends { none, start, end, both };

// The ends of s that meet an end of another segment of the list.
Ends end_state(const LDATA* list, const LDATA* s, double tolerance);

// band_left when (px, py) lies strictly on the left of s, else band_right.
BandSide side_of(const LDATA* s, double px, double py);

// The chain segment whose midpoint is nearest to (px, py), nearer than
// beyond_drawing, among those whose sight line from the point meets no other chain
// segment; null when there is none.
const LDATA* nearest_visible_edge(const LDATA* chain, double px, double py, double tolerance);

// A copy of s moved by the band width (distance) to the given side.
LDATA offset_segment(const LDATA* s, BandSide side, double distance);

// Lengthens s by the band width at the given ends.
void lengthen_segment(Ends ends, LDATA* s, double width);

// The crossing of two lines in normal form a x + b y + c = 0 into (x, y);
// false, and (x, y) untouched, when they are (nearly) parallel.
bool intersect_lines(double a1, double b1, double c1, double a2, double b2, double c2, double& x,
                     double& y);

// Cuts every offset where it meets a chain segment, keeping the part on the
// band's side of that segment.
void trim_offsets(const LDATA* chain, LDATA* offsets, BandSide side, double tolerance);

// Pushes the two end caps at the front of the offsets (in chain order): the
// cap at the chain's first point, then in front of it the cap at its last.
void add_band_caps(RecordPools& pools, double tolerance, LDATA*& offsets, const LDATA* chain);

// Replaces the drawing's lines by one consistently oriented chain, from a free end on,
// of the segments joined end to end to the first segment with a free end;
// the other segments are freed. Returns the side of the chain that the first
// indicated point lies on, where the band is built. Ends the run when there
// is no such point, no free end, or no chain segment the point can see.
BandSide chain_lines(Drawing& drawing, double tolerance);

// Appends the two caps and the mitred offsets of the chain to the list, so
// that chain, caps and offsets close the band of the given width on the
// given side.
void build_band(RecordPools& pools, double tolerance, LDATA*& list, BandSide side, double distance);

// Geometric primitives shared by every stage: comparisons within the
// coincidence tolerance, distances and angles, the current transform, contact
// classification of two segments, containment tests, arc angles and the list
// operations on the entity store's lists.
#pragma once

#include "store/store.h"

// Fixed bounds of the primitives (drawing units or pure numbers).
constexpr double axis_shortcut = 0.001;    // distance: a difference below this is ignored
constexpr double parallel_bound = 0.001;   // contact classification: |den| below this is parallel
constexpr double end_contact = 0.1;        // contact classification: distance of a crossing from an end
constexpr double on_segment_margin = 0.1;  // point_on_segment: growth of the segment's box
                                           // (at the scale 100, taken with the scale)
constexpr double loop_angle_band = 0.1;    // point_in_loop: band around pi and 2 pi
constexpr double beyond_drawing = 100000.0;  // a distance beyond any drawing

// The tolerance at a header layer-group scale of 100 (drawing units).
constexpr double tolerance_at_scale_100 = 0.5;

// A bound in drawing units stated for a header layer-group scale of 100,
// taken in proportion to the current tolerance: it follows the header
// layer-group scale as the tolerance does, and is the stated value itself at
// scale 100 (and while the input is read).
double scaled_bound(double at_scale_100);

// --- comparisons and measures ---
int nearly_equal(double a, double b);                          // |a - b| < tolerance
int points_equal(double xa, double xb, double ya, double yb);  // both within tolerance (inclusive)
int within(double a, double b, double bound);                  // |a - b| < bound
double distance(double x1, double y1, double x2, double y2);
double ldata_length(const LDATA* s);
double direction_angle(double dx, double dy);  // atan2 in [0, 2 pi)
void segment_direction(const LDATA* s, double& ux, double& uy);
void line_equation(const LDATA* s, double& a, double& b, double& c);
double distance_from_nearer_end(double length, double t);
int angles_equal(double a, double b, double bound);
int segments_coincide(const LDATA* a, const LDATA* b);

// --- the current transform (row-vector convention, overwritten by each set) ---
void set_translation(double dx, double dy);
void set_rotation(double angle);
void transform_point(double& x, double& y);
void segment_to_local(LDATA* s, const CDATA* arc);
void segment_to_world(LDATA* s, const CDATA* arc);
void ellipse_map_segment(const CDATA* arc, LDATA* s);
void reverse_segment(LDATA* s);

// --- contacts and containment ---
// The crossing point written by the contact classifications whenever the two
// segments are not parallel. Read it right after the call.
extern double crossing_x, crossing_y;

int classify_crossing(const LDATA* a, const LDATA* b);  // 0, 2, 3 or 4
int classify_junction(const LDATA* a, const LDATA* b);  // 0 to 9
int point_on_segment(const LDATA* s, double x, double y);
// 1 inside, 0 on, -1 outside. The point is never judged on one of the
// met_count segments of met (the edges that a hatch line crosses at the ends
// of the stretch judged): they only add their winding angle.
int point_in_loop(const LDATA* loop, double x, double y, const LDATA* const* met = nullptr,
                  int met_count = 0);
int point_in_any_loop(const GRP* regions, double x, double y);
int arc_contains_angle(const CDATA* arc, double t);
int segment_touches_box(const LDATA* s, double min_x, double min_y, double max_x, double max_y);
void normalize_arc_angles(double& start, double& end);
CDATA* make_arc_piece(CDATA*& list, const CDATA* source, double from, double to);

// --- lists ---
LDATA make_segment(double x1, double y1, double x2, double y2);  // id 0, no arc, unlinked
void copy_segment(const LDATA* source, LDATA* destination);
void copy_segment_list(const LDATA* source, LDATA*& destination);
LDATA* insert_copy(LDATA*& head, const LDATA* segment);
LDATA* unlink_segment(LDATA*& head, LDATA* node);
work_cell* unlink_cell(work_cell*& head, work_cell* cell);
void append_segments(LDATA*& head, LDATA* list);
void append_arcs(CDATA*& head, CDATA* list);
void free_segment_list(LDATA*& head);
void free_point_list(PDATA*& head);
void free_cell_list(work_cell*& head);
void grow_extent(const LDATA* list, Extent& extent);
void sort_values(double* values, int count);

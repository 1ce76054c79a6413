// Fixed bounds of hatch: every size, distance, count and capacity the
// program holds to, each with its unit and what it bounds. Tolerances that
// follow the drawing (the coincidence tolerance) are settings, not bounds.
//
// A distance that decides whether two things touch, meet or lie on each
// other is stated here for the header layer-group scale 100 and taken in
// proportion to the coincidence tolerance (scaled_bound in geometry.h), so
// that a drawing gives the same result at every scale; a bound on a product
// of two lengths goes with the square of that proportion.
#pragma once

#include <cstddef>

// --- numbers read from text (exchange file, options, command file, hatchlog.txt) ---

// The largest magnitude of a number that is read (drawing units, degrees or
// a plain count). No drawing comes near it, and the squares and cross
// products of such values that the geometry forms stay far inside the range
// of a double, where a larger value (1e300) would turn them infinite.
constexpr double largest_number = 1e50;

// The range of a usable layer-group scale (a pure number): a drawing at
// 1:1000000 or at 1000000:1 is none that the host makes, and the ratio of two
// scales in it keeps converted coordinates within reach of a double.
constexpr double smallest_scale = 1e-6;
constexpr double largest_scale = 1e6;

// --- distances (drawing units) ---

// A distance beyond any drawing: the start of an extent that grows from
// inside out (as it stands), the length of the tracer's ray and of a probe
// and the farthest that an indicated point may lie from the chain of a band
// (these three at the scale 100, taken with the scale).
constexpr double beyond_drawing = 100000.0;
// Drawing units: a selection whose segments reach farther than this keeps
// the fixed end of the rays of the search by points (beyond_drawing), clear
// of overflow in their crossings.
constexpr double far_reach = 1e12;

// The coincidence tolerance at the scale 100 (0.005 times the header layer
// group's scale in general), and while the options are read; a size that a
// hatch kind does not use is refused within it of zero at any scale.
constexpr double initial_tolerance = 0.5;

// At the scale 100, taken with the scale:
constexpr double axis_shortcut = 0.001;    // a difference of coordinates below this is ignored
constexpr double end_contact = 0.1;        // contact classification: distance of a crossing from an end
constexpr double on_segment_margin = 0.1;  // point_on_segment: growth of the segment's box
constexpr double arc_end_length = 0.1;     // arc length within which a contact counts as an arc's end

// --- pure numbers ---

// A determinant of two directions below this makes them parallel: in the
// contact classification of two segments (a product of two lengths: at the
// scale 100, taken with the square of the scale) and for the mitre of two
// band offsets (of unit normals: a pure number), which then overlap instead.
constexpr double parallel_bound = 0.001;

constexpr double loop_angle_band = 0.1;  // point_in_loop: band around pi and 2 pi (radians)
// Merge: direction components this small count as 0 (drawing units at the
// header layer-group scale 100; taken with the scale like the tolerance). A
// fixed 0.1 would flatten the last 15-degree chord of an arc of radius below
// about 0.4 units into the horizontal or vertical line it meets at a
// tangent, and the two would merge.
constexpr double slope_snap = 0.1;

// --- stepping loops of hatch generation ---

// Steps across the extent on one axis that a sweep or placement grid may
// take, and figures that a scatter may place: beyond it the loop would run
// for ages and write gigabytes.
constexpr double max_steps_across = 1e6;
// A step below this fraction of the largest coordinate it is added to is
// lost in the rounding of the sum.
constexpr double least_step_fraction = 1e-9;

// --- tables ---

constexpr int layer_group_count = 16;  // layer groups 0 to f
constexpr int text_type_count = 11;    // text types 0 to 10

// Candidates that one trace may take: at least trace_steps_floor, and
// trace_steps_per_segment for each segment of the working list, so that a
// loop through every segment is traced whole. Reaching the bound ends the
// run with its message: the search would take too long to be worth waiting
// for. A crossing table and a traced path have no fixed size.
constexpr long long trace_steps_floor = 4000;
constexpr long long trace_steps_per_segment = 4;

// --- text lines and names (bytes, terminator included) ---

// One line of a text file read at a time: 249 bytes and the terminator
// (exchange file, command file, hatchlog.txt).
constexpr int record_buffer_size = 250;

constexpr int command_word_limit = 20;     // words taken from the command file's line
constexpr int remembered_line_limit = 11;  // lines taken from hatchlog.txt
constexpr std::size_t pass_text_limit = 200;  // words of a pass quoted in a message, so that the
                                              // record stays one line of the exchange file

constexpr int figure_name_field = 80;        // /f: 75 bytes of name, then ".jwk" appended
constexpr int figure_name_limit = 75;
constexpr int second_input_name_field = 256; // /m: at most 255 bytes
constexpr int command_file_name_field = 80;  // command file: at most 79 bytes

// pi as the nearest double, the value 4 atan(1) gives.
constexpr double pi = 3.14159265358979323846;

// Angle conversions between degrees and radians, written once so that every
// stage rounds them alike.
inline double degrees_to_radians(double degrees) { return degrees * pi / 180; }
inline double radians_to_degrees(double radians) { return radians * 180 / pi; }

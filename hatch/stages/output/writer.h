// Exchange-file writer: the records of the result, written through a writer
// record that caches the attribute values last written, with hatch geometry
// brought back from the frame it was generated in, and the closing attribute
// group.
//
// Every operation writes to the output file of the writer record (the
// exchange file the driver opened for writing); none opens or closes it, and
// write errors are not detected.
#pragma once

#include <vector>

#include "kernel/geometry.h"
#include "base/textfile.h"
#include "model/settings.h"
#include "model/store.h"

// Layer, line type, colour and pen of an entity of the result.
struct EntityAttributes {
    int layer;
    int line_type;
    int colour;
    int pen;
};

// The output file and what has been written to it.
struct ResultWriter {
    TextFile* out;
    const Settings* settings;   // the run's choices: output attributes, /z, /j, /e
    const IntakeState* intake;  // the input's attributes and layer-group scales
    // The attribute values last written; -1 means nothing written since the
    // last reset.
    EntityAttributes written;
    // Attribute registers of the figure entity about to be written; they keep
    // their values from one entity to the next.
    EntityAttributes figure;
    // The rotation of the last frame written through, kept so that it is not
    // made again for every point (turn_known: turn and turn_angle are set).
    bool turn_known;
    double turn_angle;
    Transform turn;
    // Lines, arcs, points and outlines written so far.
    long long drawn;
};

// A writer of the given output file that has written nothing yet: every
// cached value -1, the figure registers 0. It writes as the settings say,
// with the attributes and scales of the intake state.
ResultWriter make_writer(TextFile* out, const Settings& settings, const IntakeState& intake);

// The frame in which hatch geometry is generated: origin at the base point,
// turned by `angle` (radians). Written geometry is brought back from it.
struct HatchFrame {
    double x0, y0;
    double angle;
};

// Forgets every value written so far, so the next group writes all records.
void reset_attribute_cache(ResultWriter& w);

// "ly", "lt", "lc" of output triple `triple` (0 or 1), each only when it
// differs from the value last written.
void write_family_attributes(ResultWriter& w, int triple);

// "lc", "lt", "ly", "pn" of the figure registers, each only when it differs
// from the value last written.
void write_figure_attributes(ResultWriter& w);

// "z1" when /z asked for it; written before every entity of the hatch.
void write_marker(ResultWriter& w);

// One line record; the ends are coordinates of the frame.
void write_segment(ResultWriter& w, const HatchFrame& frame, double x1, double y1, double x2,
                   double y2);

// One seven-value "ci" record of a figure arc whose centre (coordinates of
// the frame) is (cx, cy); radius, angles, flatness and tilt come from arc.
void write_figure_arc(ResultWriter& w, const HatchFrame& frame, double cx, double cy,
                      const CDATA* arc);

// One "pt" record; the point is in coordinates of the frame.
void write_figure_point(ResultWriter& w, const HatchFrame& frame, double x, double y);

// The outline of one loop of region `number`, in drawing coordinates scaled
// to the outline layer group, enclosed in "lg" records; resets the cache.
void write_region_outline(ResultWriter& w, int number, const LDATA* loop);

// The break-check result for the break points of the list: one attribute
// group, the message record and a small circle around every break point.
void write_break_report(ResultWriter& w, const PDATA* breaks);

// The message record that names the indicated points that found no region
// (numbers from 1 in the order indicated), at most ten of them and the
// count of the rest, so that the record stays one line the host shows.
void write_points_without_region(ResultWriter& w, const std::vector<int>& points);

// "lg", "ly", "lc", "lt" with the header values, always, in this order.
void write_closing_attributes(ResultWriter& w);

// An angle in degrees as it is written: fmod(a + 360, 360).
double normalize_degrees(double degrees);

// Exchange-file writer: the records of the result, the attribute cache, the
// hatch frame that written geometry is brought back from, and the closing
// attribute group.
//
// Every operation writes to the output file it is given (the exchange file
// the driver opened for writing); none opens or closes it, and write errors
// are not detected.
#pragma once

#include "run/textfile.h"
#include "settings/settings.h"
#include "store/store.h"

// Layer, line type, colour and pen of an entity of the result.
struct EntityAttributes {
    int layer;
    int line_type;
    int colour;
    int pen;
};

// The attribute values last written; -1 means nothing written since the
// last reset.
extern EntityAttributes attribute_cache;

// The frame in which hatch geometry is generated: origin at the base point,
// turned by `angle` (radians). write_segment brings points back from it.
// `regions` is how the regions of the run were found, which decides what the
// hatch area holds besides them.
struct HatchFrame {
    double x0, y0;
    double angle;
    RegionMode regions;
};

extern HatchFrame hatch_frame;

// Attribute registers of the figure entity about to be written; they keep
// their values from one entity to the next.
extern EntityAttributes figure_attributes;

// Forgets every value written so far, so the next group writes all records.
void reset_attribute_cache();

// "ly", "lt", "lc" of output triple `triple` (0 or 1), each only when it
// differs from the value last written.
void write_family_attributes(TextFile* out, int triple);

// "lc", "lt", "ly", "pn" of the figure registers, each only when it differs
// from the value last written.
void write_figure_attributes(TextFile* out);

// "z1" when /z asked for it; written before every entity of the hatch.
void write_marker(TextFile* out);

// One line record; the ends are frame coordinates.
void write_segment(TextFile* out, double x1, double y1, double x2, double y2);

// One seven-value "ci" record of a figure arc whose centre (frame
// coordinates) is (cx, cy); radius, angles, flatness and tilt come from arc.
void write_figure_arc(TextFile* out, double cx, double cy, const CDATA* arc);

// One "pt" record; the point is in frame coordinates.
void write_figure_point(TextFile* out, double x, double y);

// The outline of one loop of region `number`, in drawing coordinates scaled
// to the outline layer group, enclosed in "lg" records; resets the cache.
void write_region_outline(TextFile* out, int number, const LDATA* loop);

// The break-check result: one attribute group, the message record and a
// small circle around every break point.
void write_break_report(TextFile* out);

// "lg", "ly", "lc", "lt" with the header values, always, in this order.
void write_closing_attributes(TextFile* out);

// An angle in degrees as it is written: fmod(a + 360, 360).
double normalize_degrees(double degrees);

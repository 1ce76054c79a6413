// Exchange-file writer: attribute records through the cache, entity records
// brought back from the hatch frame, region outlines, the break report and
// the closing group.
#include "output/writer.h"

#include <cmath>

#include "geometry/geometry.h"
#include "run/message_texts.h"
#include "run/run.h"
#include "settings/settings.h"

EntityAttributes attribute_cache = {-1, -1, -1, -1};
HatchFrame hatch_frame = {0.0, 0.0, 0.0, RegionMode::all_regions};
EntityAttributes figure_attributes = {0, 0, 0, 0};

namespace {

// Radius of the break marker circles, in units of the layer group's scale.
constexpr double break_marker_scale = 2.0;

// Writes tag and value (lower-case hexadecimal) when the value differs from
// the cached one, and caches it.
void write_hex_if_changed(TextFile* out, const char* tag, int value, int& cached) {
    if (value == cached) return;
    text_printf(out, "%s%x\n", tag, static_cast<unsigned>(value));
    cached = value;
}

// The same for the attributes written in decimal.
void write_dec_if_changed(TextFile* out, const char* tag, int value, int& cached) {
    if (value == cached) return;
    text_printf(out, "%s%d\n", tag, value);
    cached = value;
}

// Brings a frame point back into the drawing: turned by `angle` about the
// frame origin, then moved by the origin.
void frame_to_drawing(double angle, double& x, double& y) {
    transform_point(rotation(angle), x, y);
    x = x + hatch_frame.x0;
    y = y + hatch_frame.y0;
}

// The seven-value arc record of an outline run, scaled by s.
void write_outline_arc(TextFile* out, const CDATA* arc, double s) {
    text_printf(out, "ci %1.15g %1.15g %1.15g %1.15g %1.15g %1.15g %1.15g\n", arc->cx * s,
                arc->cy * s, arc->r * s, normalize_degrees(arc->start_deg),
                normalize_degrees(arc->end_deg), arc->flatness, arc->tilt_deg);
}

}  // namespace

double normalize_degrees(double degrees) { return std::fmod(degrees + 360, 360); }

void reset_attribute_cache() { attribute_cache = EntityAttributes{-1, -1, -1, -1}; }

void write_family_attributes(TextFile* out, int triple) {
    const int* attrs = settings.output_attrs[triple];
    write_hex_if_changed(out, "ly", attrs[0], attribute_cache.layer);
    write_dec_if_changed(out, "lt", attrs[1], attribute_cache.line_type);
    write_dec_if_changed(out, "lc", attrs[2], attribute_cache.colour);
}

void write_figure_attributes(TextFile* out) {
    write_dec_if_changed(out, "lc", figure_attributes.colour, attribute_cache.colour);
    write_dec_if_changed(out, "lt", figure_attributes.line_type, attribute_cache.line_type);
    write_hex_if_changed(out, "ly", figure_attributes.layer, attribute_cache.layer);
    write_hex_if_changed(out, "pn", figure_attributes.pen, attribute_cache.pen);
}

void write_marker(TextFile* out) {
    if (settings.z_record != 0) text_printf(out, "z1\n");
}

void write_segment(TextFile* out, double x1, double y1, double x2, double y2) {
    frame_to_drawing(hatch_frame.angle, x1, y1);
    frame_to_drawing(hatch_frame.angle, x2, y2);
    text_printf(out, " %1.15g %1.15g %1.15g %1.15g\n", x1, y1, x2, y2);
}

void write_figure_arc(TextFile* out, double cx, double cy, const CDATA* arc) {
    double angle = settings.hatch_angles[0];
    frame_to_drawing(angle, cx, cy);
    // A tiled or scattered figure turns with the hatch; the upright grid
    // figures of /s6 keep their own tilt.
    double tilt = arc->tilt_deg;
    if (settings.figure_pitch_from_options == 0) tilt = arc->tilt_deg + angle * 180 / pi;
    text_printf(out, "ci %1.15g %1.15g %1.15g %1.15g %1.15g %1.15g %1.15g\n", cx, cy, arc->r,
                normalize_degrees(arc->start_deg), normalize_degrees(arc->end_deg), arc->flatness,
                tilt);
}

void write_figure_point(TextFile* out, double x, double y) {
    frame_to_drawing(settings.hatch_angles[0], x, y);
    text_printf(out, "pt %1.15g %1.15g\n", x, y);
}

void write_region_outline(TextFile* out, int number, const LDATA* loop) {
    int group = settings.outline_layer_group;
    double s = group_scale(group) / group_scale(intake.header.layer_group);
    text_printf(out, "lg%x\n", static_cast<unsigned>(group));
    // Line type and colour open every outline unconditionally, in hexadecimal.
    text_printf(out, "lt%x\n", static_cast<unsigned>(settings.output_attrs[0][1]));
    text_printf(out, "lc%x\n", static_cast<unsigned>(settings.output_attrs[0][2]));
    attribute_cache.layer = -1;
    // Chords of one sub-arc form a run that is written once, as the arc,
    // when the run ends.
    const CDATA* run = nullptr;
    for (const LDATA* e = loop; e; e = e->next) {
        write_hex_if_changed(out, "ly", number, attribute_cache.layer);
        if (run && e->arc != run) {
            write_outline_arc(out, run, s);
            run = nullptr;
        }
        if (e->arc) {
            run = e->arc;
        } else {
            text_printf(out, " %1.15g %1.15g %1.15g %1.15g\n", e->x1 * s, e->y1 * s, e->x2 * s,
                        e->y2 * s);
        }
    }
    if (run) write_outline_arc(out, run, s);
    text_printf(out, "lg%x\n", static_cast<unsigned>(intake.header.layer_group));
    reset_attribute_cache();
}

void write_break_report(TextFile* out) {
    attribute_cache.layer = -1;
    attribute_cache.line_type = -1;
    attribute_cache.colour = -1;
    write_family_attributes(out, 0);
    double r = break_marker_scale * group_scale(intake.current.layer_group);
    if (!break_list) {
        text_printf(out, "%s", no_breaks_record);
        return;
    }
    if (settings.break_beep) ring_bell();
    text_printf(out, "%s", breaks_found_record);
    for (const PDATA* p = break_list; p; p = p->next)
        text_printf(out, "ci %1.15g %1.15g %1.15g\n", p->x, p->y, r);
}

void write_closing_attributes(TextFile* out) {
    text_printf(out, "%s%x\n", "lg", static_cast<unsigned>(intake.header.layer_group));
    text_printf(out, "%s%x\n", "ly", static_cast<unsigned>(intake.header.layer));
    text_printf(out, "%s%d\n", "lc", intake.header.colour);
    text_printf(out, "%s%d\n", "lt", intake.header.line_type);
}

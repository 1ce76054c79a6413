// Exchange-file writer: attribute records through the writer's cache, entity
// records brought back from the hatch frame, region outlines, the break report
// and the closing group.
#include "stages/output/writer.h"

#include <cmath>
#include <cstring>

#include "kernel/geometry.h"
#include "base/message_texts.h"
#include "base/run.h"
#include "model/settings.h"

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

// The rotation by the frame's angle, made once for every frame of the same
// angle (the writer keeps the last one).
const Transform& frame_rotation(ResultWriter& w, const HatchFrame& frame) {
    if (!w.turn_known || std::memcmp(&w.turn_angle, &frame.angle, sizeof frame.angle) != 0) {
        w.turn = rotation(frame.angle);
        w.turn_angle = frame.angle;
        w.turn_known = true;
    }
    return w.turn;
}

// Brings a point of the frame back into the drawing: turned by the frame's
// angle about its origin, then moved by the origin.
void frame_to_drawing(ResultWriter& w, const HatchFrame& frame, double& x, double& y) {
    transform_point(frame_rotation(w, frame), x, y);
    x = x + frame.x0;
    y = y + frame.y0;
}

// The seven-value arc record of an outline run, scaled by s.
void write_outline_arc(TextFile* out, const CDATA* arc, double s) {
    const double values[] = {arc->cx * s, arc->cy * s, arc->r * s, normalize_degrees(arc->start_deg),
                             normalize_degrees(arc->end_deg), arc->flatness, arc->tilt_deg};
    text_put_numbers(out, "ci", values, 7);
}

}  // namespace

double normalize_degrees(double degrees) { return std::fmod(degrees + 360, 360); }

ResultWriter make_writer(TextFile* out, const Settings& settings, const IntakeState& intake) {
    ResultWriter w{};
    w.out = out;
    w.settings = &settings;
    w.intake = &intake;
    w.written = EntityAttributes{-1, -1, -1, -1};
    w.figure = EntityAttributes{0, 0, 0, 0};
    return w;
}

void reset_attribute_cache(ResultWriter& w) { w.written = EntityAttributes{-1, -1, -1, -1}; }

void write_family_attributes(ResultWriter& w, int triple) {
    const int* attrs = w.settings->output_attrs[triple];
    write_hex_if_changed(w.out, "ly", attrs[0], w.written.layer);
    write_dec_if_changed(w.out, "lt", attrs[1], w.written.line_type);
    write_dec_if_changed(w.out, "lc", attrs[2], w.written.colour);
}

void write_figure_attributes(ResultWriter& w) {
    write_dec_if_changed(w.out, "lc", w.figure.colour, w.written.colour);
    write_dec_if_changed(w.out, "lt", w.figure.line_type, w.written.line_type);
    write_hex_if_changed(w.out, "ly", w.figure.layer, w.written.layer);
    write_hex_if_changed(w.out, "pn", w.figure.pen, w.written.pen);
}

void write_marker(ResultWriter& w) {
    if (w.settings->z_record != 0) text_printf(w.out, "z1\n");
}

void write_segment(ResultWriter& w, const HatchFrame& frame, double x1, double y1, double x2,
                   double y2) {
    frame_to_drawing(w, frame, x1, y1);
    frame_to_drawing(w, frame, x2, y2);
    const double values[] = {x1, y1, x2, y2};
    text_put_numbers(w.out, "", values, 4);
    w.drawn++;
}

void write_figure_arc(ResultWriter& w, const HatchFrame& frame, double cx, double cy,
                      const CDATA* arc) {
    frame_to_drawing(w, frame, cx, cy);
    // A tiled or scattered figure turns with the hatch; the upright grid
    // figures of /s6 keep their own tilt.
    double tilt = arc->tilt_deg;
    if (!w.settings->figure_pitch_from_options) tilt = arc->tilt_deg + radians_to_degrees(frame.angle);
    const double values[] = {cx, cy, arc->r, normalize_degrees(arc->start_deg),
                             normalize_degrees(arc->end_deg), arc->flatness, tilt};
    text_put_numbers(w.out, "ci", values, 7);
    w.drawn++;
}

void write_figure_point(ResultWriter& w, const HatchFrame& frame, double x, double y) {
    frame_to_drawing(w, frame, x, y);
    const double values[] = {x, y};
    text_put_numbers(w.out, "pt", values, 2);
    w.drawn++;
}

void write_region_outline(ResultWriter& w, int number, const LDATA* loop) {
    TextFile* out = w.out;
    int group = w.settings->outline_layer_group;
    double s = group_scale(*w.intake, group) / group_scale(*w.intake, w.intake->header.layer_group);
    text_printf(out, "lg%x\n", static_cast<unsigned>(group));
    // Line type and colour open every outline unconditionally, in hexadecimal.
    text_printf(out, "lt%x\n", static_cast<unsigned>(w.settings->output_attrs[0][1]));
    text_printf(out, "lc%x\n", static_cast<unsigned>(w.settings->output_attrs[0][2]));
    w.written.layer = -1;
    // Chords of one sub-arc form a run that is written once, as the arc,
    // when the run ends.
    const CDATA* run = nullptr;
    for (const LDATA* e = loop; e; e = e->next) {
        write_hex_if_changed(out, "ly", number, w.written.layer);
        if (run && e->arc != run) {
            write_outline_arc(out, run, s);
            run = nullptr;
        }
        if (e->arc) {
            run = e->arc;
        } else {
            const double values[] = {e->x1 * s, e->y1 * s, e->x2 * s, e->y2 * s};
            text_put_numbers(out, "", values, 4);
        }
    }
    if (run) write_outline_arc(out, run, s);
    text_printf(out, "lg%x\n", static_cast<unsigned>(w.intake->header.layer_group));
    reset_attribute_cache(w);
    w.drawn++;
}

void write_break_report(ResultWriter& w, const PDATA* breaks) {
    w.written.layer = -1;
    w.written.line_type = -1;
    w.written.colour = -1;
    write_family_attributes(w, 0);
    double r = break_marker_scale * group_scale(*w.intake, w.intake->current.layer_group);
    if (!breaks) {
        text_printf(w.out, "%s", no_breaks_record);
        return;
    }
    if (w.settings->break_beep) ring_bell();
    text_printf(w.out, "%s", breaks_found_record);
    for (const PDATA* p = breaks; p; p = p->next) {
        const double values[] = {p->x, p->y, r};
        text_put_numbers(w.out, "ci", values, 3);
    }
}

void write_points_without_region(ResultWriter& w, const std::vector<int>& points) {
    constexpr size_t named = 10;
    text_printf(w.out, "h#%s", points_without_region);
    for (size_t i = 0; i < points.size() && i < named; i++) text_printf(w.out, i ? ",%d" : "%d", points[i]);
    text_printf(w.out, "%s", points_without_region_end);
    if (points.size() > named) text_printf(w.out, more_points_format, static_cast<int>(points.size() - named));
    text_printf(w.out, "\n");
}

void write_closing_attributes(ResultWriter& w) {
    TextFile* out = w.out;
    text_printf(out, "%s%x\n", "lg", static_cast<unsigned>(w.intake->header.layer_group));
    text_printf(out, "%s%x\n", "ly", static_cast<unsigned>(w.intake->header.layer));
    text_printf(out, "%s%d\n", "lc", w.intake->header.colour);
    text_printf(out, "%s%d\n", "lt", w.intake->header.line_type);
}

// Exchange-file intake: each record of jwc_temp.txt (or of the /m file) is
// dispatched by its first characters and becomes entity-store content: lines,
// arcs, text-box sides and indicated points, with the drawing context that
// later stages need (attributes, layer-group scales, text sizes, base point,
// reference angle, extent). Coordinates are converted on the way in from the
// record's layer group to the header layer group.
#include "program/exchange.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/geometry.h"
#include "base/numbers.h"
#include "model/settings.h"
#include "model/store.h"
#include "program/options.h"

namespace {

// Highest text type: the height and code tables hold types 0 to this.
constexpr int last_text_type = text_type_count - 1;

// The text code whose texts leave no box behind.
constexpr int code_without_box = 9;

// Start and end angles (degrees) closer than this make an arc a whole turn.
constexpr double full_turn_bound = 1e-9;

// Whether line begins with prefix (case-sensitive).
bool begins_with(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Whether text begins with prefix, ASCII letters compared without case.
// Shift-JIS lead bytes are never ASCII, so they never match a letter.
bool begins_with_nocase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        unsigned char a = static_cast<unsigned char>(*text);
        unsigned char b = static_cast<unsigned char>(*prefix);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Field readers. Each skips the blanks in front of its field and moves the
// cursor past it; a field that cannot be read leaves the value unchanged and
// returns false, and the fields after it are not read either: behind a field
// that is no number there is no telling where the next one starts, so the
// record keeps the values read before it and the defaults after it.

// Skips one word (the record's tag).
void skip_word(const char*& p) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
}

// Reads up to count reals in a row; returns how many were read.
int read_reals(const char*& p, double* values, int count) {
    int n = 0;
    while (n < count && read_decimal(p, values[n])) ++n;
    return n;
}

// What intake reads into: the drawing, and the settings that records of
// the exchange file give (the reference line, the commands of texts, the
// indicated points' region mode).
struct Reading {
    Drawing& drawing;
    IntakeState& intake;  // the drawing's
    Settings& settings;
};

// A layer-group scale as it may be used: one that is zero, negative, not
// finite or outside the usable range counts as 1, so that no coordinate and
// no tolerance becomes zero, infinite or NaN through it.
double sound_scale(double scale) {
    return scale >= smallest_scale && scale <= largest_scale ? scale : 1.0;
}

// Makes every stored layer-group scale sound.
void make_scales_sound(Reading& r) {
    for (double& scale : r.intake.layer_group_scales) scale = sound_scale(scale);
}

// The coincidence tolerance of the drawing as far as it has been read: that
// of the header layer group's scale. A segment shorter than it is dropped as
// it is read, so that what is kept is the same at every scale.
double intake_tolerance(const Reading& r) {
    return drawing_tolerance(group_scale(r.intake, r.intake.header.layer_group));
}

// A distance measured with the axis shortcut of that tolerance.
double intake_distance(const Reading& r, double x1, double y1, double x2, double y2) {
    return distance_by_shortcut(x1, y1, x2, y2, axis_shortcut * (intake_tolerance(r) / initial_tolerance));
}

// Conversion factor of the current record: from its layer group to the
// header layer group.
double conversion_factor(const IntakeState& intake) {
    return group_scale(intake, intake.header.layer_group) / group_scale(intake, intake.current.layer_group);
}

// Code of the current text type; a type outside the table has none.
int current_text_code(const Reading& r) {
    int type = r.intake.current.text_type;
    return type >= 0 && type <= last_text_type ? r.intake.text_type_codes[type] : 0;
}

// Scaled height of the current text type; a type outside the table has
// height 0.
double current_text_height(const Reading& r) {
    int type = r.intake.current.text_type;
    return type >= 0 && type <= last_text_type ? r.intake.scaled_text_heights[type] : 0.0;
}

// One attribute record: the value behind the two tag characters goes into
// the header attribute (until the header has ended, the current attribute
// then taking it over) and into the current attribute.
void read_attribute_record(Reading& r, const char* line, bool header_ended) {
    struct Tag {
        char tag[3];  // held in the record itself, so that the table needs no relocation
        int base;
        int Attributes::*field;
    };
    static constexpr Tag tags[] = {
        {"lc", 10, &Attributes::colour},    {"lt", 10, &Attributes::line_type},
        {"ly", 16, &Attributes::layer},     {"lg", 16, &Attributes::layer_group},
        {"pn", 10, &Attributes::pen},       {"cn", 10, &Attributes::text_type},
    };
    for (const Tag& t : tags) {
        if (!begins_with(line, t.tag)) continue;
        const char* p = line + 2;
        if (!header_ended) {
            read_integer(p, t.base, r.intake.header.*t.field);
            r.intake.current.*t.field = r.intake.header.*t.field;
            p = line + 2;
        }
        read_integer(p, t.base, r.intake.current.*t.field);
        return;
    }
}

// Whether the current attributes pass the /l filter: the attributes that
// the filter names must all match, and only those.
bool line_passes_filter(const Reading& r) {
    int m = 0;
    if (r.settings.filter_layer == r.intake.current.layer) m += 4;
    if (r.settings.filter_line_type == r.intake.current.line_type) m += 2;
    if (r.settings.filter_colour == r.intake.current.colour) m += 1;
    return m == r.settings.filter_mask;
}

// One line record: converted to the header layer group, dropped when
// shorter than the tolerance of the drawing, else pushed on the
// list with the next id. A pending reference marker waits for the next line
// that is stored.
void add_line(Reading& r, double x1, double y1, double x2, double y2) {
    double f = conversion_factor(r.intake);
    x1 = x1 * f;
    y1 = y1 * f;
    x2 = x2 * f;
    y2 = y2 * f;
    if (within(intake_distance(r, x1, y1, x2, y2), 0.0, intake_tolerance(r))) return;
    extend_extent(r.intake.extent, x1, y1, x2, y2);
    LDATA* s = new_ldata(r.drawing.pools);
    s->x1 = x1;
    s->y1 = y1;
    s->x2 = x2;
    s->y2 = y2;
    if (r.intake.next_line_is_reference) {
        r.settings.reference_angle = direction_angle(x2 - x1, y2 - y1);
        r.intake.next_line_is_reference = false;
    }
    s->id = r.intake.entity_counter++;
    s->next = r.drawing.lines;
    r.drawing.lines = s;
}

// Whether the line is a text record (one of the ten text tags).
bool is_text_record(const char* line) {
    static const char* const tags[] = {"ch", "cv", "cs", "cr", "co", "cp", "ct", "ck", "cz", "c2"};
    for (const char* tag : tags) {
        if (begins_with(line, tag)) return true;
    }
    return false;
}

// One side of a text box, from (x1, y1) to (x2, y2) before the rotation:
// turned counter-clockwise about the text's reference point (x, y) by the
// text's rotation, and pushed on the drawing's text boxes with the box's group number.
// A side of zero length is not stored.
void add_box_side(Reading& r, const Transform& turn, double x1, double y1, double x2, double y2, double x, double y,
                  int group) {
    LDATA side{};
    side.x1 = x1 - x;
    side.y1 = y1 - y;
    side.x2 = x2 - x;
    side.y2 = y2 - y;
    transform_point(turn, side.x1, side.y1);
    transform_point(turn, side.x2, side.y2);
    side.x1 = side.x1 + x;
    side.y1 = side.y1 + y;
    side.x2 = side.x2 + x;
    side.y2 = side.y2 + y;
    LDATA* stored = insert_copy(r.drawing.pools, r.drawing.text_boxes, &side, intake_tolerance(r));
    if (stored) stored->group = group;
}

// One text record: a command ("/e", "/e0", "/j"), nothing (a text of code
// 9), or the box that the text covers.
void read_text_record(Reading& r, const char* line) {
    const char* quote = std::strchr(line, '"');
    const char* text = quote ? quote + 1 : "";
    if (begins_with_nocase(text, "/e")) {
        r.settings.break_beep = true;
        r.settings.break_check = true;
        if (begins_with_nocase(text, "/e0")) r.settings.break_beep = false;
        return;
    }
    if (begins_with_nocase(text, "/j")) {
        r.settings.outline_enabled = true;
        read_outline_group(text + 2, r.settings.outline_layer_group);
        return;
    }
    if (current_text_code(r) == code_without_box) return;

    double fields[4] = {0.0, 0.0, 0.0, 0.0};  // x, y, dx, dy
    const char* p = line;
    skip_word(p);
    read_reals(p, fields, 4);
    double x = fields[0], y = fields[1], dx = fields[2], dy = fields[3];
    double a = direction_angle(dx, dy);
    double len = intake_distance(r, 0.0, 0.0, dx, dy);
    double f = conversion_factor(r.intake);
    x = x * f;
    y = y * f;
    len = len * f;
    double h = current_text_height(r);

    int group = ++r.intake.text_box_count;
    const Transform turn = rotation(a);
    add_box_side(r, turn, x, y, x + len, y, x, y, group);            // bottom
    add_box_side(r, turn, x + len, y, x + len, y + h, x, y, group);  // right
    add_box_side(r, turn, x + len, y + h, x, y + h, x, y, group);    // top
    add_box_side(r, turn, x, y + h, x, y, x, y, group);              // left
}

// "hch": the heights of text types 1 to 10.
void read_text_heights(Reading& r, const char* line) {
    const char* p = line;
    skip_word(p);
    read_reals(p, r.intake.text_heights + 1, last_text_type);
}

// "hcc": the codes of text types 1 to 10.
void read_text_codes(Reading& r, const char* line) {
    const char* p = line;
    skip_word(p);
    for (int i = 1; i <= last_text_type; ++i) {
        if (!read_integer(p, 10, r.intake.text_type_codes[i])) break;
    }
}

// "cn0": height and code of text type 0 (the width and spacing are not used).
void read_text_type0(IntakeState& intake, const char* line) {
    const char* p = line;
    skip_word(p);
    double width = 0.0, height = intake.text_heights[0], spacing = 0.0;
    if (!read_decimal(p, width) || !read_decimal(p, height)) return;
    intake.text_heights[0] = height;
    if (!read_decimal(p, spacing)) return;
    read_integer(p, 10, intake.text_type_codes[0]);
}

// "#": the text heights at the scale of the header layer group.
void scale_text_heights(Reading& r) {
    double scale = group_scale(r.intake, r.intake.header.layer_group);
    for (int i = 0; i <= last_text_type; ++i) {
        r.intake.scaled_text_heights[i] = r.intake.text_heights[i] * scale;
    }
}

// "hs": the scales of layer groups 0 to f.
void read_scales(Reading& r, const char* line) {
    const char* p = line;
    skip_word(p);
    read_reals(p, r.intake.layer_group_scales, layer_group_count);
    make_scales_sound(r);
    r.intake.scales_given = true;
}

// An indicated point, as read (not converted).
void add_point(Reading& r, double x, double y) {
    MDATA* m = new_mdata(r.drawing.pools);
    m->x = x;
    m->y = y;
    m->next = r.drawing.points;
    r.drawing.points = m;
}

// Reads the two reals behind the tag of a point record; a missing value is 0.
void read_point_fields(const char* p, double& x, double& y) {
    double values[2] = {0.0, 0.0};
    read_reals(p, values, 2);
    x = values[0];
    y = values[1];
}

// "hp1ln" or "hp2ln": the line picked at that point. With its ends
// (x1 y1 x2 y2; a missing coordinate is 0) it is the reference line itself,
// turned to the header layer group like any line but not stored as one: the
// pick names a direction, it selects nothing. Without any number it marks the
// next stored line record, as "hhp1ln" does. A picked line too short to have
// a direction gives no reference.
void read_picked_line(Reading& r, const char* p) {
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    if (read_reals(p, c, 4) == 0) {
        r.settings.reference_line_given = true;
        r.intake.next_line_is_reference = true;
        return;
    }
    const double f = conversion_factor(r.intake);
    const double x1 = c[0] * f, y1 = c[1] * f, x2 = c[2] * f, y2 = c[3] * f;
    const double tolerance = r.settings.tolerance;  // initial_tolerance: the drawing's is not known yet
    if (nearly_equal(distance(x1, y1, x2, y2, tolerance), 0.0, tolerance)) return;
    r.settings.reference_line_given = true;
    r.settings.reference_angle = direction_angle(x2 - x1, y2 - y1);
    r.intake.next_line_is_reference = false;
}

// Dispatches one line by the first test that matches it. header_ended
// tells whether the first "#" record of the file has been seen; it is set
// at that record.
void read_record(Reading& r, const char* line, bool& header_ended) {
    read_attribute_record(r, line, header_ended);

    if (line[0] == ' ') {
        if (!line_passes_filter(r)) return;
        double c[4] = {0.0, 0.0, 0.0, 0.0};
        const char* p = line;
        read_reals(p, c, 4);
        add_line(r, c[0], c[1], c[2], c[3]);
    } else if (begins_with(line, "ci")) {
        read_arc(r.drawing.pools, r.intake, line, r.drawing.arcs);
    } else if (is_text_record(line)) {
        read_text_record(r, line);
    } else if (begins_with(line, "hp2 ")) {
        double x, y;
        read_point_fields(line + 4, x, y);
        r.intake.base_point_x = x + r.settings.base_shift_x;
        r.intake.base_point_y = y + r.settings.base_shift_y;
    } else if (begins_with(line, "hp1 ")) {
        read_point_fields(line + 4, r.intake.first_point_x, r.intake.first_point_y);
        r.intake.first_point_given = true;
    } else if (begins_with(line, "hp1ln") || begins_with(line, "hp2ln")) {
        read_picked_line(r, line + 5);
    } else if (begins_with(line, "hp")) {
        const char* p = line + 2;
        int n = 0;
        if (!read_integer(p, 10, n) || n < 3 || n > 99) return;
        double x, y;
        read_point_fields(p, x, y);
        add_point(r, x, y);
        r.settings.region_mode = RegionMode::by_points;
    } else if (begins_with(line, "hhp1ln") || begins_with(line, "hhp2ln")) {
        r.settings.reference_line_given = true;
        r.intake.next_line_is_reference = true;
    } else if (begins_with(line, "hs")) {
        read_scales(r, line);
    } else if (begins_with(line, "hch")) {
        read_text_heights(r, line);
    } else if (begins_with(line, "hcc")) {
        read_text_codes(r, line);
    } else if (begins_with(line, "cn0")) {
        read_text_type0(r.intake, line);
    } else if (begins_with(line, "#")) {
        scale_text_heights(r);
        header_ended = true;
    }
}

}  // namespace

void extend_extent(Extent& e, double x1, double y1, double x2, double y2) {
    e.min_x = std::fmin(e.min_x, std::fmin(x1, x2));
    e.min_y = std::fmin(e.min_y, std::fmin(y1, y2));
    e.max_x = std::fmax(e.max_x, std::fmax(x1, x2));
    e.max_y = std::fmax(e.max_y, std::fmax(y1, y2));
}

void read_arc(RecordPools& pools, IntakeState& intake, const char* line, CDATA*& list) {
    // cx, cy, r, start, end, flatness, tilt; the angles in degrees.
    double v[7] = {0.0, 0.0, 0.0, 0.0, 360.0, 1.0, 0.0};
    const char* p = line;
    skip_word(p);
    // Without centre and radius there is no circle to speak of.
    if (read_reals(p, v, 7) < 3) return;

    CDATA* c = new_cdata(pools);
    double start = v[3], end = v[4], flatness = v[5], tilt = v[6];
    bool is_arc = true;
    if (start == end) {  // equal angles: a full circle
        is_arc = false;
        start = 0.0;
        end = 360.0;
    }
    double f = conversion_factor(intake);
    c->cx = v[0] * f;
    c->cy = v[1] * f;
    c->r = v[2] * f;
    // A circle needs no tilt: fold it into the angles of an arc.
    if (flatness == 1.0) {
        if (is_arc) {
            start = std::fmod(start + tilt, 360.0);
            end = std::fmod(end + tilt, 360.0);
        }
        tilt = 0.0;
    } else if (is_arc) {
        // An ellipse's angles are brought into one turn as well: an arc must
        // not span more than a turn, and an angle of many turns (1e28
        // degrees) has lost the turn it lies in, which made the cutting of
        // the arc at its contacts run on forever.
        start = std::fmod(start, 360.0);
        end = std::fmod(end, 360.0);
    }
    // Only an arc that ends where it starts is a whole turn. The bound is in
    // degrees and far from any coordinate tolerance: it only has to absorb
    // the rounding of folding the tilt in (below 1e-12 degrees for angles
    // of a few turns), while the host writes angles to six decimals, so the
    // shortest arc it can describe spans 1e-6 degrees. An arc of 0.4 degrees
    // is an arc, not a circle.
    if (end <= 0.0 || std::fabs(start - end) < full_turn_bound) end = end + 360.0;
    c->start_deg = start;
    c->end_deg = end;
    c->tilt_deg = tilt;
    c->start = degrees_to_radians(start);
    c->end = degrees_to_radians(end);
    c->tilt = degrees_to_radians(tilt);
    if (c->start > c->end) c->start = c->start - 2.0 * pi;  // crosses angle 0
    c->flatness = flatness;
    c->attrs = pack_attributes(intake.current.layer, intake.current.line_type, intake.current.colour);
    c->id = intake.entity_counter++;
    c->next = list;
    list = c;
}

void prescan_text_type0(TextFile* file, IntakeState& intake) {
    char line[record_buffer_size];
    while (text_gets(line, record_buffer_size, file)) {
        if (begins_with(line, "cn0")) read_text_type0(intake, line);
    }
    text_rewind(file);
}

void read_entities(TextFile* file, Drawing& drawing, Settings& settings) {
    Reading r{drawing, drawing.intake, settings};
    r.intake.next_line_is_reference = false;
    bool header_ended = false;
    make_scales_sound(r);
    char line[record_buffer_size];
    while (text_gets(line, record_buffer_size, file)) read_record(r, line, header_ended);
}

// Figure-file reader: the host's binary figure file (.jwk) of fixed-size
// line, arc and point records into a figure record.
//
// Each record is first written as a line of exchange-file text and read back
// from it, so that figure entities follow the same rules as drawing entities
// (arcs are built by the intake's read_arc) and every coordinate passes
// through the same decimal precision on the way: seven significant digits for
// the single-precision values, four decimals for the fixed-point angles.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <initializer_list>

#include "program/exchange.h"
#include "kernel/geometry.h"
#include "stages/output/figures.h"
#include "base/message_texts.h"
#include "base/numbers.h"
#include "base/run.h"
#include "model/settings.h"

namespace {

// Layout of the file: two header blocks, then the records of each kind in a
// row, all values little-endian and packed without alignment.
constexpr int header_block_size = 200;
constexpr int line_record_size = 22;
constexpr int arc_record_size = 32;
constexpr int point_record_size = 12;
const char figure_magic[] = "jw_cad(c)sym";
constexpr size_t figure_magic_length = sizeof figure_magic - 1;  // 12 bytes
const char figure_extension[] = ".jwk";

// Line type of a figure's frame: it counts for the size of the figure (the
// tiling step) but is never drawn.
constexpr int frame_line_type = 9;

// A fixed-point angle field holds degrees with 16 fractional bits: this is
// the raw value of one degree.
constexpr long long fixed_point_one = 65536;

// Little-endian fields of a record.
uint32_t le_u32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t le_u16(const unsigned char* b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

float le_float(const unsigned char* b) {
    uint32_t bits = le_u32(b);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One reading of the figure file: the open file, the figure read so far and
// the extent of its line records.
struct FigureReading {
    Drawing& drawing;  // its pools make the figure's records; its intake state takes each record's attributes
    const Settings& settings;
    FILE* file;
    Figure figure;
    Extent extent;
};

// Closes the figure file and ends the run with the message.
[[noreturn]] void refuse(FigureReading& reading, const char* message) {
    std::fclose(reading.file);
    reading.file = nullptr;
    fatal_error(message);
}

// Reads one block or record whole, or ends the run with the message.
void read_block(FigureReading& reading, unsigned char* buffer, size_t size, const char* message) {
    if (std::fread(buffer, 1, size, reading.file) != size) refuse(reading, message);
}

// Reads the decimal integer at p into value; false when there is none. The
// value is held in 64 bits so that an absurd count is seen as such.
bool read_count(const char*& p, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE) return false;
    p = end;
    return true;
}

// The counts of the second header block, laid out as "%d\t,%d,%d,%d": line,
// arc and point count (a fourth count is not used). A block that does not
// yield the three counts, or yields a negative one, is refused.
void parse_counts(FigureReading& reading, const unsigned char* block, int& lines, int& arcs,
                  int& points) {
    char text[header_block_size + 1];
    std::memcpy(text, block, header_block_size);
    text[header_block_size] = '\0';
    long long counts[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {  // the tab of the layout stands for any run of blanks
            while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
        }
        if (i > 0 && *p++ != ',') refuse(reading, bad_figure_data);
        if (!read_count(p, counts[i])) refuse(reading, bad_figure_data);
        if (counts[i] < 0 || counts[i] > INT32_MAX) refuse(reading, bad_figure_data);
    }
    lines = static_cast<int>(counts[0]);
    arcs = static_cast<int>(counts[1]);
    points = static_cast<int>(counts[2]);
}

// A value that is not a finite number has no place in a drawing; printed,
// it would also read differently on the two platforms.
void require_finite(FigureReading& reading, const float* values, int count, const char* message) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) refuse(reading, message);
}

// A fixed-point angle as the text of four decimals (sign first, then the
// magnitude rounded half up) read back as a single-precision value. The
// float nearest to the decimal q / 10000 is the float nearest to the double
// nearest to it: q / 10000 is never within a double's rounding of a point
// halfway between two floats unless it is that point exactly.
float fixed_point_angle(int32_t raw) {
    long long magnitude = raw < 0 ? -static_cast<long long>(raw) : raw;
    long long q = (magnitude * 10000 + fixed_point_one / 2) / fixed_point_one;  // four decimals, half up
    float value = static_cast<float>(static_cast<double>(q) / 10000.0);
    return raw < 0 ? -value : value;
}

// Turns a point back by the first hatch angle for /s6, whose copies stay
// upright: the writer turns every figure entity forward by that angle again.
// The figure is read after the reference line has been added to the angle,
// so both turns use the same angle and the arcs, whose own angles and tilt
// are never turned, stay on the lines.
void turn_upright(const FigureReading& reading, double& x, double& y) {
    if (!reading.settings.figure_pitch_from_options || reading.settings.hatch_angles[0] == 0) return;
    transform_point(rotation(-reading.settings.hatch_angles[0]), x, y);
}

// Reads the numbers of a record's text line into the given places, each the
// correctly rounded value of its digits, as the intake reads the exchange
// file, so that both builds read the same values (a C library's scanf may
// round twice). The texts are printed from finite values and always read.
void read_text_numbers(const char* text, std::initializer_list<double*> places) {
    for (double* place : places) read_decimal(text, *place);
}

void read_line_record(FigureReading& reading) {
    unsigned char record[line_record_size];
    read_block(reading, record, sizeof record, line_read_error);
    float v[4] = {le_float(record), le_float(record + 4), le_float(record + 8),
                  le_float(record + 12)};
    require_finite(reading, v, 4, line_read_error);
    int line_type = record[16];
    reading.drawing.intake.current.line_type = line_type;
    reading.drawing.intake.current.colour = record[17];
    reading.drawing.intake.current.layer = record[18] & 0xf;

    char text[128];
    std::snprintf(text, sizeof text, " %e %e %e %e\n", v[0], v[1], v[2], v[3]);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    read_text_numbers(text, {&x1, &y1, &x2, &y2});
    double g = reading.settings.figure_scale;
    x1 = x1 * g;
    y1 = y1 * g;
    x2 = x2 * g;
    y2 = y2 * g;
    turn_upright(reading, x1, y1);
    turn_upright(reading, x2, y2);
    extend_extent(reading.extent, x1, y1, x2, y2);
    if (line_type == frame_line_type) return;

    ZDATA* z = new_zdata(reading.drawing.pools);
    z->attrs = pack_attributes(reading.drawing.intake.current.layer, reading.drawing.intake.current.line_type,
                               reading.drawing.intake.current.colour);
    z->x1 = x1;
    z->y1 = y1;
    z->x2 = x2;
    z->y2 = y2;
    z->next = reading.figure.lines;
    reading.figure.lines = z;
}

void read_arc_record(FigureReading& reading) {
    unsigned char record[arc_record_size];
    read_block(reading, record, sizeof record, arc_read_error);
    float v[3] = {le_float(record), le_float(record + 4), le_float(record + 8)};
    require_finite(reading, v, 3, arc_read_error);
    float flatness = static_cast<float>(le_u16(record + 12)) / 10000.0f;
    float start = fixed_point_angle(static_cast<int32_t>(le_u32(record + 14)));
    float end = fixed_point_angle(static_cast<int32_t>(le_u32(record + 18)));
    float tilt = fixed_point_angle(static_cast<int32_t>(le_u32(record + 22)));
    int line_type = record[26];
    reading.drawing.intake.current.line_type = line_type;
    reading.drawing.intake.current.colour = record[27];
    reading.drawing.intake.current.layer = record[28] & 0xf;

    char text[192];
    std::snprintf(text, sizeof text, "ci %e %e %e %e %e %e %e\n", v[0], v[1], v[2], start, end,
                  flatness, tilt);
    if (line_type == frame_line_type) return;  // arcs never count for the size

    CDATA*& arcs = reading.figure.arcs;
    CDATA* before = arcs;
    read_arc(reading.drawing.pools, reading.drawing.intake, text, arcs);
    if (arcs == before) return;
    CDATA* c = arcs;
    double g = reading.settings.figure_scale;
    c->cx = c->cx * g;
    c->cy = c->cy * g;
    c->r = c->r * g;
    // Only the centre turns: the writer keeps the angles and tilt of /s6 arcs.
    turn_upright(reading, c->cx, c->cy);
}

void read_point_record(FigureReading& reading) {
    unsigned char record[point_record_size];
    read_block(reading, record, sizeof record, line_read_error);
    float v[2] = {le_float(record), le_float(record + 4)};
    require_finite(reading, v, 2, line_read_error);
    reading.drawing.intake.current.layer = record[8] & 0xf;
    reading.drawing.intake.current.pen = record[9] & 0xf;

    char text[96];
    std::snprintf(text, sizeof text, "pt %e %e\n", v[0], v[1]);
    double x = 0, y = 0;
    read_text_numbers(text + 2, {&x, &y});
    double g = reading.settings.figure_scale;
    x = x * g;
    y = y * g;
    turn_upright(reading, x, y);

    PDATA* p = new_pdata(reading.drawing.pools);
    p->flags = pack_point_flags(reading.drawing.intake.current.layer, reading.drawing.intake.current.pen);
    p->x = x;
    p->y = y;
    p->next = reading.figure.points;
    reading.figure.points = p;
}

// Opens the figure file: the name given by /f with ".jwk" appended.
FILE* open_figure_file(const Settings& settings) {
    const char* name = settings.figure_file_name;
    size_t length = strnlen(name, figure_name_field);
    if (length == 0) fatal_error(no_figure_name);
    // The name with its extension must fit the name's field.
    if (length + std::strlen(figure_extension) >= static_cast<size_t>(figure_name_field)) {
        char message[96];
        std::snprintf(message, sizeof message, name_too_long_format, figure_file_what,
                      figure_name_limit);
        fatal_error(message);
    }
    char path[figure_name_field];
    std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(length), name, figure_extension);
    errno = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        char message[figure_name_field + 160];
        std::snprintf(message, sizeof message, figure_open_failed_format, path, std::strerror(errno));
        fatal_error(message);
    }
    return file;
}

}  // namespace

Figure read_figure_file(Drawing& drawing, const Settings& settings) {
    IntakeState& intake = drawing.intake;
    FigureReading reading{drawing, settings, open_figure_file(settings),
                          Figure{FigureExtent{0, 0}, nullptr, nullptr, nullptr}, empty_extent()};

    unsigned char block[header_block_size];
    if (std::fread(block, 1, sizeof block, reading.file) != sizeof block ||
        std::memcmp(block, figure_magic, figure_magic_length) != 0)
        refuse(reading, not_a_figure_file);
    read_block(reading, block, sizeof block, bad_figure_data);
    int lines = 0, arcs = 0, points = 0;
    parse_counts(reading, block, lines, arcs, points);

    // read_arc converts from the current layer group to the header's. The
    // figure's lines and points know no layer groups, so its arcs get none
    // either: reading them in the header layer group keeps the factor at 1
    // and a figure's arcs on its lines whatever group the input ended in.
    int input_layer_group = intake.current.layer_group;
    intake.current.layer_group = intake.header.layer_group;

    // Each loop ends at the first short read, so a count beyond what the file
    // holds allocates no more than the file's records.
    for (int i = 0; i < lines; ++i) read_line_record(reading);
    for (int i = 0; i < arcs; ++i) read_arc_record(reading);
    for (int i = 0; i < points; ++i) read_point_record(reading);

    intake.current.layer_group = input_layer_group;  // the break report reads it
    const Extent& e = reading.extent;
    reading.figure.extent.width = e.max_x - e.min_x;
    reading.figure.extent.height = e.max_y - e.min_y;
    std::fclose(reading.file);
    return reading.figure;
}

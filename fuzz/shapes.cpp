// Drawings at the coincidence tolerance, built from a fuzz input's bytes
// (see shapes.h).
//
// Every length is counted in tolerances of the header layer group until it
// is written: a value byte adds a round size (its high half) and a small
// multiple of the tolerance (its low half). The entities start at ends of
// earlier ones (the most recent first), so that most pieces share an end,
// and some of them are nudged off it by a fraction of the tolerance.
#include "shapes.h"

#include <cmath>
#include <cstdio>

namespace {

// Layer-group scales: the usual ones of the host and a few far ones.
const double scales[16] = {100, 1, 0.1, 10, 50, 20, 0.5, 1000, 0.01, 200, 5, 2, 25, 0.2, 0.001, 10000};

// The tolerance at the scale 1 (0.5 at the scale 100).
constexpr double tolerance_per_scale = 0.005;

// Small multiples of the tolerance: gaps, nudges, pieces at the tolerance.
const double near_steps[16] = {0, 0, 0.5, -0.5, 1, -1, 1.5, -1.5, 2, -2, 3, -3, 0.25, 4, 1, -1};

// Round sizes in tolerances (200 tolerances make 1 mm on paper).
const double round_sizes[16] = {0,   0,    10,   -10,   20,   -20,  60,  -60,
                                200, -200, 1000, -1000, 2000, -2000, 100, 4000};

// Positive lengths for pitches, gaps, band widths and brick sizes.
const double lengths[16] = {0.5, 1, 1.5, 2, 3, 10, 20, 60, 100, 200, 400, 1000, 0.25, 2000, 101, 99};

// Angles in degrees: hatch angles and arc ends.
const double angles[16] = {0, 45, 90, 30, 60, 135, 180, 15, 0.001, 89.999, 1, 120, 270, -45, 22.5, 360};

// Ellipse flatness and tilt (flatness 1 is a circle).
const double flatnesses[8] = {1, 1, 0.5, 2, 0, 0.001, 1, 0.25};
const double tilts[4] = {0, 30, 90, 45};

// Text heights of types 1 to 10 on paper (mm): the first ones are the
// tolerance and its small multiples at any scale.
const char* const text_heights = "hch 0.005 0.01 0.0025 0.0075 2.5 0.5 1 5 0.02 10";

struct Point {
    double x, y;  // in tolerances
};

struct Segment {
    Point a, b;
};

struct Builder {
    const std::string& bytes;
    size_t at = 0;
    double tolerance = 0;    // of the header layer group
    double group_factor = 1; // written coordinate per header coordinate
    std::vector<Point> ends;
    std::vector<Segment> segments;
    std::string text;
};

unsigned next_byte(Builder& b) {
    return b.at < b.bytes.size() ? static_cast<unsigned char>(b.bytes[b.at++]) : 0u;
}

bool bytes_left(const Builder& b) { return b.at < b.bytes.size(); }

// A coordinate offset in tolerances: a round size and a near step.
double offset_value(Builder& b) {
    unsigned v = next_byte(b);
    return round_sizes[v >> 4] + near_steps[v & 15];
}

// A nudge of a fraction of the tolerance on each axis.
Point nudge(Builder& b) {
    unsigned v = next_byte(b);
    return Point{near_steps[v & 15], near_steps[v >> 4]};
}

// An end to start from: one of the ends used so far, counted back from the
// latest, nudged when the byte's top bit is set.
Point pick_end(Builder& b) {
    unsigned v = next_byte(b);
    Point p = b.ends[b.ends.size() - 1 - (v & 0x3f) % b.ends.size()];
    if (v & 0x80) {
        Point n = nudge(b);
        p.x += n.x;
        p.y += n.y;
    }
    return p;
}

void keep_end(Builder& b, Point p) {
    if (b.ends.size() < 64) b.ends.push_back(p);
}

// A number as the host writes it: no more digits than a double holds.
std::string number(double v) {
    char s[40];
    std::snprintf(s, sizeof s, "%.15g", v == 0 ? 0.0 : v);
    return s;
}

// A coordinate of the current layer group.
std::string coordinate(const Builder& b, double in_tolerances) {
    return number(in_tolerances * b.tolerance * b.group_factor);
}

void write_segment(Builder& b, Point p, Point q) {
    b.text += " " + coordinate(b, p.x) + " " + coordinate(b, p.y) + " " + coordinate(b, q.x) + " " +
              coordinate(b, q.y) + "\r\n";
    if (b.segments.size() < 256) b.segments.push_back(Segment{p, q});
    keep_end(b, q);
}

// A segment from an end by an offset, either way round.
void add_segment(Builder& b, unsigned op) {
    Point p = pick_end(b);
    Point q{p.x + offset_value(b), p.y + offset_value(b)};
    if (op & 0x10)
        write_segment(b, q, p);
    else
        write_segment(b, p, q);
}

// A chain of two to five segments from an end, each starting where the
// one before ended.
void add_chain(Builder& b, unsigned op) {
    Point p = pick_end(b);
    unsigned count = (op >> 4) % 4 + 2;
    for (unsigned i = 0; i < count; ++i) {
        Point q{p.x + offset_value(b), p.y + offset_value(b)};
        write_segment(b, p, q);
        p = q;
    }
}

// Two to five segments out of one end, in turn away from it and towards it.
void add_star(Builder& b, unsigned op) {
    Point c = pick_end(b);
    unsigned count = (op >> 5) % 4 + 2;
    for (unsigned i = 0; i < count; ++i) {
        Point q{c.x + offset_value(b), c.y + offset_value(b)};
        if (i % 2)
            write_segment(b, q, c);
        else
            write_segment(b, c, q);
    }
}

// A triangle or quadrilateral from an end along two offsets; its last side
// returns to the start, or misses it by a nudge.
void add_polygon(Builder& b, unsigned op) {
    Point p0 = pick_end(b);
    Point u{offset_value(b), offset_value(b)};
    Point v{offset_value(b), offset_value(b)};
    Point back = p0;
    if (op & 0x10) {
        Point n = nudge(b);
        back.x += n.x;
        back.y += n.y;
    }
    Point p1{p0.x + u.x, p0.y + u.y};
    if (op & 0x20) {  // triangle
        Point p2{p0.x + v.x, p0.y + v.y};
        write_segment(b, p0, p1);
        write_segment(b, p1, p2);
        write_segment(b, p2, back);
    } else {
        Point p2{p1.x + v.x, p1.y + v.y};
        Point p3{p0.x + v.x, p0.y + v.y};
        write_segment(b, p0, p1);
        write_segment(b, p1, p2);
        write_segment(b, p2, p3);
        write_segment(b, p3, back);
    }
}

// A circle, or an arc (of an ellipse when the op says so) whose sweep is a
// table angle or the angle of an arc a few tolerances long.
void add_arc(Builder& b, unsigned op) {
    Point c = pick_end(b);
    double r = std::fabs(offset_value(b));
    std::string record = "ci " + coordinate(b, c.x) + " " + coordinate(b, c.y) + " " + coordinate(b, r);
    if (op & 0x10) {
        unsigned v = next_byte(b);
        double start = angles[v & 15];
        double sweep = angles[v >> 4];
        if (op & 0x20 && r > 0) sweep = near_steps[next_byte(b) & 15] / r * 180 / M_PI;
        double end = start + sweep;
        double flatness = 1, tilt = 0;
        if (op & 0x40) {
            unsigned e = next_byte(b);
            flatness = flatnesses[e & 7];
            tilt = tilts[(e >> 3) & 3];
        }
        record += " " + number(start) + " " + number(end) + " " + number(flatness) + " " + number(tilt);
        if (flatness == 1) {
            // The ends, so that later pieces may start there.
            keep_end(b, Point{c.x + r * std::cos(start * M_PI / 180), c.y + r * std::sin(start * M_PI / 180)});
            keep_end(b, Point{c.x + r * std::cos(end * M_PI / 180), c.y + r * std::sin(end * M_PI / 180)});
        }
    }
    b.text += record + "\r\n";
    keep_end(b, c);
}

// An indicated point near an end: "hp3" and on for regions, "hp1" for the
// side of a band, "hp2" for the base point.
void add_point(Builder& b, unsigned op) {
    Point p = pick_end(b);
    p.x += offset_value(b);
    p.y += offset_value(b);
    static const char* const tags[4] = {"hp3", "hp4", "hp1", "hp2"};
    // Points are read as written, in the header layer group.
    b.text += std::string(tags[(op >> 4) & 3]) + " " + number(p.x * b.tolerance) + " " +
              number(p.y * b.tolerance) + "\r\n";
}

// A segment drawn before, again: the same, reversed, or shifted by a nudge.
void repeat_segment(Builder& b, unsigned op) {
    if (b.segments.empty()) return;
    unsigned v = next_byte(b);
    Segment s = b.segments[b.segments.size() - 1 - v % b.segments.size()];
    if (op & 0x20) {
        Point n = nudge(b);
        s.a.x += n.x;
        s.a.y += n.y;
        s.b.x += n.x;
        s.b.y += n.y;
    }
    if (op & 0x40)
        write_segment(b, s.b, s.a);
    else
        write_segment(b, s.a, s.b);
}

// A text whose box starts at an end, of one of the types 1 to 10.
void add_text(Builder& b) {
    unsigned type = next_byte(b) % 10 + 1;
    Point p = pick_end(b);
    double dx = offset_value(b), dy = offset_value(b);
    b.text += "cn" + std::to_string(type) + "\r\n";
    b.text += "ch " + coordinate(b, p.x) + " " + coordinate(b, p.y) + " " + coordinate(b, dx) + " " +
              coordinate(b, dy) + " \"A\r\n";
}

// Entities of layer group 0 or 1 from here on.
void switch_group(Builder& b, unsigned op, double header_scale, double other_scale) {
    bool other = op & 0x10;
    b.text += other ? "lg1\r\n" : "lg0\r\n";
    b.group_factor = other ? other_scale / header_scale : 1;
}

void add_entity(Builder& b, double header_scale, double other_scale) {
    unsigned op = next_byte(b);
    switch (op & 15) {
    case 0: case 1: case 2: case 3:
        add_segment(b, op);
        break;
    case 4:
        add_chain(b, op);
        break;
    case 5: case 6:
        add_polygon(b, op);
        break;
    case 7: case 8:
        add_arc(b, op);
        break;
    case 9: case 10:
        add_point(b, op);
        break;
    case 11: case 12:
        repeat_segment(b, op);
        break;
    case 13:
        add_text(b);
        break;
    case 14:
        switch_group(b, op, header_scale, other_scale);
        break;
    default:
        if (op & 0x10) {
            add_star(b, op);
        } else {
            // An end of its own, away from the others, to start from.
            keep_end(b, Point{offset_value(b), offset_value(b)});
        }
        break;
    }
}

// One option word; lengths are tolerances of the header layer group.
std::string option_word(Builder& b) {
    unsigned v = next_byte(b);
    auto length = [&](unsigned i) { return number(lengths[i & 15] * b.tolerance); };
    switch (v & 15) {
    case 0: return "/s1";
    case 1: return "/s2";
    case 2: return "/s3";
    case 3: return "/s4";
    case 4: return "/s7";
    case 5: return "/s8";
    case 6: return "/e";
    case 7: return "/e0";
    case 8: return "/o" + length(v >> 4);
    case 9: return "/p" + length(v >> 4);
    case 10: return "/a" + number(angles[v >> 4]);
    case 11: return "/w" + length(v >> 4);
    case 12: return "/j1";
    case 13: return "/b";
    case 14: return "/t" + length(v >> 4) + "," + length(next_byte(b));
    default: return "/g" + std::to_string(v >> 4);
    }
}

}  // namespace

ShapesRun decode_shapes(const std::string& bytes) {
    Builder b{bytes, 0, 0, 1, {}, {}, {}};
    unsigned s = next_byte(b);
    double header_scale = scales[s & 15], other_scale = scales[s >> 4];
    b.tolerance = tolerance_per_scale * header_scale;
    ShapesRun run;
    unsigned words = next_byte(b) % 4;
    for (unsigned i = 0; i < words; ++i) run.words.push_back(option_word(b));

    b.text = "hq\r\nlg0\r\nly0\r\nlc1\r\nlt1\r\nhs";
    for (int g = 0; g < 16; ++g) b.text += " " + number(g == 1 ? other_scale : header_scale);
    b.text += "\r\n" + std::string(text_heights) + "\r\nhcc 1 1 1 1 1 1 1 1 1 1\r\n#\r\n";
    b.ends.push_back(Point{0, 0});
    while (bytes_left(b)) add_entity(b, header_scale, other_scale);
    run.exchange = b.text;
    return run;
}

// Helpers shared by the unit tests.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "program/driver.h"
#include "model/store.h"

// The message of the failure with which call ends the run (a stage throws the
// run's end; the driver would write the message record). A call that returns,
// or is interrupted instead, fails the test and gives "". A file the stage
// left in the run's file slot is closed, as the driver closes it.
std::string failure_message(RunContext& run, const std::function<void()>& call);

#include <filesystem>

// Makes the run a fresh one again, with default settings, an empty drawing
// and no file open, where it stays in place: for the next row of a table
// whose fixture builds on its run (a writer made for it stays valid).
void start_afresh(RunContext& run);

// The folder the test program started in.
std::filesystem::path test_start_folder();

// The ends of a segment, as the tests write and read segment lists.
struct Seg {
    double x1, y1, x2, y2;
};
bool operator==(const Seg& a, const Seg& b);  // exactly the same ends
std::ostream& operator<<(std::ostream& out, const Seg& s);  // (x1,y1)-(x2,y2)

// A new list holding the segments, the first one at the head.
LDATA* make_list(RecordPools& pools, const std::vector<Seg>& segments);
// Pushes the segments on the drawing's lines, the first one ending up at the head.
void set_lines(Drawing& drawing, const std::vector<Seg>& segments);
// The segments of a list, head first.
std::vector<Seg> segments_of(const LDATA* list);
// The segments written out for a failure message.
std::string show(const std::vector<Seg>& segments);

// A segment record outside every list: id 0, no marks.
LDATA seg(double x1, double y1, double x2, double y2, CDATA* arc = nullptr);
// Links the segments of a vector in order; returns the first (null if none).
LDATA* link_segments(std::vector<LDATA>& segments);

// A corner of a test figure.
struct Point {
    double x, y;
};
bool operator==(const Point& a, const Point& b);  // exactly the same point
std::ostream& operator<<(std::ostream& out, const Point& p);  // (x,y)

// The corners of the axis-parallel rectangle from (x0, y0) to (x1, y1),
// counter-clockwise from (x0, y0) when x0 < x1 and y0 < y1.
std::vector<Point> rectangle(double x0, double y0, double x1, double y1);
// The same for a square of the given side with (x0, y0) its lowest corner.
std::vector<Point> square(double x0, double y0, double size);
// The sides of the closed figure through the corners in order, as segments
// from each corner to the next and from the last back to the first.
std::vector<LDATA> sides(const std::vector<Point>& corners);

// Pushes an indicated point on the drawing's points.
void add_point(Drawing& drawing, double x, double y);

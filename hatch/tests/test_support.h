// Helpers shared by the unit tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "store/store.h"

// Defaults in the settings and an empty entity store, as at the start of a run.
void reset_run_state();

#include <filesystem>

// The folder the test program started in. The child process of a death test
// starts, on Windows, in the parent's current folder (a test's own folder) and
// runs the test again from its start; it learns the start folder through the
// environment that it inherits.
std::filesystem::path test_start_folder();

// The ends of a segment, as the tests write and read segment lists.
struct Seg {
    double x1, y1, x2, y2;
};
bool operator==(const Seg& a, const Seg& b);  // exactly the same ends
std::ostream& operator<<(std::ostream& out, const Seg& s);  // (x1,y1)-(x2,y2)

// A new list holding the segments, the first one at the head.
LDATA* make_list(const std::vector<Seg>& segments);
// Pushes the segments on line_list, the first one ending up at the head.
void set_lines(const std::vector<Seg>& segments);
// The segments of a list, head first.
std::vector<Seg> segments_of(const LDATA* list);
// The segments written out for a failure message.
std::string show(const std::vector<Seg>& segments);

// A segment record outside every list: id 0, no marks.
LDATA seg(double x1, double y1, double x2, double y2, CDATA* arc = nullptr);
// Links the segments of a vector in order; returns the first (null if none).
LDATA* link_segments(std::vector<LDATA>& segments);

// Pushes an indicated point on point_list.
void add_point(double x, double y);

// Helpers shared by the unit tests.
#include "test_support.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "base/run.h"
#include "model/settings.h"
#include "model/store.h"

std::string failure_message(RunContext& run, const std::function<void()>& call) {
    try {
        call();
    } catch (const EndOfRun& end) {
        if (run.current_file) close_file(run.current_file);
        EXPECT_EQ(end.kind, EndOfRun::Kind::failure) << "the run was interrupted, not refused";
        return end.message;
    }
    ADD_FAILURE() << "the call returned instead of ending the run";
    return "";
}

void start_afresh(RunContext& run) {
    if (run.current_file) close_file(run.current_file);
    run.~RunContext();
    new (&run) RunContext();
}

std::filesystem::path test_start_folder() {
    // Taken at the first call, which every fixture makes before it changes
    // the current folder.
    static const std::filesystem::path folder = std::filesystem::current_path();
    return folder;
}

bool operator==(const Seg& a, const Seg& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

std::ostream& operator<<(std::ostream& out, const Seg& s) {
    return out << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

LDATA* make_list(RecordPools& pools, const std::vector<Seg>& segments) {
    LDATA* head = nullptr;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        LDATA* s = new_ldata(pools);
        s->x1 = it->x1;
        s->y1 = it->y1;
        s->x2 = it->x2;
        s->y2 = it->y2;
        s->next = head;
        head = s;
    }
    return head;
}

void set_lines(Drawing& drawing, const std::vector<Seg>& segments) {
    LDATA* head = make_list(drawing.pools, segments);
    if (!head) return;
    LDATA* last = head;
    while (last->next) last = last->next;
    last->next = drawing.lines;
    drawing.lines = head;
}

std::vector<Seg> segments_of(const LDATA* list) {
    std::vector<Seg> v;
    for (const LDATA* s = list; s; s = s->next) v.push_back({s->x1, s->y1, s->x2, s->y2});
    return v;
}

std::string show(const std::vector<Seg>& segments) {
    std::ostringstream out;
    for (const Seg& s : segments) out << " " << s;
    return out.str();
}

LDATA seg(double x1, double y1, double x2, double y2, CDATA* arc) {
    LDATA s{};
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    s.arc = arc;
    return s;
}

LDATA* link_segments(std::vector<LDATA>& segments) {
    for (size_t i = 0; i + 1 < segments.size(); i++) segments[i].next = &segments[i + 1];
    if (!segments.empty()) segments.back().next = nullptr;
    return segments.empty() ? nullptr : &segments[0];
}

void add_point(Drawing& drawing, double x, double y) {
    MDATA* p = new_mdata(drawing.pools);
    p->x = x;
    p->y = y;
    p->next = drawing.points;
    drawing.points = p;
}

bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << "," << p.y << ")"; }

std::vector<Point> rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::vector<Point> square(double x0, double y0, double size) {
    return rectangle(x0, y0, x0 + size, y0 + size);
}

std::vector<LDATA> sides(const std::vector<Point>& corners) {
    std::vector<LDATA> v;
    for (size_t i = 0; i < corners.size(); i++) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % corners.size()];
        v.push_back(seg(a.x, a.y, b.x, b.y));
    }
    return v;
}

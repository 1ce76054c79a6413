// Open pieces: the parts of segments that lie on no closed path of the
// drawing. Leads, axis and centre lines, dimension lines and marks that
// close nothing stick out of the shapes of a real drawing; a search that
// starts or ends on one of them gives the shape up. They are cut off before
// a search that traces outer contours, so that what is left is only the
// outline material.
//
// The segments are taken as a graph: its nodes are the places where
// segments meet (ends within the tolerance of each other, and every contact
// that the contact classification finds, as the tracer would cut there),
// its edges the pieces of each segment between the nodes on it. A piece
// lies on a closed path exactly when it is no bridge of that graph (its
// removal leaves its two ends connected), so the bridges go: a dangling
// line, a chain of them, a tree of marks, and a line that joins two shapes
// and closes nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"
#include "stages/regions/regions.h"
#include "stages/regions/working_index.h"
#include "base/run.h"

namespace {

// A place on a segment where something meets it.
struct Node {
    int segment;
    double t;     // along the segment, 0 at its start, 1 at its end
    double x, y;  // the place itself
};

// Nodes that stand for one place of the drawing, joined by union-find.
struct Places {
    std::vector<int> parent;
    int find(int n) {
        while (parent[n] != n) {
            parent[n] = parent[parent[n]];
            n = parent[n];
        }
        return n;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

// The parameter of the point's foot on the segment, kept within its ends.
double along(const LDATA* s, double x, double y) {
    double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
    double length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) return 0;
    double t = ((x - s->x1) * dx + (y - s->y1) * dy) / length2;
    return t < 0 ? 0 : t > 1 ? 1 : t;
}

// The segments as a graph: the first two nodes of each segment are its
// ends, the nodes after them contacts on its inside.
struct Graph {
    double tolerance = 0;  // the coincidence tolerance of the drawing
    std::vector<const LDATA*> segments;
    std::vector<Node> nodes;
    Places places;
};

int add_node(Graph& g, int segment, double t, double x, double y) {
    g.nodes.push_back(Node{segment, t, x, y});
    g.places.parent.push_back(static_cast<int>(g.nodes.size()) - 1);
    return static_cast<int>(g.nodes.size()) - 1;
}

int start_node(int segment) { return 2 * segment; }
int end_node(int segment) { return 2 * segment + 1; }

// A node on the segment's inside at the point, joined to the node `other`
// of the segment it meets there.
void meet_inside(Graph& g, int segment, double x, double y, int other) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    g.places.join(add_node(g, segment, along(g.segments[segment], x, y), x, y), other);
}

// Notes where segments a and b meet: ends within the tolerance of each other
// (the tracer steps from one to the other, parallel or not), and every
// contact the contact classification finds.
void note_contact(Graph& g, int a, int b) {
    const LDATA* sa = g.segments[a];
    const LDATA* sb = g.segments[b];
    if (points_equal(sa->x1, sb->x1, sa->y1, sb->y1, g.tolerance)) g.places.join(start_node(a), start_node(b));
    if (points_equal(sa->x1, sb->x2, sa->y1, sb->y2, g.tolerance)) g.places.join(start_node(a), end_node(b));
    if (points_equal(sa->x2, sb->x1, sa->y2, sb->y1, g.tolerance)) g.places.join(end_node(a), start_node(b));
    if (points_equal(sa->x2, sb->x2, sa->y2, sb->y2, g.tolerance)) g.places.join(end_node(a), end_node(b));
    Contact<JunctionKind> c = classify_junction(sa, sb, g.tolerance);
    switch (c.kind) {
    case JunctionKind::none:
        return;
    case JunctionKind::proper:
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
        meet_inside(g, b, c.x, c.y, add_node(g, a, along(sa, c.x, c.y), c.x, c.y));
        return;
    case JunctionKind::a_start_on_b:
        meet_inside(g, b, c.x, c.y, start_node(a));
        return;
    case JunctionKind::a_end_on_b:
        meet_inside(g, b, c.x, c.y, end_node(a));
        return;
    case JunctionKind::b_start_on_a:
        meet_inside(g, a, c.x, c.y, start_node(b));
        return;
    case JunctionKind::b_end_on_a:
        meet_inside(g, a, c.x, c.y, end_node(b));
        return;
    case JunctionKind::starts_meet:
        g.places.join(start_node(a), start_node(b));
        return;
    case JunctionKind::a_end_at_b_start:
        g.places.join(end_node(a), start_node(b));
        return;
    case JunctionKind::a_start_at_b_end:
        g.places.join(start_node(a), end_node(b));
        return;
    case JunctionKind::ends_meet:
        g.places.join(end_node(a), end_node(b));
        return;
    }
}

// The bridges of the multigraph whose edges join the given places: an edge
// is a bridge when no other path joins its ends. Found by a depth-first
// search with low links, kept on a stack of its own.
std::vector<char> find_bridges(int place_count, const std::vector<std::pair<int, int>>& edges) {
    // The edges at each place, in one array.
    std::vector<int> first(place_count + 1, 0), incident;
    for (const auto& e : edges) {
        first[e.first + 1]++;
        if (e.second != e.first) first[e.second + 1]++;
    }
    for (int p = 0; p < place_count; p++) first[p + 1] += first[p];
    incident.resize(first[place_count]);
    {
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (size_t e = 0; e < edges.size(); e++) {
            incident[fill[edges[e].first]++] = static_cast<int>(e);
            if (edges[e].second != edges[e].first) incident[fill[edges[e].second]++] = static_cast<int>(e);
        }
    }
    std::vector<char> bridge(edges.size(), 0);
    std::vector<int> order(place_count, -1), low(place_count, 0);
    struct Frame {
        int place, via_edge, next;
    };
    std::vector<Frame> stack;
    int counter = 0;
    for (int root = 0; root < place_count; root++) {
        if (order[root] >= 0) continue;
        order[root] = low[root] = counter++;
        stack.push_back(Frame{root, -1, first[root]});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < first[f.place + 1]) {
                const int e = incident[f.next++];
                if (e == f.via_edge) continue;
                const int other = edges[e].first == f.place ? edges[e].second : edges[e].first;
                if (order[other] < 0) {
                    order[other] = low[other] = counter++;
                    stack.push_back(Frame{other, e, first[other]});
                } else {
                    low[f.place] = std::min(low[f.place], order[other]);
                }
                continue;
            }
            const Frame done = f;
            stack.pop_back();
            if (stack.empty()) break;
            const int parent = stack.back().place;
            low[parent] = std::min(low[parent], low[done.place]);
            if (low[done.place] > order[parent]) bridge[done.via_edge] = 1;
        }
    }
    return bridge;
}

// A piece of a segment between two of its nodes.
struct Piece {
    int segment, from, to;
};

// The pieces of each segment between its nodes in order along it, segment
// by segment; nodes within the tolerance of each other are one place, and
// the segment's end stays the end of its last piece.
std::vector<Piece> cut_into_pieces(Graph& g) {
    const int count = static_cast<int>(g.segments.size());
    // The nodes on each segment's inside, by segment and then along it.
    std::vector<int> inside;
    for (int n = 2 * count; n < static_cast<int>(g.nodes.size()); n++) inside.push_back(n);
    std::sort(inside.begin(), inside.end(), [&](int a, int b) {
        const Node& p = g.nodes[a];
        const Node& q = g.nodes[b];
        if (p.segment != q.segment) return p.segment < q.segment;
        return p.t != q.t ? p.t < q.t : a < b;  // nodes at one place in the order they were made
    });
    std::vector<Piece> pieces;
    size_t k = 0;
    for (int i = 0; i < count; i++) {
        int from = start_node(i);
        auto step_to = [&](int to) {
            const Node& p = g.nodes[from];
            const Node& q = g.nodes[to];
            if (points_equal(p.x, q.x, p.y, q.y, g.tolerance)) {
                g.places.join(from, to);
                if (to == end_node(i) && !pieces.empty() && pieces.back().segment == i) pieces.back().to = to;
                return;
            }
            pieces.push_back(Piece{i, from, to});
            from = to;
        };
        for (; k < inside.size() && g.nodes[inside[k]].segment == i; k++) step_to(inside[k]);
        step_to(end_node(i));
    }
    return pieces;
}

// --- the graph of the ends alone ---
//
// The graph whose only joins are ends of different segments within the
// tolerance of each other, and whose edges are the whole segments, is a
// coarser picture of the graph above: each of its joins is one made there
// too (every pair of segments with such ends is visited), and each segment
// is there a path of its pieces from the place of its start to that of its
// end. A segment on a closed path of the ends' graph therefore has every
// piece on a closed path of the full graph (the pieces of the path's
// segments one after another), and when every segment lies on one, the
// full graph has no bridge: nothing is cut off, and the contacts need not
// be worked out. A join the ends' graph misses only makes it say no.

// At most this many ends filed in a cell are compared with a new end.
constexpr int ends_compared = 8;

// Whether every segment lies on a closed path of the ends' graph, with the
// joins that a grid of cells twice the tolerance a side finds: each end is
// compared with the first ends_compared ends filed in each of the two by
// two cells nearest to it, which hold every end within the tolerance of it.
bool closed_by_their_ends(const std::vector<const LDATA*>& segments, double tolerance) {
    const int count = static_cast<int>(segments.size());
    const double side = 2 * tolerance;
    if (!(side > 0) || !std::isfinite(side)) return false;
    auto end_x = [&](int n) { return n % 2 ? segments[n / 2]->x2 : segments[n / 2]->x1; };
    auto end_y = [&](int n) { return n % 2 ? segments[n / 2]->y2 : segments[n / 2]->y1; };
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (int n = 0; n < 2 * count; n++) {
        const double x = end_x(n), y = end_y(n);
        // An end that is not finite meets nothing, so its segment closes nothing.
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        // Plain comparisons: every value is finite here, and the sign of a
        // zero bound changes neither the origin nor the width.
        min_x = x < min_x ? x : min_x;
        min_y = y < min_y ? y : min_y;
        max_x = x > max_x ? x : max_x;
        max_y = y > max_y ? y : max_y;
    }
    // Columns and rows from 1 on, well within the keys of a cell table; a
    // drawing too wide for its tolerance is left to the full graph.
    constexpr double most_cells = 1e9;
    if (!((max_x - min_x) / side < most_cells && (max_y - min_y) / side < most_cells)) return false;
    const double origin_x = min_x - side, origin_y = min_y - side;
    CellTable cells;
    cells.reserve(2 * static_cast<size_t>(count));
    std::vector<int> next(2 * static_cast<size_t>(count), -1);  // per end: the end filed before it in its cell
    Places places;
    places.parent.resize(2 * static_cast<size_t>(count));
    for (int n = 0; n < 2 * count; n++) places.parent[n] = n;
    auto key = [](int64_t column, int64_t row) {
        return (static_cast<uint64_t>(column) << 32) | static_cast<uint64_t>(row);
    };
    // A bit per hash of a cell's key, at least eight bits an end, set once
    // an end is filed under a cell of that hash: most neighbour cells hold
    // no end, and a clear bit says so without a lookup in the table.
    int filter_shift = 64 - 6;
    while ((uint64_t{1} << (64 - filter_shift)) < 16 * static_cast<uint64_t>(count)) filter_shift--;
    std::vector<uint64_t> filter(size_t{1} << (64 - filter_shift - 6), 0);
    auto filter_bit = [&](uint64_t k) { return (k * 0x9E3779B97F4A7C15ull) >> filter_shift; };
    auto filed_under = [&](uint64_t k) {
        const uint64_t b = filter_bit(k);
        return (filter[b >> 6] >> (b & 63)) & 1 ? cells.find(k) : -1;
    };
    for (int n = 0; n < 2 * count; n++) {
        const double x = end_x(n), y = end_y(n);
        const double qx = (x - origin_x) / side, qy = (y - origin_y) / side;
        const int64_t column = static_cast<int64_t>(qx), row = static_cast<int64_t>(qy);
        // The neighbour on each axis on the side of the nearer border.
        const int64_t other_column = qx - column < 0.5 ? column - 1 : column + 1;
        const int64_t other_row = qy - row < 0.5 ? row - 1 : row + 1;
        auto compare_with = [&](int e) {
            for (int k = 0; e >= 0 && k < ends_compared; e = next[e], k++)
                if (e / 2 != n / 2 && points_equal(x, end_x(e), y, end_y(e), tolerance)) places.join(n, e);
        };
        compare_with(filed_under(key(other_column, row)));
        compare_with(filed_under(key(column, other_row)));
        compare_with(filed_under(key(other_column, other_row)));
        bool made;
        const uint64_t own = key(column, row);
        int& head = cells.find_or_add(own, made);
        if (made) filter[filter_bit(own) >> 6] |= uint64_t{1} << (filter_bit(own) & 63);
        if (!made) compare_with(head);
        next[n] = made ? -1 : head;
        head = n;
    }
    std::vector<int> place_of(2 * static_cast<size_t>(count), -1);
    int place_count = 0;
    std::vector<std::pair<int, int>> edges;
    edges.reserve(count);
    auto place = [&](int n) {
        const int root = places.find(n);
        if (place_of[root] < 0) place_of[root] = place_count++;
        return place_of[root];
    };
    for (int i = 0; i < count; i++) {
        arm_interrupt();  // a segment at a time, as the pairs of the full graph are taken
        edges.emplace_back(place(start_node(i)), place(end_node(i)));
    }
    const std::vector<char> bridge = find_bridges(place_count, edges);
    return std::none_of(bridge.begin(), bridge.end(), [](char b) { return b != 0; });
}

}  // namespace

bool drop_open_pieces(WorkingList list) {
    Graph g;
    g.tolerance = list.tolerance;
    for (const LDATA* s = list.head; s; s = s->next) g.segments.push_back(s);
    const int count = static_cast<int>(g.segments.size());
    if (count == 0) return false;
    // With an index, a list whose ends alone close every segment is known
    // to keep all of it; without one, the whole graph is made as ever.
    if (list.index && closed_by_their_ends(g.segments, g.tolerance)) return false;
    g.nodes.reserve(2 * count + count / 2);
    g.places.parent.reserve(2 * count + count / 2);
    for (int i = 0; i < count; i++) {
        const LDATA* s = g.segments[i];
        add_node(g, i, 0, s->x1, s->y1);
        add_node(g, i, 1, s->x2, s->y2);
    }
    visit_pairs_that_may_touch(list, g.segments, [&](int a, int b) { note_contact(g, a, b); });
    std::vector<Piece> pieces = cut_into_pieces(g);

    // Places numbered densely, and the pieces as edges between them.
    std::vector<int> place_of(g.nodes.size(), -1);
    int places = 0;
    for (size_t n = 0; n < g.nodes.size(); n++) {
        const int root = g.places.find(static_cast<int>(n));
        if (place_of[root] < 0) place_of[root] = places++;
        place_of[n] = place_of[root];
    }
    std::vector<std::pair<int, int>> edges;
    edges.reserve(pieces.size());
    for (const Piece& p : pieces) edges.emplace_back(place_of[p.from], place_of[p.to]);
    const std::vector<char> bridge = find_bridges(places, edges);
    if (std::none_of(bridge.begin(), bridge.end(), [](char b) { return b != 0; })) return false;

    // Each segment keeps the runs of its pieces that are no bridges: the
    // first run in its own record, every further one in a copy after it.
    std::vector<std::vector<std::pair<int, int>>> runs(count);  // node from, node to
    std::vector<char> changed(count, 0);
    for (size_t k = 0; k < pieces.size(); k++) {
        const Piece& p = pieces[k];
        if (bridge[k]) {
            changed[p.segment] = 1;
            continue;
        }
        auto& r = runs[p.segment];
        if (!r.empty() && pieces[k - 1].segment == p.segment && !bridge[k - 1])
            r.back().second = p.to;
        else
            r.emplace_back(p.from, p.to);
    }
    LDATA** link = &list.head;
    for (int i = 0; i < count; i++) {
        LDATA* s = *link;
        if (!changed[i]) {
            link = &s->next;
            continue;
        }
        const auto& r = runs[i];
        if (r.empty()) {
            *link = s->next;
            free_record(list.pools, s);
            continue;
        }
        const LDATA original = *s;
        LDATA* place = s;
        for (size_t k = 0; k < r.size(); k++) {
            LDATA* piece = place;
            if (k > 0) {
                piece = new_ldata(list.pools);
                copy_segment(&original, piece);
                piece->next = place->next;
                place->next = piece;
            }
            piece->x1 = g.nodes[r[k].first].x;
            piece->y1 = g.nodes[r[k].first].y;
            piece->x2 = g.nodes[r[k].second].x;
            piece->y2 = g.nodes[r[k].second].y;
            place = piece;
        }
        link = &place->next;
    }
    return true;
}

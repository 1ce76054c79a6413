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
#include <numeric>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/pair_index.h"
#include "geometry/point_grid.h"
#include "regions/regions.h"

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

struct Graph {
    std::vector<const LDATA*> segments;
    std::vector<Node> nodes;                // the first two of each segment are its ends
    std::vector<std::vector<int>> on;       // per segment: its nodes beyond its ends
    Places places;
};

int add_node(Graph& g, int segment, double t, double x, double y) {
    g.nodes.push_back(Node{segment, t, x, y});
    g.places.parent.push_back(static_cast<int>(g.nodes.size()) - 1);
    return static_cast<int>(g.nodes.size()) - 1;
}

int start_node(int segment) { return 2 * segment; }
int end_node(int segment) { return 2 * segment + 1; }

// A node on the segment at the point (an interior contact), joined to the
// node `other` of the segment it meets.
void meet_inside(Graph& g, int segment, double x, double y, int other) {
    const LDATA* s = g.segments[segment];
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    int n = add_node(g, segment, along(s, x, y), x, y);
    g.on[segment].push_back(n);
    g.places.join(n, other);
}

// Notes where segments a and b meet, as the contact classification finds.
void note_contact(Graph& g, int a, int b) {
    Contact<JunctionKind> c = classify_junction(g.segments[a], g.segments[b]);
    switch (c.kind) {
    case JunctionKind::none:
        return;
    case JunctionKind::proper: {
        int n = add_node(g, a, along(g.segments[a], c.x, c.y), c.x, c.y);
        g.on[a].push_back(n);
        meet_inside(g, b, c.x, c.y, n);
        return;
    }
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

// Every pair of segments that may touch, each once: those whose boxes come
// within the contact margin of each other, found in a grid.
template <typename Visit>
void near_pairs(const LDATA* list, const std::vector<const LDATA*>& segments, Visit visit) {
    double magnitude, longest;
    const Extent bounds = list_bounds(list, magnitude, longest);
    const double margin = contact_margin(longest);
    if (!std::isfinite(margin) || !finite_box(bounds)) {
        for (size_t a = 0; a < segments.size(); a++)
            for (size_t b = a + 1; b < segments.size(); b++) visit(static_cast<int>(a), static_cast<int>(b));
        return;
    }
    std::vector<double> sizes;
    for (const LDATA* s : segments) {
        double size = std::fmax(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1));
        if (std::isfinite(size)) sizes.push_back(size);
    }
    PairGrid grid;
    grid_reset(grid, bounds, cell_side(sizes, margin));
    for (size_t p = 0; p < segments.size(); p++) {
        if (ldata_length(segments[p]) < shortest_indexed)
            grid_insert_everywhere(grid, static_cast<int>(p));
        else
            grid_insert_segment(grid, static_cast<int>(p), segments[p]);
    }
    std::vector<int> found;
    for (size_t p = 0; p < segments.size(); p++) {
        // A short segment may meet anything along its line; every query
        // hands it over, and it asks about every segment itself.
        if (ldata_length(segments[p]) < shortest_indexed ||
            !grid_query(grid, segment_box(segments[p], margin), found)) {
            for (size_t q = p + 1; q < segments.size(); q++) visit(static_cast<int>(p), static_cast<int>(q));
            continue;
        }
        for (int q : found)
            if (q > static_cast<int>(p)) visit(static_cast<int>(p), q);
    }
}

// The bridges of the multigraph whose edges join the given places: an edge
// is a bridge when no other path joins its ends. Found by depth-first
// search with low links, kept on a stack of its own.
std::vector<char> find_bridges(int place_count, const std::vector<std::pair<int, int>>& edges) {
    std::vector<std::vector<int>> incident(place_count);
    for (size_t e = 0; e < edges.size(); e++) {
        incident[edges[e].first].push_back(static_cast<int>(e));
        if (edges[e].second != edges[e].first) incident[edges[e].second].push_back(static_cast<int>(e));
    }
    std::vector<char> bridge(edges.size(), 0);
    std::vector<int> order(place_count, -1), low(place_count, 0);
    struct Frame {
        int place, via_edge;
        size_t next;
    };
    std::vector<Frame> stack;
    int counter = 0;
    for (int root = 0; root < place_count; root++) {
        if (order[root] >= 0) continue;
        order[root] = low[root] = counter++;
        stack.push_back(Frame{root, -1, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < incident[f.place].size()) {
                int e = incident[f.place][f.next++];
                if (e == f.via_edge) continue;
                int other = edges[e].first == f.place ? edges[e].second : edges[e].first;
                if (order[other] < 0) {
                    order[other] = low[other] = counter++;
                    stack.push_back(Frame{other, e, 0});
                } else {
                    low[f.place] = std::min(low[f.place], order[other]);
                }
                continue;
            }
            Frame done = f;
            stack.pop_back();
            if (stack.empty()) break;
            int parent = stack.back().place;
            low[parent] = std::min(low[parent], low[done.place]);
            if (low[done.place] > order[parent]) bridge[done.via_edge] = 1;
        }
    }
    return bridge;
}

}  // namespace

bool drop_open_pieces(LDATA*& list) {
    Graph g;
    for (const LDATA* s = list; s; s = s->next) g.segments.push_back(s);
    const int count = static_cast<int>(g.segments.size());
    if (count == 0) return false;
    g.on.resize(count);
    for (int i = 0; i < count; i++) {
        const LDATA* s = g.segments[i];
        add_node(g, i, 0, s->x1, s->y1);
        add_node(g, i, 1, s->x2, s->y2);
    }
    // Ends within the tolerance of each other are one place, as the tracer
    // takes a segment that starts where the current one ends.
    {
        std::vector<double> xs, ys;
        for (int n = 0; n < 2 * count; n++) {
            xs.push_back(g.nodes[n].x);
            ys.push_back(g.nodes[n].y);
        }
        PointGrid ends = make_point_grid(xs, ys);
        const double reach = 2 * settings.tolerance;
        std::vector<int> near;
        for (int n = 0; n < 2 * count; n++) {
            const Node& a = g.nodes[n];
            points_in_box(ends, a.x - reach, a.y - reach, a.x + reach, a.y + reach, near);
            for (int m : near)
                if (m > n && points_equal(a.x, g.nodes[m].x, a.y, g.nodes[m].y)) g.places.join(n, m);
        }
    }
    near_pairs(list, g.segments, [&](int a, int b) { note_contact(g, a, b); });

    // The pieces of each segment between its nodes in order along it; nodes
    // within the tolerance of each other along a segment are one place.
    struct Piece {
        int segment, from, to;  // nodes
    };
    std::vector<Piece> pieces;
    for (int i = 0; i < count; i++) {
        std::vector<int> along_it{start_node(i)};
        along_it.insert(along_it.end(), g.on[i].begin(), g.on[i].end());
        along_it.push_back(end_node(i));
        std::stable_sort(along_it.begin() + 1, along_it.end() - 1,
                         [&](int a, int b) { return g.nodes[a].t < g.nodes[b].t; });
        int from = along_it[0];
        for (size_t k = 1; k < along_it.size(); k++) {
            int to = along_it[k];
            const Node& p = g.nodes[from];
            const Node& q = g.nodes[to];
            if (points_equal(p.x, q.x, p.y, q.y)) {
                g.places.join(from, to);
                // The segment's end stays the end of its last piece.
                if (to == end_node(i) && !pieces.empty() && pieces.back().segment == i) pieces.back().to = to;
                continue;
            }
            pieces.push_back(Piece{i, from, to});
            from = to;
        }
    }
    // Places numbered densely.
    std::vector<int> place_of(g.nodes.size(), -1);
    int places = 0;
    for (size_t n = 0; n < g.nodes.size(); n++) {
        int root = g.places.find(static_cast<int>(n));
        if (place_of[root] < 0) place_of[root] = places++;
        place_of[n] = place_of[root];
    }
    std::vector<std::pair<int, int>> edges;
    for (const Piece& p : pieces) edges.emplace_back(place_of[p.from], place_of[p.to]);
    std::vector<char> bridge = find_bridges(places, edges);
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
        if (!r.empty() && k > 0 && pieces[k - 1].segment == p.segment && !bridge[k - 1])
            r.back().second = p.to;
        else
            r.emplace_back(p.from, p.to);
    }
    LDATA** link = &list;
    int i = 0;
    while (LDATA* s = *link) {
        if (!changed[i]) {
            link = &s->next;
            i++;
            continue;
        }
        const auto& r = runs[i];
        i++;
        if (r.empty()) {
            *link = s->next;
            free_record(s);
            continue;
        }
        LDATA original = *s;
        LDATA* place = s;
        for (size_t k = 0; k < r.size(); k++) {
            LDATA* piece = place;
            if (k > 0) {
                piece = new_ldata();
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

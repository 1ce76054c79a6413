// A uniform grid over a fixed set of points, each carrying the id it was
// given, for the searches that ask which of many points lie in a box.
//
// The grid covers the points' bounding box with about one cell per point;
// a point or box beyond it is clamped to the border cells, so a query never
// misses a point that lies in its box, whatever the coordinates.
#pragma once

#include <vector>

struct PointGrid {
    double min_x, min_y;
    double cell_w, cell_h;  // 0 when the points share that coordinate
    int columns, rows;
    std::vector<int> start;  // points of cell c: ids[start[c] .. start[c + 1])
    std::vector<int> ids;
    std::vector<double> xs, ys;  // the points by id
};

// Files the points (xs[i], ys[i]) under their ids i.
PointGrid make_point_grid(std::vector<double> xs, std::vector<double> ys);

// The ids of the points in the closed box, ascending.
void points_in_box(const PointGrid& grid, double min_x, double min_y, double max_x, double max_y,
                   std::vector<int>& found);

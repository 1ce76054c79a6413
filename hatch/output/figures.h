// Figures and patterns: the figure read from the host's figure file (.jwk),
// its placement over the hatch area (tiled, on a grid, scattered), and the
// line patterns brickwork, fans and barbed lines.
//
// Placement and patterns work in the hatch frame of the first hatch angle,
// on the extent of all regions, and write through the output file held in
// current_file.
#pragma once

#include <cstdint>

#include "store/store.h"

// --- the figure ---

// Width and height of the figure, measured on its line records only (line
// type 9 included). Without line records both are -200000.
struct FigureExtent {
    double width;
    double height;
};

extern FigureExtent figure_extent;

// The figure's entities, each list in the reverse of the file order.
extern ZDATA* figure_lines;
extern CDATA* figure_arcs;
extern PDATA* figure_points;

// Reads the figure file named by /f (".jwk" appended) into the figure lists
// and figure_extent, scaled by /g and, for /s6, turned back by the first
// hatch angle. Any fault of the name or the file ends the run with a message.
void read_figure_file();

// --- figure placement (frame coordinates) ---

// /s5: copies on a grid of the figure's own width and height, each clipped to
// the hatch area.
void tile_figures();

// /s6: whole copies on a grid of /w by the first pitch, written when their
// placement point lies in the hatch area.
void grid_figures();

// /r: random_count copies at pseudo-random points of the extent, clipped
// (/s5) or whole (/s6).
void scatter_figures();

// One copy with its origin at (dx, dy), cut at every boundary; only the
// pieces inside the hatch area are written.
void place_figure_clipped(double dx, double dy);

// One whole copy with its origin at (dx, dy), written only when that point
// is inside the hatch area. Returns 1 when written, else 0.
int place_figure_whole(double dx, double dy);

// The pseudo-random generator of the scatter: one 32-bit state.
void seed_random(uint32_t seed);
int draw_random();  // 0 to 32767

// --- patterns (frame coordinates) ---

void brick_hatch();  // /s4: courses and staggered joints
void fan_hatch();    // /s7: fans of segments between a base line and a zigzag
void barb_hatch();   // /s8: slanted lines with a barb near each end

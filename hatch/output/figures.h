// Figures and patterns: the figure read from the host's figure file (.jwk),
// its placement over the hatch area (tiled, on a grid, scattered), and the
// line patterns brickwork, fans and barbed lines.
//
// Placement and patterns work in the hatch frame of the first hatch angle,
// on the extent of all regions (hatch_extent), and write to the output file
// they are given through the writer and the clipping of the line hatch.
#pragma once

#include <cstdint>

#include "run/textfile.h"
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
// the hatch area, bottom to top, left to right. A figure without line records
// has no size and places nothing.
void tile_figures(TextFile* out);

// /s6: whole copies on a grid of /w by the first pitch, written when their
// placement point lies in the hatch area.
void grid_figures(TextFile* out);

// /r: random_count attempts at pseudo-random points of the extent, clipped
// (/s5) or whole (/s6). The generator is seeded from the extent, so the same
// selection always gives the same scatter.
void scatter_figures(TextFile* out);

// One copy with its origin at (dx, dy), cut at every boundary; only the
// pieces inside the hatch area are written.
void place_figure_clipped(TextFile* out, double dx, double dy);

// One whole copy with its origin at (dx, dy), written only when that point
// is inside the hatch area. Returns 1 when written, else 0.
int place_figure_whole(TextFile* out, double dx, double dy);

// The pseudo-random generator of the scatter: one 32-bit state, set by the
// seed; each draw advances it and returns a value from 0 to 32767.
void seed_random(uint32_t seed);
int draw_random();

// True when there is no boundary to hatch: the extent of the regions is
// still inside out. Every placement and pattern then writes nothing.
bool extent_is_empty();

// Ends the run with a message when a loop that steps from below low past
// high would not end in reasonable time: a step that is not a positive
// finite number, one that takes more than a million steps across, or one
// lost in the rounding of coordinates of that size.
void require_usable_step(double step, double low, double high);

// --- patterns (frame coordinates) ---

void brick_hatch(TextFile* out);  // /s4: courses and staggered joints
void fan_hatch(TextFile* out);    // /s7: fans of segments between a base line and a zigzag
void barb_hatch(TextFile* out);   // /s8: slanted lines with a barb near each end

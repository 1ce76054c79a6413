// Figures and patterns: the figure read from the host's figure file (.jwk),
// its placement over the hatch area (tiled, on a grid, scattered), and the
// line patterns brickwork, fans and barbed lines.
//
// Placement and patterns work in the hatch area entered in the frame of the
// first hatch angle, on its extent, and write through the writer record they
// are given and the clipping of the hatch area.
#pragma once

#include <cstdint>

#include "stages/output/writer.h"
#include "model/settings.h"
#include "model/store.h"

struct HatchArea;

// --- the figure ---

// Width and height of the figure, measured on its line records only (line
// type 9 included). Without line records both are -2 beyond_drawing, the
// size of an empty extent.
struct FigureExtent {
    double width;
    double height;
};

// The figure's entities, each list in the reverse of the file order, and its
// size.
struct Figure {
    FigureExtent extent;
    ZDATA* lines;
    CDATA* arcs;
    PDATA* points;
};

// Reads the figure file named by /f (".jwk" appended), scaled by /g and, for
// /s6, turned back by the first hatch angle. Any fault of the name or the
// file ends the run with a message.
Figure read_figure_file(Drawing& drawing, const Settings& settings);

// --- figure placement (frame coordinates) ---

// /s5: copies on a grid of the figure's own width and height, each clipped to
// the hatch area, bottom to top, left to right. A figure without line records
// has no size and places nothing.
void tile_figures(ResultWriter& w, const HatchArea& area, const Figure& figure);

// /s6: whole copies on a grid of /w by the first pitch, written when their
// placement point lies in the hatch area.
void grid_figures(ResultWriter& w, const HatchArea& area, const Figure& figure);

// The pseudo-random generator of the scatter: one 32-bit state, set by the
// seed; each draw advances it and returns a value from 0 to 32767.
struct ScatterRandom {
    uint32_t state;
};

int draw_random(ScatterRandom& random);

// /r: random_count attempts at pseudo-random points of the extent, clipped
// (/s5) or whole (/s6). The generator is seeded from the extent, so the same
// selection always gives the same scatter; it is left after the last draw.
void scatter_figures(ResultWriter& w, const HatchArea& area, const Figure& figure,
                     ScatterRandom& random);

// One copy with its origin at (dx, dy), cut at every boundary; only the
// pieces inside the hatch area are written.
void place_figure_clipped(ResultWriter& w, const HatchArea& area, const Figure& figure, double dx,
                          double dy);

// One whole copy with its origin at (dx, dy), written only when that point
// is inside the hatch area. Returns whether it was written.
bool place_figure_whole(ResultWriter& w, const HatchArea& area, const Figure& figure, double dx,
                        double dy);

// --- patterns (frame coordinates) ---

// Ends the run with the message of a step too small when the placements of
// the chosen figure kind (tiled, on a grid, scattered) would not end in
// reasonable time over the extent, as the placing itself would.
void require_figure_steps(const Settings& settings, const Extent& extent, const Figure& figure);

// The same for the steps of the chosen pattern kind (bricks, fans, barbs).
void require_pattern_steps(const Settings& settings, const Extent& extent);

void brick_hatch(ResultWriter& w, const HatchArea& area);  // /s4: courses and staggered joints
void fan_hatch(ResultWriter& w, const HatchArea& area);    // /s7: fans of segments between a base line and a zigzag
void barb_hatch(ResultWriter& w, const HatchArea& area);   // /s8: slanted lines with a barb near each end

// Hatch generation: the region outlines, the line hatch and the dispatch to
// the generator of the chosen hatch kind, and the reference-angle adjustment.
// Every generator works in the hatch area (stages/output/hatch_area.h).
#pragma once

#include "stages/output/figures.h"
#include "stages/output/hatch_area.h"
#include "stages/output/writer.h"
#include "model/settings.h"
#include "model/store.h"

// The whole hatch output for the region set and text boxes: region outlines
// (/j), then the generator of the chosen hatch kind in the hatch area of the
// base point. `figure` is the figure of the figure kinds (unused otherwise).
// The line hatch moves each family's frame in and out again; every other
// kind leaves the loops and arcs in the frame of the first angle. Returns
// how many lines, arcs, points and outlines it drew.
long long generate_hatch(ResultWriter& w, RecordPools& pools, GRP* regions, IRP* text_boxes, CDATA* arcs,
                         RegionMode region_mode, const Figure& figure);

// Ends the run with the message of a step too small when any step of the
// chosen kind would (every line family's pitch in its own frame, the figure
// or pattern steps in the frame of the first angle), so that it happens
// before anything is written.
void require_usable_steps(const Settings& settings, const HatchArea& area, const Figure& figure);

// The /s1, /s2, /s3 generator: one family of single, double or triple lines
// per hatch angle, each swept in its own frame, which is left again after it.
void line_hatch(ResultWriter& w, HatchArea& area);

// Adds the direction of the reference line to all four hatch angles and
// turns each result by half a turn into -pi/2 .. pi/2 where needed.
void apply_reference_angle(Settings& settings, double reference);

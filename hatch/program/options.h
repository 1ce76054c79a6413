// The option words that set the settings (command line, command file,
// hatchlog.txt), the checks of their values, and the log of a run's settings.
#pragma once

#include "base/bounds.h"
#include "base/textfile.h"
#include "model/settings.h"

// Ends the run when a value that the chosen hatch kind uses as a loop step
// is not positive (a division count below 1 for the fan). Called before
// the input is read.
void check_settings(const Settings& settings);

// Ends the run when a pitch, the line gap or a brick size, times size_factor
// (the layer-group scale with /b, else 1), is within the drawing's
// coincidence tolerance of zero (a size the chosen hatch kind does not use:
// within the lesser of that tolerance and initial_tolerance). Called once
// the tolerance of the drawing is known, before prepare_angles.
void check_sizes(const Settings& settings, double tolerance, double size_factor);

// Angles to radians; pitches along the axis for /v. A pitch along the axis
// that, times size_factor, comes within the tolerance of zero for a family
// drawn ends the run.
void prepare_angles(Settings& settings, double tolerance = initial_tolerance, double size_factor = 1.0);

// Multiplies the sizes by the scale of the header layer group (/b).
void apply_layer_group_scale(Settings& settings, double scale);

// Unset output attributes take the header attributes.
void resolve_output_attrs(Settings& settings, int header_layer, int header_line_type, int header_colour);

// Applies the option lines of the previous run's hatchlog.txt when a word
// from the second on begins with /i; the log is read through the run's
// file slot, which is empty again afterwards.
void reuse_previous_settings(Settings& settings, TextFile*& open_file, int count, char** words);

// Interprets the words from the second on.
void parse_options(Settings& settings, int count, char** words);

// Splits a line into at most limit words at runs of blanks (tabs are no
// separators). The words point into line, which is changed in place.
int split_words(char* line, char** words, int limit);

// The value of an attribute letter of /h and /l: x or X -1, 1-9, a-j 10-19.
int attr_digit(char c);

// Reads the /h letters into output_attrs.
void parse_output_attrs(Settings& settings, const char* text);

// Writes the effective settings as option lines.
void echo_settings(const Settings& settings, TextFile* log);

// The layer group of the region outlines behind /j, as the option word and
// the text command "/j" give it: hexadecimal, of which the low 32 bits are
// kept, so that the group the log writes with its 32 bits (-1 as ffffffff)
// reads back as the same value. False, with the group unchanged, when no
// digit follows.
bool read_outline_group(const char* text, int& group);

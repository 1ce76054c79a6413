// Exchange file: intake of the records of jwc_temp.txt into the entity store.
#pragma once

#include "run/textfile.h"

// Length of the line buffer: at most 249 bytes of a line are read at a time.
constexpr int record_buffer_size = 250;

// Reads every line once for "cn0" records, then rewinds the file.
void prescan_text_type0(TextFile* file);

// Reads every record of the file into the entity store and the settings.
void read_entities(TextFile* file);

struct CDATA;
// Reads the fields of one "ci" record into a new CDATA pushed on list.
// Also used by the figure reader with its own list. A record without centre
// and radius makes nothing.
void read_arc(const char* line, CDATA*& list);

// Widens the intake's extent to hold both points.
void extend_extent(double x1, double y1, double x2, double y2);

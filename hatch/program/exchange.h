// Exchange file: intake of the records of jwc_temp.txt into the entity store.
#pragma once

#include "base/bounds.h"
#include "base/textfile.h"
#include "model/settings.h"
#include "model/store.h"

// Reads every line once for "cn0" records, then rewinds the file.
void prescan_text_type0(TextFile* file, IntakeState& intake);

// Reads every record of the file into the drawing and the settings.
void read_entities(TextFile* file, Drawing& drawing, Settings& settings);

struct CDATA;
// Reads the fields of one "ci" record into a new CDATA pushed on list.
// Also used by the figure reader with its own list. A record without centre
// and radius makes nothing.
void read_arc(RecordPools& pools, IntakeState& intake, const char* line, CDATA*& list);

// Widens the extent to hold both points.
void extend_extent(Extent& e, double x1, double y1, double x2, double y2);

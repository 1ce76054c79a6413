// Exchange-file writer: the records of the result, the attribute cache and
// the closing attribute group.
#pragma once

#include "run/textfile.h"

// The attribute values last written; -1 means nothing written since the
// last reset.
struct AttributeCache {
    int layer;
    int line_type;
    int colour;
    int pen;
};

extern AttributeCache attribute_cache;

// Forgets every value written so far, so the next group writes all records.
void reset_attribute_cache();

// "lg", "ly", "lc", "lt" with the header values, always, in this order.
void write_closing_attributes(TextFile* out);

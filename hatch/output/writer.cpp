// Exchange-file writer.
#include "output/writer.h"

#include "store/store.h"

AttributeCache attribute_cache = {-1, -1, -1, -1};

void reset_attribute_cache() { attribute_cache = AttributeCache{-1, -1, -1, -1}; }

void write_closing_attributes(TextFile* out) {
    text_printf(out, "%s%x\n", "lg", static_cast<unsigned>(intake.header.layer_group));
    text_printf(out, "%s%x\n", "ly", static_cast<unsigned>(intake.header.layer));
    text_printf(out, "%s%d\n", "lc", intake.header.colour);
    text_printf(out, "%s%d\n", "lt", intake.header.line_type);
}

// Helpers shared by the unit tests.
#include "test_support.h"

#include "settings/settings.h"
#include "store/store.h"

void reset_run_state() {
    set_default_settings();
    reset_entity_store();
}

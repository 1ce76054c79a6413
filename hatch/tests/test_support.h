// Helpers shared by the unit tests.
#pragma once

// Defaults in the settings and an empty entity store, as at the start of a run.
void reset_run_state();

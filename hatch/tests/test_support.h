// Helpers shared by the unit tests.
#pragma once

// Defaults in the settings and an empty entity store, as at the start of a run.
void reset_run_state();

#include <filesystem>

// The folder the test program started in. The child process of a death test
// starts, on Windows, in the parent's current folder (a test's own folder) and
// runs the test again from its start; it learns the start folder through the
// environment that it inherits.
std::filesystem::path test_start_folder();

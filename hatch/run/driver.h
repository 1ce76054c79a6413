// The run sequence of hatch.
#pragma once

// Runs hatch with its command line; returns the exit status of a complete run
// (failures and interruptions end the process on their own).
int hatch_main(int argc, char** argv);

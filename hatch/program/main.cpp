// hatch: entry point; the run sequence lives in driver.cpp.
#include "program/driver.h"

int main(int argc, char** argv) { return hatch_main(argc, argv); }

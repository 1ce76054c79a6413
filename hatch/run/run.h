// Run control: the shared file slot, the message path, interrupts and the
// square root that reports a negative argument.
#pragma once

#include "run/textfile.h"

// The file currently open for the run: the log, the input or the output.
// At most one of them is open at a time; the message path decides by it
// where a failure message goes.
extern TextFile* current_file;

// Name of the exchange file in the current directory.
extern const char* const exchange_file_name;

// Opens name into current_file; returns whether it could be opened.
bool open_current_file(const char* name, const char* mode);

// Closes the file held in the slot and empties the slot.
void close_file(TextFile*& slot);

// Writes the bell character (code 7) to standard output.
void ring_bell();

// Rings the bell, writes the message record and ends the run with status 1.
[[noreturn]] void fatal_error(const char* message);

// Writes the message record into the exchange file (created anew when no
// file is open) and ends the run with status 1.
[[noreturn]] void write_message_and_exit(const char* message);

// Installs the interrupt handler for the console's interrupt and break
// signals. An interrupt noted since the previous call is carried out here:
// the interruption record follows the complete records written so far and
// the run ends with status 0. Called from the long loops.
void arm_interrupt();

#ifdef HATCH_TEST_SEAMS
// Test seam: the nth call of arm_interrupt from now on raises the interrupt
// signal itself before it checks for a pending interrupt (0 switches it off).
void raise_interrupt_at(long nth);
#endif

// Carries out an interruption now; does not return.
[[noreturn]] void on_interrupt(int signal_number);

// Square root that reports a negative argument on the console and yields 0.
// A negative argument comes from rounding where a line just touches a circle
// or an ellipse: 0 takes it as the touch it is instead of putting NaN into
// the geometry, and the console line shows that it happened. Every square
// root of the program goes through here.
double checked_sqrt(double value);

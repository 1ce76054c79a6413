// Run control: the message path, interrupts and the square root that
// reports a negative argument.
//
// How a run ends: a stage never ends the process. Where the run cannot go on
// (a failure with its message, or an interruption noticed at a check of
// arm_interrupt), it throws an EndOfRun, and only the driver (run_to_its_end
// in program/driver.cpp) catches it: the driver writes the message record or the
// interruption record and returns the exit status, which main returns. No
// other code catches an EndOfRun, and no code but main's return ends the
// process, so every stage can be called again in the same process.
#pragma once

#include <string>

#include "base/textfile.h"

// The early end of a run, thrown where the run must end and caught by the
// driver alone.
struct EndOfRun {
    enum class Kind {
        failure,       // the message record (with the bell), exit status 1
        interruption,  // the interruption record after the complete records, exit status 0
    };
    Kind kind;
    std::string message;  // the failure's message as its record holds it after "h#"; empty for an interruption
};

// Name of the exchange file in the current directory.
constexpr const char* exchange_file_name = "jwc_temp.txt";

// Opens name into the slot, the run's one open file (the log, the input or
// the output: at most one of them is open at a time, and the message path
// decides by it where a failure message goes); returns whether it could be
// opened.
bool open_current_file(TextFile*& slot, const char* name, const char* mode);

// Closes the file held in the slot and empties the slot.
void close_file(TextFile*& slot);

// Writes the bell character (code 7) to standard output.
void ring_bell();

// Rings the bell and ends the run with the message: throws the failure,
// which carries a copy of the text, so a message built in a local buffer may
// be passed.
[[noreturn]] void fatal_error(const char* message);

// Installs the interrupt handler for the console's interrupt and break
// signals. An interrupt noted since the previous call ends the run here: it
// throws the interruption (and the interrupt counts as carried out). Called
// from the long loops.
void arm_interrupt();

#ifdef HATCH_TEST_SEAMS
// Test seam: the nth call of arm_interrupt from now on raises the interrupt
// signal itself before it checks for a pending interrupt (0 switches it off).
void raise_interrupt_at(long nth);
#endif

// The driver's end of a run that a failure ended: writes the message record
// into the run's open file when it is open for writing, whose complete
// records stay before it (a file open for reading is closed, and the
// exchange file is created anew when none is open for writing); the slot is
// empty afterwards. Returns the exit status, 1. When the exchange file
// cannot be opened, the console says so instead.
int write_message_record(TextFile*& open_file, const std::string& message);

// The driver's end of an interrupted run: the interruption record after the
// complete records written so far into the run's open file, on the console
// as well. Returns the exit status, 0 (1 when the output cannot be opened
// and the failure's message takes its place).
int write_interruption_record(TextFile*& open_file);

// Square root that reports a negative argument on the console and yields 0.
// A negative argument comes from rounding where a line just touches a circle
// or an ellipse: 0 takes it as the touch it is instead of putting NaN into
// the geometry, and the console line shows that it happened. Every square
// root of the program goes through here.
double checked_sqrt(double value);

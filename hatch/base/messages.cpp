// The message path: failure records, the interruption record and the
// square-root domain message.
#include <cmath>
#include <csignal>

#include "base/message_texts.h"
#include "base/run.h"

namespace {

volatile std::sig_atomic_t interrupt_pending = 0;

#ifdef HATCH_TEST_SEAMS
// Interrupt seam for tests: calls of arm_interrupt left until it raises.
long arm_calls_until_raise = 0;
#endif

// Signal handler: only notes the interrupt, so that the record it leads to
// never lands in the middle of a record being written.
extern "C" void note_interrupt(int signal_number) {
    interrupt_pending = 1;
    std::signal(signal_number, note_interrupt);
}

// The platform's console interrupt and break signals.
const int interrupt_signals[] = {
    SIGINT,
#ifdef _WIN32
    SIGBREAK,
#else
    SIGQUIT,
#endif
};

}  // namespace

bool open_current_file(TextFile*& slot, const char* name, const char* mode) {
    slot = open_text_file(name, mode);
    return slot != nullptr;
}

void close_file(TextFile*& slot) {
    text_close(slot);
    slot = nullptr;
}

void ring_bell() { console_printf("%c", 7); }

void fatal_error(const char* message) {
    ring_bell();
    throw EndOfRun{EndOfRun::Kind::failure, message};
}

int write_message_record(TextFile*& current_file, const std::string& message) {
    if (current_file && current_file->reading) close_file(current_file);
    if (!current_file && !open_current_file(current_file, exchange_file_name, "w")) {
        console_printf(file_open_failed_format, exchange_file_name);
        return 1;
    }
    text_printf(current_file, "h#%s\n", message.c_str());
    close_file(current_file);
    return 1;
}

#ifdef HATCH_TEST_SEAMS
void raise_interrupt_at(long nth) { arm_calls_until_raise = nth; }
#endif

void arm_interrupt() {
    // Installing a handler is a system call; the long loops call this once
    // per element, so it is done once, and the handler reinstalls itself
    // after each signal.
    static bool installed = false;
    if (!installed) {
        for (int s : interrupt_signals) std::signal(s, note_interrupt);
        installed = true;
    }
#ifdef HATCH_TEST_SEAMS
    if (arm_calls_until_raise > 0 && --arm_calls_until_raise == 0) std::raise(SIGINT);
#endif
    if (interrupt_pending) {
        interrupt_pending = 0;
        throw EndOfRun{EndOfRun::Kind::interruption, std::string()};
    }
}

int write_interruption_record(TextFile*& current_file) {
    if (current_file && current_file->reading) close_file(current_file);
    if (!current_file && !open_current_file(current_file, exchange_file_name, "w")) {
        ring_bell();
        return write_message_record(current_file, output_open_failed);
    }
    text_printf(current_file, "%s", interruption_record);
    console_printf("%s", interruption_record);
    close_file(current_file);
    return 0;
}

double checked_sqrt(double value) {
    if (value < 0) {
        console_printf(sqrt_domain_format, value);
        return 0.0;
    }
    return std::sqrt(value);
}

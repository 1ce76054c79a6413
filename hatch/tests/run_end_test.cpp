// The end of a run: a stage throws the run's end and the driver alone writes
// its record after the complete records and gives the exit status.
#include <gtest/gtest.h>

#include <string>

#include "program/driver.h"
#include "base/run.h"
#include "scratch_folder.h"

namespace {

class DriverEnd : public ScratchFolderTest {
protected:
    RunContext run;
};

// What the run has open when it ends.
enum class Open {
    nothing,
    input,   // the exchange file, for reading
    output,  // the new exchange file, one record written
};

TEST_F(DriverEnd, RecordFollowsTheCompleteRecords) {
    const std::string interrupted = "hq処理を中断しました\r\n";
    struct Case {
        const char* name;
        Open open;
        bool interrupt;  // else a failure with the message "bad\n"
        int status;
        std::string bytes;  // the exchange file afterwards
    } cases[] = {
        {"failure, nothing open", Open::nothing, false, 1, "h#bad\r\n\r\n"},
        {"failure while reading", Open::input, false, 1, "h#bad\r\n\r\n"},
        {"failure while writing", Open::output, false, 1, "ln 1\r\nh#bad\r\n\r\n"},
        {"interrupt, nothing open", Open::nothing, true, 0, interrupted},
        {"interrupt while reading", Open::input, true, 0, interrupted},
        {"interrupt while writing", Open::output, true, 0, "ln 1\r\n" + interrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(exchange_file_name, "input\r\n");
        const int status = run_to_its_end(run, [&] {
            if (c.open == Open::input) open_current_file(run.current_file, exchange_file_name, "r");
            if (c.open == Open::output) {
                open_current_file(run.current_file, exchange_file_name, "w");
                text_printf(run.current_file, "ln 1\n");
            }
            if (c.interrupt) {
                raise_interrupt_at(1);
                arm_interrupt();
            } else {
                fatal_error("bad\n");
            }
            ADD_FAILURE() << "the stage went on";
            return 2;
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(read_bytes(exchange_file_name), c.bytes);
        EXPECT_EQ(run.current_file, nullptr);
        EXPECT_NO_THROW(arm_interrupt());  // an interrupt ends one run only
    }
}

// A body that returns gives its own status and writes nothing more.
TEST_F(DriverEnd, CompleteRunGivesItsStatus) {
    write_bytes(exchange_file_name, "input\r\n");
    EXPECT_EQ(run_to_its_end(run, [] { return 0; }), 0);
    EXPECT_EQ(read_bytes(exchange_file_name), "input\r\n");
}

// A failure that has no exchange file to write into ends with status 1 all
// the same (the console names the file).
TEST_F(DriverEnd, FailureWithoutAnOutputStillEndsWithStatusOne) {
    fail_opening(exchange_file_name, 'w', 1);
    EXPECT_EQ(run_to_its_end(run, []() -> int { fatal_error("bad"); }), 1);
    fail_opening(nullptr, 'w', 0);
    EXPECT_FALSE(file_exists(exchange_file_name));
}

// An interrupt whose exchange file cannot be made at the first try ends as
// that failure, with its message.
TEST_F(DriverEnd, InterruptWithoutAnOutputEndsAsTheOutputFailure) {
    fail_opening(exchange_file_name, 'w', 1);
    EXPECT_EQ(run_to_its_end(run, [] {
        raise_interrupt_at(1);
        arm_interrupt();
        return 2;
    }), 1);
    fail_opening(nullptr, 'w', 0);
    EXPECT_EQ(read_bytes(exchange_file_name), "h#出力ﾌｧｲﾙがｵｰﾌﾟﾝできません。\r\r\n\r\n");
}

}  // namespace

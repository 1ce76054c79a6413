// A failed allocation of a working table ends the run through the
// out-of-memory message.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "program/driver.h"
#include "base/message_texts.h"
#include "base/run.h"
#include "scratch_folder.h"

class FailedAllocation : public ScratchFolderTest {};

// Through the driver's end: the handler's failure becomes the message record
// of a new exchange file and the exit status 1.
TEST_F(FailedAllocation, EndsThroughTheOutOfMemoryMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends a run on an impossible allocation itself";
#else
    RunContext run;
    const int status = run_to_its_end(run, [&] {
        end_run_on_failed_allocation(run.reserve);
        std::vector<double> table;
        table.reserve(std::size_t(1) << 44);  // 128 TiB: no machine gives this
        return 0;
    });
    EXPECT_EQ(status, 1);
    std::string expected = std::string("h#") + out_of_memory_message + "\r\n";
    EXPECT_EQ(read_bytes(exchange_file_name), expected);
#endif
}

// A nothrow allocation (a sort's temporary buffer asks that way) takes the
// handler's end for "no memory" and goes on without the handler; the next
// failed allocation still ends the run through the same message.
TEST_F(FailedAllocation, AfterANothrowFailureTheNextFailureStillEndsThroughTheMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends a run on an impossible allocation itself";
#else
    RunContext run;
    const int status = run_to_its_end(run, [&] {
        end_run_on_failed_allocation(run.reserve);
        void* buffer = ::operator new(std::size_t(1) << 47, std::nothrow);
        EXPECT_EQ(buffer, nullptr);
        std::vector<double> table;
        table.reserve(std::size_t(1) << 44);
        return 0;
    });
    EXPECT_EQ(status, 1);
    std::string expected = std::string("h#") + out_of_memory_message + "\r\n";
    EXPECT_EQ(read_bytes(exchange_file_name), expected);
#endif
}

// A failed allocation of a working table ends the run through the
// out-of-memory message.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "run/driver.h"
#include "run/message_texts.h"
#include "run/run.h"
#include "scratch_folder.h"

class FailedAllocation : public ScratchFolderTest {};

TEST_F(FailedAllocation, EndsThroughTheOutOfMemoryMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends a run on an impossible allocation itself";
#else
    EXPECT_EXIT(
        {
            end_run_on_failed_allocation();
            std::vector<double> table;
            table.reserve(std::size_t(1) << 44);  // 128 TiB: no machine gives this
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    std::string expected = std::string("h#") + out_of_memory_message + "\r\n";
    EXPECT_EQ(read_bytes(exchange_file_name), expected);
#endif
}

// hatch with its test seams reachable from the environment, for end-to-end
// cases of failures that no real condition can make on a test machine:
//   HATCH_FAIL_ALLOC=POOL:N   the Nth allocation of the pool fails
//   HATCH_FAIL_OPEN=NAME:M    opening NAME with mode M (r or w) fails
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/driver.h"
#include "run/textfile.h"
#include "store/store.h"

namespace {

// Splits "A:B" into its two halves; false when there is no colon.
bool split_pair(const char* value, std::string& first, std::string& second) {
    const char* colon = value ? std::strrchr(value, ':') : nullptr;
    if (!colon) return false;
    first.assign(value, colon);
    second.assign(colon + 1);
    return true;
}

std::string pool, opened;

}  // namespace

int main(int argc, char** argv) {
    std::string count, mode;
    if (split_pair(std::getenv("HATCH_FAIL_ALLOC"), pool, count))
        fail_nth_allocation(pool.c_str(), std::atol(count.c_str()));
    if (split_pair(std::getenv("HATCH_FAIL_OPEN"), opened, mode) && !mode.empty())
        fail_opening(opened.c_str(), mode[0]);
    return hatch_main(argc, argv);
}

// hatch with its test seams reachable from the environment, for end-to-end
// cases of failures that no real condition can make on a test machine:
//   HATCH_FAIL_ALLOC=POOL:N   the Nth allocation of the pool fails
//   HATCH_FAIL_OPEN=NAME:M:N  the next N openings of NAME with mode M (r or w) fail
//   HATCH_SQRT_OF=V           takes the square root of V before the run
//   HATCH_INTERRUPT_AT=N      the Nth call of arm_interrupt raises SIGINT
#include <cstdlib>
#include <cstring>
#include <string>

#include "program/driver.h"
#include "base/run.h"
#include "base/textfile.h"
#include "model/store.h"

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
    RunContext run;
    std::string count, mode, name_mode;
    if (split_pair(std::getenv("HATCH_FAIL_ALLOC"), pool, count))
        fail_nth_allocation(run.drawing.pools, pool.c_str(), std::atol(count.c_str()));
    if (split_pair(std::getenv("HATCH_FAIL_OPEN"), name_mode, count) &&
        split_pair(name_mode.c_str(), opened, mode) && !mode.empty())
        fail_opening(opened.c_str(), mode[0], std::atoi(count.c_str()));
    if (const char* value = std::getenv("HATCH_SQRT_OF")) checked_sqrt(std::atof(value));
    if (const char* value = std::getenv("HATCH_INTERRUPT_AT")) raise_interrupt_at(std::atol(value));
    return run_hatch(run, argc, argv);
}

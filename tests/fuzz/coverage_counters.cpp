// Where libFuzzer's coverage counters live: the section of inline 8-bit
// counters the linker brackets with __start_/__stop_ symbols. This file is
// built without coverage, since an instrumented file naming these symbols
// would clash with the ones the compiler makes for itself.
#include "coverage_counters.h"

extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

namespace fuzz {

uint8_t* CoverageCounters(size_t* count)
{
    if (!__start___sancov_cntrs || __stop___sancov_cntrs <= __start___sancov_cntrs) {
        *count = 0;
        return nullptr;
    }
    *count = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
    return __start___sancov_cntrs;
}

void MergeCounters(uint8_t* into, const uint8_t* from, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (from[i] > into[i])
            into[i] = from[i];
}

}  // namespace fuzz

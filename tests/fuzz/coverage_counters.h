// The coverage counters of this program, for a target that runs the code
// under test in a child process and hands the child's counts back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The counters and their number; null and 0 when there are none.
uint8_t* CoverageCounters(size_t* count);

// Keeps the higher count of each: what a child process reached joins what
// this one did.
void MergeCounters(uint8_t* into, const uint8_t* from, size_t count);

}  // namespace fuzz

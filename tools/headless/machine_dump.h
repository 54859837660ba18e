// The whole emulated machine as text, for the runner's --dump-machine: two
// runs that should be at the same moment give the same text, line for line,
// so a test can compare them and name the first field that differs.
//
// It reads the modules' own variables, not a state file, so it also sees
// what a state file might have forgotten. Times are given from the present
// CycleCount (a deadline as "cycles from now"), so a machine restored in
// another process, whose CycleCount has another origin, dumps the same.
// What only the host owns (settings, pacing, statistics, the audio ring)
// is left out.
#pragma once

#include <string>

std::string DescribeMachine();

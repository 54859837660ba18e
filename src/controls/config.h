// The startup script and configuration files.
#pragma once

// Finds the start directory (the working directory, or the program's own
// when "startup.cnf" is there and not in the working directory), gives every
// path its default under it and runs the script. start_dir, when given, is
// used instead of searching.
void run_startup_script(const char* program_path, const char* start_dir = nullptr);

// The start directory found by the last run_startup_script.
const char* StartDirectory();

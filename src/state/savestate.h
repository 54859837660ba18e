// Save states: the whole machine as a UEF container of chunks.
//
// Machine layer only (no SDL). The front end (menu, runner) calls these two
// entries; each chip's own save/restore entry lives in its module and is
// called only from here.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

// Which chunks a state holds: the standard set alone, or with our own
// chunk of the exact values the standard chunks cannot hold.
enum class StateChunks { StandardOnly, WithOwn };

// The whole machine as a state file's bytes (UEF container, every chunk in
// its order). `stage_done(k)` (may be null) is called after each of the 7
// groups of chunks (k = 1..7: header+creator+zeros, processor, memory,
// video, VIAs, sound, disc) so a caller can show progress; the copy of a
// dirty paged bank back into its bank happens here as the format says.
std::vector<std::uint8_t> SerialiseMachineState(StateChunks chunks,
        void (*stage_done)(int stage, void* context) = nullptr, void* context = nullptr);

// Reads a whole state file image. Everything is parsed and checked into a
// scratch copy first; only when the whole image has been read is the machine
// reset (ResetMachine) and the state applied. On failure returns false with
// a one-line reason for the user in *reason and the running machine is
// untouched. On success *reason is empty. Does NOT call
// load_disc_with_config or release SHIFT (the front end does that after).
bool RestoreMachineState(const std::uint8_t* data, std::size_t size, std::string* reason);

// The version of our own chunk this program writes; a file whose chunk has
// a higher one is refused. And that chunk's length (version included).
// Version 1, still read, held the sound generator's fractions as doubles
// and not the monitor's phase; 2 holds the fractions in fixed point, and
// the phase.
constexpr unsigned StateExactVersion = 2;
std::size_t StateExactChunkSize();


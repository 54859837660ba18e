// The progress dialog: a small window with a title and a progress bar that
// stays alive while the main thread does a long job (saving the machine's
// state). A worker thread ticks the window every 40 ms, so that the bar
// repaints and its busy block moves while the job runs; the job only
// reports its fraction between its parts.
//
// Threads. The worker only paints: each of its passes, under the dialog's
// lock, hands the window one tick directly (not through SDL's queue) and
// marks the screen as changed. It never polls, pumps or pushes SDL events,
// because SDL wants its events on the video thread, so a quit asked for
// meanwhile stays queued for the program's own loop; and it never presents
// the screen, because presenting a window (sdl12-compat: an SDL2 texture and
// renderer) is not safe off the thread that made it. The main thread
// presents what the worker painted whenever it calls in (set the fraction
// or the title, or ProgressDialog_Update), between the parts of its job. On
// the handheld the screen shows every pixel as it is written, so there the
// worker's paints are seen at once anyway.
//
// While a dialog runs, the main thread paints only through these functions
// (the toolkit's drawing state is shared), and its job does not run the
// machine: the worker reads the host services' clock, which counts
// emulated time. The job may pause through the host services' wait (the
// state save's pauses do): their clock and wait are safe from both threads.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "gui/graphics.h"

struct EG_Widget;
struct EG_Window;

// Give this as the fraction to start the bar in busy mode. Fractions are
// otherwise ten thousandths (EG_PROGRESSBAR_ONE is the whole bar).
constexpr int PROGRESSDIALOG_BUSY = -1;

// The milliseconds between the worker's passes.
constexpr int PROGRESSDIALOG_PASS_MS = 40;

struct ProgressDialog {
    EG_Window* window;  // "win_progressdialog"
    EG_Widget* bar;     // "progressdialog_bar"
    EG_Widget* title;   // "progressdialog_title"
    std::thread thread;
    // Guards everything below and serialises the main thread's changes
    // (fraction, title, visibility, presenting) with the worker's passes.
    std::mutex lock;
    std::condition_variable wake;    // the worker's wait: Free ends it early
    std::condition_variable passed;  // told after every pass and at the end
    Sint32 running;                  // 1 from just before the worker starts until it ends
    Sint32 painted;                  // 1: the worker painted since the last present
    uint64_t passes;                 // passes the worker has made
};

// A hidden dialog on `surface`: the title is `title`, or "Progress:" when
// it is null or empty; `fraction` in ten thousandths, or PROGRESSDIALOG_BUSY.
// Null (and a message on standard error) for a null surface or no memory.
ProgressDialog* ProgressDialog_Create(SDL_Surface* surface, const char* title, int fraction);
// Puts the bar into busy mode from position 0, shows the window if hidden,
// presents it, and starts the worker unless one runs. If the worker cannot
// be started the dialog is shown all the same, and changes only when the
// main thread calls in.
EG_BOOL ProgressDialog_Start(ProgressDialog* dialog);
// Ten thousandths, clamped to the bar (a negative value, PROGRESSDIALOG_BUSY
// included, is 0: only Create and Start make it busy). Leaves busy mode; the
// worker's next tick shows it. Presents what the worker has painted so far.
EG_BOOL ProgressDialog_SetFraction(ProgressDialog* dialog, int fixed);
// done / total of the bar, as EG_ProgressBar_SetFractionOf.
EG_BOOL ProgressDialog_SetFractionOf(ProgressDialog* dialog, int64_t done, int64_t total);
// Ten thousandths (in busy mode the block's position).
int ProgressDialog_GetFraction(ProgressDialog* dialog);
// Repaints the title and presents.
EG_BOOL ProgressDialog_SetTitle(ProgressDialog* dialog, const char* text);
// Presents what the worker has painted since the last present, if anything:
// for a job with a long part that wants the animation seen on the desktop.
EG_BOOL ProgressDialog_Update(ProgressDialog* dialog);
// Hides the window (the screen as it was before it was shown), ends and
// joins the worker, and frees the dialog. Null is ignored.
void ProgressDialog_Free(ProgressDialog* dialog);

// Waits (in real time, at most timeout_ms) until the worker has made `count`
// more passes; EG_FALSE if it did not, or no worker runs. Each pass counted
// began after the call, so it saw everything set before.
EG_BOOL ProgressDialog_WaitForPasses(ProgressDialog* dialog, int count, int timeout_ms);
// Workers of every dialog that have been started and not yet ended.
int ProgressDialog_LiveWorkers();
// Tests: while set, starting a worker fails as if the system had no thread
// left.
void ProgressDialog_FailThreadStarts(EG_BOOL fail);

#include "dialogs/progressdialog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "core/services.h"
#include "gui/label.h"
#include "gui/progressbar.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace {

std::atomic<int> LiveWorkers{0};
std::atomic<bool> FailThreads{false};

SDL_Event Tick()
{
    SDL_Event tick;
    std::memset(&tick, 0, sizeof tick);
    tick.type = SDL_USEREVENT;
    tick.user.code = EG_EVENT_TICK;
    return tick;
}

// On the main thread, under the lock.
void Present(ProgressDialog* dialog)
{
    Host->UpdateDisplay();
    dialog->painted = 0;
}

void PresentIfPainted(ProgressDialog* dialog)
{
    if (dialog->painted)
        Present(dialog);
}

void Worker(ProgressDialog* dialog)
{
    std::unique_lock<std::mutex> hold(dialog->lock);
    const auto hidden = [dialog] { return EG_Window_IsHidden(dialog->window) == EG_TRUE; };
    while (!hidden()) {
        // The lock is free while it waits; hiding the window ends the wait.
        if (dialog->wake.wait_for(hold, std::chrono::milliseconds(PROGRESSDIALOG_PASS_MS), hidden))
            break;
        // Straight to the window's children: a tick pushed into SDL's queue
        // would reach whichever loop polls next, on another thread.
        SDL_Event tick = Tick();
        EG_Window_ProcessEvent(dialog->window, &tick, 0, 0);
        dialog->painted = 1;
        ++dialog->passes;
        dialog->passed.notify_all();
    }
    dialog->running = 0;
    dialog->passed.notify_all();
    // Nothing of the dialog is touched after this: Free may join and
    // release it as soon as the lock is free.
    hold.unlock();
    LiveWorkers.fetch_sub(1);
}

// Under the lock, with no worker running.
void StartWorker(ProgressDialog* dialog)
{
    // One that ended by itself (its window hidden behind the dialog's back)
    // is done with the lock: joining it here cannot wait on us.
    if (dialog->thread.joinable())
        dialog->thread.join();
    // Set first, so that a second Start while the thread is being made
    // cannot make another.
    dialog->running = 1;
    LiveWorkers.fetch_add(1);
    bool started = false;
    if (!FailThreads.load()) {
        try {
            dialog->thread = std::thread(Worker, dialog);
            started = true;
        } catch (const std::system_error&) {
        }
    }
    if (!started) {
        dialog->running = 0;
        LiveWorkers.fetch_sub(1);
        std::fputs("ProgressDialog: Unable to create thread (pthread_create).\n", stderr);
    }
}

bool IsNull(const ProgressDialog* dialog)
{
    if (dialog)
        return false;
    EG_Say(EG_LOG_WARN, "%sProgressDialog pointer is NULL.");
    return true;
}

}  // namespace

ProgressDialog* ProgressDialog_Create(SDL_Surface* surface, const char* title, int fraction)
{
    if (!surface) {
        std::fputs("ProgressDialog: No surface to show on.\n", stderr);
        return nullptr;
    }
    ProgressDialog* dialog = new (std::nothrow) ProgressDialog();
    if (!dialog) {
        std::fputs("ProgressDialog: Unable to malloc struct.\n", stderr);
        return nullptr;
    }
    const SDL_Color colour = EG_MakeColor(127, 127, 127);
    dialog->window =
        EG_Window_Create("win_progressdialog", surface, colour, EG_MakeRect(60, 105, 200, 30));
    dialog->title = EG_Label_Create("progressdialog_title", colour, 0,
                                    title && *title ? title : "Progress:",
                                    EG_MakeRect(66, 110, 188, 9));
    dialog->bar = EG_ProgressBar_Create("progressdialog_bar", colour, colour,
                                        EG_MakeRect(66, 120, 188, 9));
    const bool title_on = dialog->window && dialog->title &&
                          EG_Window_AddWidget(dialog->window, dialog->title);
    const bool bar_on =
        dialog->window && dialog->bar && EG_Window_AddWidget(dialog->window, dialog->bar);
    if (!title_on || !bar_on) {
        std::fputs("ProgressDialog: Unable to malloc struct.\n", stderr);
        if (dialog->title && !title_on)
            EG_Widget_Free(dialog->title);
        if (dialog->bar && !bar_on)
            EG_Widget_Free(dialog->bar);
        if (dialog->window) {
            EG_Window_DestroyAllChildren(dialog->window);
            EG_Window_Destroy(dialog->window);
        }
        delete dialog;
        return nullptr;
    }
    if (fraction == PROGRESSDIALOG_BUSY)
        EG_ProgressBar_SetBusy(dialog->bar);
    else
        EG_ProgressBar_SetFraction(dialog->bar, fraction);
    return dialog;
}

EG_BOOL ProgressDialog_Start(ProgressDialog* dialog)
{
    if (IsNull(dialog))
        return EG_FALSE;
    std::lock_guard<std::mutex> hold(dialog->lock);
    EG_ProgressBar_SetBusy(dialog->bar);
    if (EG_Window_IsHidden(dialog->window))
        EG_Window_Show(dialog->window);
    Present(dialog);
    if (!dialog->running)
        StartWorker(dialog);
    return EG_TRUE;
}

EG_BOOL ProgressDialog_SetFraction(ProgressDialog* dialog, int fixed)
{
    if (IsNull(dialog))
        return EG_FALSE;
    std::lock_guard<std::mutex> hold(dialog->lock);
    const EG_BOOL result = EG_ProgressBar_SetFraction(dialog->bar, fixed);
    PresentIfPainted(dialog);
    return result;
}

EG_BOOL ProgressDialog_SetFractionOf(ProgressDialog* dialog, int64_t done, int64_t total)
{
    if (IsNull(dialog))
        return EG_FALSE;
    std::lock_guard<std::mutex> hold(dialog->lock);
    const EG_BOOL result = EG_ProgressBar_SetFractionOf(dialog->bar, done, total);
    PresentIfPainted(dialog);
    return result;
}

int ProgressDialog_GetFraction(ProgressDialog* dialog)
{
    // The bar's fraction is one atomic word: no lock needed.
    return IsNull(dialog) ? 0 : EG_ProgressBar_GetFraction(dialog->bar);
}

EG_BOOL ProgressDialog_SetTitle(ProgressDialog* dialog, const char* text)
{
    if (IsNull(dialog))
        return EG_FALSE;
    std::lock_guard<std::mutex> hold(dialog->lock);
    const EG_BOOL result = EG_Label_SetText(dialog->title, text);
    if (!EG_Window_IsHidden(dialog->window))
        Present(dialog);
    return result;
}

EG_BOOL ProgressDialog_Update(ProgressDialog* dialog)
{
    if (IsNull(dialog))
        return EG_FALSE;
    std::lock_guard<std::mutex> hold(dialog->lock);
    PresentIfPainted(dialog);
    return EG_TRUE;
}

void ProgressDialog_Free(ProgressDialog* dialog)
{
    if (!dialog)
        return;
    {
        std::lock_guard<std::mutex> hold(dialog->lock);
        // Puts the screen back and presents it; the worker sees the window
        // hidden at its next look and ends.
        EG_Window_Hide(dialog->window);
        dialog->painted = 0;
        dialog->wake.notify_all();
    }
    if (dialog->thread.joinable())
        dialog->thread.join();
    EG_Window_DestroyAllChildren(dialog->window);
    EG_Window_Destroy(dialog->window);
    delete dialog;
}

EG_BOOL ProgressDialog_WaitForPasses(ProgressDialog* dialog, int count, int timeout_ms)
{
    if (IsNull(dialog))
        return EG_FALSE;
    std::unique_lock<std::mutex> hold(dialog->lock);
    const uint64_t target = dialog->passes + static_cast<uint64_t>(count < 0 ? 0 : count);
    return dialog->passed.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                   [dialog, target] {
                                       return dialog->passes >= target || !dialog->running;
                                   }) &&
                   dialog->passes >= target
               ? EG_TRUE
               : EG_FALSE;
}

int ProgressDialog_LiveWorkers() { return LiveWorkers.load(); }

void ProgressDialog_FailThreadStarts(EG_BOOL fail) { FailThreads.store(fail != EG_FALSE); }

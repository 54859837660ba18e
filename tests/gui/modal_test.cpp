// The one modal loop's hand-over of raw events: a dialog's event callback
// sees every polled event that is not a GUI command, before the button
// translation has turned it into one; GUI commands go to its command
// callback only.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/services.h"
#include "gui/box.h"
#include "gui/gui_fixture.h"
#include "gui/input.h"
#include "gui/modal.h"
#include "gui/window.h"

namespace {

using namespace guitest;

struct Dialog {
    EG_Window* window = nullptr;
    int passes = 0;
    bool done = false;
    std::vector<std::string> log;
};

// How many GUI commands wait in SDL's queue (put back in order).
int QueuedCommands()
{
    SDL_Event events[64];
    const int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_ALLEVENTS);
    int commands = 0;
    for (int i = 0; i < n; ++i)
        commands += button_command(events[i]) >= 0;
    SDL_PeepEvents(events, n, SDL_ADDEVENT, SDL_ALLEVENTS);
    return commands;
}

Dialog* Current = nullptr;

void Idle(EG_Window*)
{
    Dialog* d = Current;
    if (d->passes++ == 0) {
        SDL_Event down{};
        down.type = SDL_JOYBUTTONDOWN;
        down.jbutton.button = 4;  // the stick down: a down command once translated
        down.jbutton.state = SDL_PRESSED;
        SDL_PushEvent(&down);
        SDL_Event key{};
        key.type = SDL_KEYUP;
        key.key.keysym.sym = SDLK_PAGEDOWN;  // translated into nothing
        SDL_PushEvent(&key);
    } else {
        button_postcommand(GUI_CLOSE);
    }
}

TEST(ModalLoop, RawEventsReachTheDialogBeforeTheTranslation)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    GuardedScreen screen;
    Dialog dialog;
    dialog.window = EG_Window_Create("modal", screen.surface(), EG_MakeColor(127, 127, 127),
                                     EG_MakeRect(10, 10, 50, 50));
    Current = &dialog;
    EG_ModalLoop_IdleHook = Idle;
    EG_FlushEvents();
    const EG_ModalLoop loop = {
        [](void* data) { return static_cast<Dialog*>(data)->window; },
        [](void* data, int command) {
            Dialog* d = static_cast<Dialog*>(data);
            d->log.push_back("command " + std::to_string(command));
            if (command == GUI_CLOSE)
                d->done = true;
        },
        [](void* data) { return static_cast<Dialog*>(data)->done ? EG_TRUE : EG_FALSE; },
        &dialog,
        [](void* data, const SDL_Event& event) {
            std::string entry = "event " + std::to_string(event.type);
            if (event.type == SDL_USEREVENT)
                entry += " code " + std::to_string(event.user.code);
            entry += " queued " + std::to_string(QueuedCommands());
            static_cast<Dialog*>(data)->log.push_back(entry);
        },
    };
    EG_ModalLoop_Run(loop);
    EG_ModalLoop_IdleHook = nullptr;

    const std::string tick = "event " + std::to_string(SDL_USEREVENT) + " code " +
                             std::to_string(EG_EVENT_TICK) + " queued 1";
    EXPECT_EQ(dialog.log,
              std::vector<std::string>({
                  // Each seen before its translation posted anything.
                  "event " + std::to_string(SDL_JOYBUTTONDOWN) + " queued 0",
                  "event " + std::to_string(SDL_KEYUP) + " queued 1",  // the down command waits
                  tick,  // the window's tick is no GUI command
                  "command 4",
                  "command 6",
              }));
    EG_Window_Destroy(dialog.window);
    EG_FlushEvents();
    SDL_Quit();
}

// The message box and any dialog without the callback run as before.
TEST(ModalLoop, NoEventCallbackIsNeeded)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    GuardedScreen screen;
    Dialog dialog;
    dialog.window = EG_Window_Create("modal", screen.surface(), EG_MakeColor(127, 127, 127),
                                     EG_MakeRect(10, 10, 50, 50));
    Current = &dialog;
    EG_ModalLoop_IdleHook = Idle;
    EG_FlushEvents();
    EG_ModalLoop_Run({[](void* data) { return static_cast<Dialog*>(data)->window; },
                      [](void* data, int command) {
                          Dialog* d = static_cast<Dialog*>(data);
                          d->log.push_back("command " + std::to_string(command));
                          d->done = command == GUI_CLOSE;
                      },
                      [](void* data) { return static_cast<Dialog*>(data)->done ? EG_TRUE : EG_FALSE; },
                      &dialog, nullptr});
    EG_ModalLoop_IdleHook = nullptr;
    EXPECT_EQ(dialog.log, std::vector<std::string>({"command 4", "command 6"}));
    EG_Window_Destroy(dialog.window);
    EG_FlushEvents();
    SDL_Quit();
}

}  // namespace

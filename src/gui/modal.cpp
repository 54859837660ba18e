#include "gui/modal.h"

#include <SDL.h>

#include "core/services.h"
#include "gui/input.h"
#include "gui/window.h"

void (*EG_ModalLoop_IdleHook)(EG_Window* window) = nullptr;
void (*EG_ModalLoop_HostEventHook)(SDL_Event* event) = nullptr;

namespace {

int Depth = 0;

// The milliseconds an idle pass waits: with a repeat interval of 5 ticks a
// held direction repeats every 200 ms.
constexpr Uint32 IdleWait = 40;
constexpr int LoopRepeatInterval = 5;

}  // namespace

int EG_ModalLoop_Depth() { return Depth; }

void EG_ModalLoop_Run(const EG_ModalLoop& loop)
{
    ++Depth;
    EG_Window_Show(loop.window(loop.data));
    button_resetrepeat();
    const int old_interval = button_getrepeatinterval();
    button_setrepeatinterval(LoopRepeatInterval);

    bool quit_seen = false;
    // A select released whose press came before the loop (the key or
    // button that made the program show a box, say) is no choice: it would
    // answer the box before the user has seen it.
    bool select_pressed = false;
    while (!loop.done(loop.data)) {
        SDL_Event event;
        if (SDL_PollEvent(&event) > 0) {
            if (EG_ModalLoop_HostEventHook)
                EG_ModalLoop_HostEventHook(&event);
            const int command = button_command(event);
            if (command == GUI_SELECT_PRESSED) {
                select_pressed = true;
            } else if (command == GUI_SELECT_RELEASED) {
                if (!select_pressed)
                    continue;
                select_pressed = false;
            }
            if (command >= 0) {
                loop.command(loop.data, command);
            } else {
                if (event.type == SDL_QUIT)
                    quit_seen = true;
                if (loop.event)
                    loop.event(loop.data, event);
                button_translateevent(&event, EG_Graphics_IsFlipped());
            }
            // The page may have finished, or changed its window, meanwhile.
            EG_Window* window = loop.window(loop.data);
            if (window && !EG_Window_IsHidden(window))
                EG_Window_ProcessEvent(window, &event, 0, 0);
            continue;
        }
        EG_Window* window = loop.window(loop.data);
        if (EG_ModalLoop_IdleHook)
            EG_ModalLoop_IdleHook(window);
        if (loop.done(loop.data))
            break;
        Host->WaitMilliseconds(IdleWait);
        button_repeattick();
        Host->UpdateDisplay();
        window = loop.window(loop.data);
        if (window && !EG_Window_IsHidden(window))
            EG_Window_ProcessEvent(window, nullptr, 0, 0);  // the window's tick
    }

    button_resetrepeat();
    button_setrepeatinterval(old_interval);
    --Depth;
    if (quit_seen) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

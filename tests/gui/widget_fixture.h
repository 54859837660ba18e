// Helpers for widget and window tests: the toolkit's messages as lines
// without their source locations, and a probe widget whose callbacks record
// every call and answer as the test tells them.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/services_plain.h"
#include "gui/graphics.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace guitest {

// The lines written to standard output while `action` runs, each without
// the "file.cpp:123: " the message writer puts first.
inline std::vector<std::string> Messages(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(".cpp:");
        const size_t end = colon == std::string::npos ? colon : line.find(": ", colon + 5);
        if (colon != std::string::npos && end != std::string::npos && line.find(' ') > colon)
            line = line.substr(end + 2);
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// ---- The probe ---------------------------------------------------------------------

struct ProbeState {
    EG_BOOL accept_focus = EG_TRUE;
    EG_BOOL consume = EG_FALSE;
    EG_BOOL paint_result = EG_TRUE;
};

// Every probe callback appends "what:name[:detail]" here.
inline std::vector<std::string>& ProbeLog()
{
    static std::vector<std::string> log;
    return log;
}

// The log without its paints (which most tests do not care about).
inline std::vector<std::string> ProbeCalls()
{
    std::vector<std::string> calls;
    for (const std::string& entry : ProbeLog())
        if (entry.compare(0, 6, "paint:") != 0)
            calls.push_back(entry);
    return calls;
}

inline ProbeState* Probe(EG_Widget* widget) { return static_cast<ProbeState*>(widget->payload_ptr); }

inline EG_BOOL ProbePaint(EG_Widget* widget, SDL_Rect)
{
    ProbeLog().push_back(std::string("paint:") + widget->name);
    SDL_Rect area;
    SDL_Color colour;
    SDL_Surface* surface;
    if (EG_Widget_GetPaintContext(widget, &area, nullptr, nullptr, &colour, &surface))
        EG_Draw_Box(surface, &area, &colour);
    return Probe(widget)->paint_result;
}

inline EG_BOOL ProbeEvent(EG_Widget* widget, SDL_Event* event)
{
    std::string entry = std::string("event:") + widget->name + ":" + std::to_string(event->type);
    if (event->type == SDL_USEREVENT)
        entry += ":" + std::to_string(event->user.code);
    if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP)
        entry += ":" + std::to_string(event->button.x) + "," + std::to_string(event->button.y);
    ProbeLog().push_back(entry);
    return Probe(widget)->consume;
}

inline EG_BOOL ProbeGotFocus(EG_Widget* widget)
{
    ProbeLog().push_back(std::string("got:") + widget->name);
    return Probe(widget)->accept_focus;
}

inline EG_BOOL ProbeLostFocus(EG_Widget* widget)
{
    ProbeLog().push_back(std::string("lost:") + widget->name);
    return EG_TRUE;
}

inline EG_BOOL ProbeAttached(EG_Widget* widget, Uint32 parent_type, void*, EG_BOOL attached)
{
    ProbeLog().push_back(std::string("attach:") + widget->name + ":" + std::to_string(attached) +
                         (parent_type == EG_TYPE_WINDOW ? "" : ":not a window"));
    return EG_TRUE;
}

// A widget of no kind of the toolkit's, released by the shared destroy.
inline EG_Widget* MakeProbe(const char* name, SDL_Rect area = {0, 0, 0, 0},
                            EG_BOOL accept_focus = EG_TRUE)
{
    EG_Widget* widget = EG_Widget_Create(name, 0x12345678);
    ProbeState* state = static_cast<ProbeState*>(std::calloc(1, sizeof(ProbeState)));
    *state = ProbeState{};
    state->accept_focus = accept_focus;
    widget->payload_ptr = state;
    widget->area = area;
    EG_Widget_SetCallback_Paint(widget, ProbePaint);
    EG_Widget_SetCallback_Event(widget, ProbeEvent);
    EG_Widget_SetCallback_Visible(widget, EG_SharedCallback_Visible);
    EG_Widget_SetCallback_Enabled(widget, EG_SharedCallback_Enabled);
    EG_Widget_SetCallback_GotFocus(widget, ProbeGotFocus);
    EG_Widget_SetCallback_LostFocus(widget, ProbeLostFocus);
    EG_Widget_SetCallback_Stopped(widget, EG_SharedCallback_Stopped);
    EG_Widget_SetCallback_Attached(widget, ProbeAttached);
    EG_Widget_SetCallback_Destroy(widget, EG_SharedCallback_Destroy);
    return widget;
}

// ---- Events ----------------------------------------------------------------------------

inline SDL_Event MouseButton(bool down, int x, int y, int button = SDL_BUTTON_LEFT)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.type = event.type;
    event.button.button = static_cast<Uint8>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(y);
    return event;
}

inline SDL_Event MouseMotion(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(y);
    return event;
}

inline SDL_Event UserCode(int code)
{
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    return event;
}

inline SDL_Event Key(SDLKey key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

// ---- Host services that count display updates ----------------------------------------------

inline int& DisplayUpdates()
{
    static int count = 0;
    return count;
}

// Installs the plain services with a counting display update while in scope.
class CountingHost {
public:
    CountingHost()
    {
        table_ = *PlainHostServices();
        table_.UpdateDisplay = [] { ++DisplayUpdates(); };
        DisplayUpdates() = 0;
        InstallHostServices(&table_);
    }
    ~CountingHost() { InstallHostServices(nullptr); }
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;

private:
    HostServices table_;
};

}  // namespace guitest

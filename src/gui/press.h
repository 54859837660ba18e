// What the pressable kinds (button, tick box, toggle button) share: one
// reading of select and the left pointer button into press and release,
// with the focus held between them. Each kind keeps its own action and
// when it happens; every kind calls on_click last, after its release has
// repainted it, so a handler may close the window it is on.
#pragma once

#include <SDL.h>

#include "gui/widget.h"

// Where the gesture that completes a click came from.
enum class EG_PressFrom { POINTER, SELECT };

struct EG_PressKind {
    // The kind's "pressed" field in its payload.
    Sint32* (*pressed)(void* payload);
    // The kind's action: on the pointer's release inside the widget; for
    // select, on its release, or on its press when acts_on_select_press.
    void (*act)(EG_Widget* widget, void* payload, EG_PressFrom from);
    bool acts_on_select_press;
};

// The event callback of a pressable kind: EG_TRUE when select released was
// consumed.
EG_BOOL EG_Press_Event(EG_Widget* widget, SDL_Event* event, const EG_PressKind& kind);

// The same for a kind's table: its payload (with its `pressed` field), its
// action and whether select acts on the press.
template <typename Payload, void (*Act)(EG_Widget*, Payload*, EG_PressFrom), bool ActsOnSelectPress>
EG_BOOL EG_Press_EventOf(EG_Widget* widget, SDL_Event* event)
{
    static constexpr EG_PressKind Kind = {
        [](void* payload) { return &static_cast<Payload*>(payload)->pressed; },
        [](EG_Widget* w, void* payload, EG_PressFrom from) {
            Act(w, static_cast<Payload*>(payload), from);
        },
        ActsOnSelectPress,
    };
    return EG_Press_Event(widget, event, Kind);
}

// A radio group: an invisible widget holding up to 256 tick boxes or toggle
// buttons and keeping exactly one of them selected. Members are added to
// the group, not to the window: adding the group to a window adds them
// after it, in the order they joined. The first member to join is selected.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

constexpr int EG_RADIOGROUP_MAX_BUTTONS = 256;

struct EG_RadioGroup {
    EG_Widget* buttons[EG_RADIOGROUP_MAX_BUTTONS];  // in the order added
    Sint32 count;
    Sint32 first_selected;  // -1 until the first member has joined and been selected
};

EG_Widget* EG_RadioGroup_Create(const char* name_ptr);
// Appends a tick box or toggle button (any other kind is refused) and
// points it at the group; the first one is selected.
EG_BOOL EG_RadioGroup_AddButton(EG_Widget* group, EG_Widget* button);
// Makes a member the group's one selected member (the others are
// unselected and repainted) and gives it the focus.
EG_BOOL EG_RadioGroup_SelectButton(EG_Widget* button);

#include "gui/togglebutton.h"

#include "gui/press.h"
#include "gui/radiogroup.h"
#include "gui/window.h"

namespace {

EG_BOOL PaintToggleButton(EG_Widget* widget, SDL_Rect)
{
    EG_PaintContext paint;
    const EG_ToggleButton* toggle = EG_Widget_PaintPayload<const EG_ToggleButton>(widget, &paint);
    if (!toggle)
        return EG_TRUE;
    auto& [area, colour, surface] = paint;
    const EG_DrawingStateSaver saved;

    if (!EG_Widget_IsEnabled(widget))
        colour = EG_Color_Dim(colour);
    const Uint32 pixel = SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
    int style;
    if (toggle->selected) {
        const SDL_Color light = EG_Color_Lighter(colour);
        EG_Graphics_SetPattern(7);
        EG_Graphics_SetForeground(SDL_MapRGB(surface->format, light.r, light.g, light.b));
        EG_Graphics_SetBackground(pixel);
        style = 2;
    } else {
        EG_Graphics_SetPattern(0);
        EG_Graphics_SetForeground(pixel);
        style = 1;
    }
    EG_Graphics_FillRect(surface, area.x, area.y, area.w, area.h);
    EG_Graphics_SetPattern(0);
    EG_Graphics_SetForeground(pixel);
    EG_Graphics_DrawBox(surface, area.x, area.y, area.w, area.h, toggle->pressed ? 2 : style);
    SDL_Rect text = area;
    text.x = static_cast<Sint16>(text.x + 2);
    text.w = static_cast<Uint16>(text.w - 4);
    EG_Draw_Caption(surface, &colour, EG_Widget_HasFocus(widget), &text, 0, toggle->caption);
    return EG_TRUE;
}

// Alone it flips and takes the focus.
void Flip(EG_Widget* widget, EG_ToggleButton* toggle)
{
    if (toggle->selected)
        EG_ToggleButton_Unselect(widget);
    else
        EG_ToggleButton_Select(widget);
    if (!EG_Widget_SetFocus(widget))
        EG_Say(EG_LOG_WARN, "%sCould not move focus to pressed EG_ToggleButton.");
}

// In a group it becomes the group's one selected member; the pointer
// leaves a selected member alone.
void Act(EG_Widget* widget, EG_ToggleButton* toggle, EG_PressFrom from)
{
    if (!toggle->group) {
        Flip(widget, toggle);
        return;
    }
    if (from == EG_PressFrom::POINTER && toggle->selected)
        return;
    if (!EG_RadioGroup_SelectButton(widget))
        EG_Say(EG_LOG_ERROR, "%sFailed to select radio button");
}

}  // namespace

EG_Widget* EG_ToggleButton_Create(const char* name_ptr, SDL_Color colour, const char* caption,
                                  SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_TOGGLEBUTTON, "EG_ToggleButton", sizeof(EG_ToggleButton), PaintToggleButton,
        // Select changes it on the press, the pointer on the release.
        EG_Press_EventOf<EG_ToggleButton, Act, true>,
        EG_SharedCallback_Visible, EG_SharedCallback_Enabled, EG_SharedCallback_GotFocus,
        EG_SharedCallback_LostFocus, EG_SharedCallback_Stopped,
        EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy, EG_TRUE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_ToggleButton* toggle = static_cast<EG_ToggleButton*>(EG_Widget_GetPayload(widget));
    toggle->group = nullptr;
    toggle->selected = 0;
    toggle->pressed = 0;
    EG_ToggleButton_SetCaption(widget, caption);
    return widget;
}

EG_BOOL EG_ToggleButton_Select(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    toggle->selected = 1;
    return EG_TRUE;
}

EG_BOOL EG_ToggleButton_Unselect(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    toggle->selected = 0;
    return EG_TRUE;
}

EG_BOOL EG_ToggleButton_IsSelected(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    return toggle && toggle->selected ? EG_TRUE : EG_FALSE;
}

EG_BOOL EG_ToggleButton_SetCaption(EG_Widget* widget, const char* caption)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    EG_CopyCaption(toggle->caption, sizeof toggle->caption, caption);
    return EG_TRUE;
}

const char* EG_ToggleButton_GetCaption(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    return toggle ? toggle->caption : nullptr;
}

EG_Widget* EG_ToggleButton_GetGroup(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    return toggle ? toggle->group : nullptr;
}

EG_BOOL EG_ToggleButton_SetGroup(EG_Widget* widget, EG_Widget* group)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    toggle->group = group;
    return EG_TRUE;
}

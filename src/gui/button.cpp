#include "gui/button.h"

#include "gui/press.h"
#include "gui/window.h"

namespace {

EG_BOOL PaintButton(EG_Widget* widget, SDL_Rect)
{
    EG_PaintContext paint;
    const EG_Button* button = EG_Widget_PaintPayload<const EG_Button>(widget, &paint);
    if (!button)
        return EG_TRUE;
    auto& [area, colour, surface] = paint;
    const EG_DrawingStateSaver saved;

    if (!EG_Widget_IsEnabled(widget))
        colour = EG_Color_Shadow(colour);
    EG_Graphics_SetPattern(0);
    EG_Graphics_SetForeground(SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
    EG_Graphics_FillRect(surface, area.x, area.y, area.w, area.h);
    SDL_Rect text = area;
    if (!button->flat) {
        if (button->pressed) {
            EG_Graphics_DrawBox(surface, area.x, area.y, area.w, area.h, 2);
            text.x = static_cast<Sint16>(text.x + 1);
            text.y = static_cast<Sint16>(text.y + 1);
        } else {
            EG_Graphics_DrawBox(surface, area.x, area.y, area.w, area.h, 1);
        }
    }
    EG_Draw_Caption(surface, &colour, EG_Widget_HasFocus(widget), &text, button->alignment,
                   button->caption);
    return EG_TRUE;
}

// A click by the pointer brings the focus; select already has it.
void Act(EG_Widget* widget, EG_Button*, EG_PressFrom from)
{
    if (from == EG_PressFrom::POINTER && !EG_Widget_SetFocus(widget))
        EG_Say(EG_LOG_WARN, "%sCould not move focus to pressed EG_Button.");
}

}  // namespace

EG_Widget* EG_Button_Create(const char* name_ptr, SDL_Color colour, int alignment,
                            const char* caption, SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_BUTTON, "EG_Button", sizeof(EG_Button), PaintButton,
        // Clicked on the release.
        EG_Press_EventOf<EG_Button, Act, false>,
        EG_SharedCallback_Visible, EG_SharedCallback_Enabled, EG_SharedCallback_GotFocus,
        EG_SharedCallback_LostFocus, EG_SharedCallback_Stopped,
        EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy, EG_TRUE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_Button* button = static_cast<EG_Button*>(EG_Widget_GetPayload(widget));
    button->alignment = alignment;
    button->pressed = 0;
    button->flat = 0;
    EG_Button_SetCaption(widget, caption);
    return widget;
}

EG_BOOL EG_Button_SetCaption(EG_Widget* widget, const char* caption)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    EG_CopyCaption(button->caption, sizeof button->caption, caption);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

const char* EG_Button_GetCaption(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    return button ? button->caption : nullptr;
}

EG_BOOL EG_Button_SetAlignment(EG_Widget* widget, int alignment)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    button->alignment = alignment;
    return EG_TRUE;
}

int EG_Button_GetAlignment(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    return button ? button->alignment : EG_FALSE;
}

EG_BOOL EG_Button_SetFlat(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    button->flat = 1;
    return EG_TRUE;
}

EG_BOOL EG_Button_ClearFlat(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    button->flat = 0;
    return EG_TRUE;
}

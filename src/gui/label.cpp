#include "gui/label.h"

#include <cstdlib>
#include <cstring>

#include "gui/window.h"

namespace {

EG_BOOL PaintLabel(EG_Widget* widget, SDL_Rect)
{
    SDL_Rect area;
    void* payload;
    SDL_Color colour;
    SDL_Surface* surface;
    if (!EG_Widget_GetPaintContext(widget, &area, &payload, nullptr, &colour, &surface))
        return EG_TRUE;
    const EG_Label* label = static_cast<const EG_Label*>(payload);
    if (!label)
        return EG_TRUE;
    EG_Draw_Box(surface, &area, &colour);
    EG_Draw_String(surface, &colour, EG_FALSE, &area, label->alignment, label->text);
    return EG_TRUE;
}

}  // namespace

EG_Widget* EG_Label_Create(const char* name_ptr, SDL_Color colour, int alignment,
                           const char* text, SDL_Rect area)
{
    EG_Label* label = static_cast<EG_Label*>(std::calloc(1, sizeof(EG_Label)));
    if (!label) {
        EG_Say(EG_LOG_WARN, "%sUnable to malloc EG_Label struct");
        return nullptr;
    }
    EG_Widget* widget = EG_Widget_Create(name_ptr, EG_TYPE_LABEL);
    if (!widget) {
        EG_Say(EG_LOG_WARN, "%sUnable to create EG_Label widget.");
        std::free(label);
        return nullptr;
    }
    if (!EG_Widget_SetPayload(widget, label)) {
        EG_Say(EG_LOG_WARN, "%sUnable to attach payload to EG_Widget.");
        std::free(label);
        EG_Widget_FreeStruct(widget);
        return nullptr;
    }
    EG_Widget_SetCallback_Paint(widget, PaintLabel);
    EG_Widget_SetCallback_Event(widget, EG_SharedCallback_Event);
    EG_Widget_SetCallback_Visible(widget, EG_SharedCallback_Visible);
    EG_Widget_SetCallback_Enabled(widget, EG_SharedCallback_RefuseEnabled);
    EG_Widget_SetCallback_GotFocus(widget, EG_SharedCallback_RefuseGotFocus);
    EG_Widget_SetCallback_LostFocus(widget, EG_SharedCallback_AcceptLostFocus);
    EG_Widget_SetCallback_Stopped(widget, EG_SharedCallback_Stopped);
    EG_Widget_SetCallback_Attached(widget, EG_SharedCallback_AcceptAttached);
    EG_Widget_SetCallback_Destroy(widget, EG_SharedCallback_Destroy);
    EG_Widget_SetCanGetFocus(widget, EG_FALSE);
    EG_Widget_SetDimension(widget, area);
    EG_Widget_SetBackgroundColor(widget, colour);
    label->alignment = alignment;
    EG_Label_SetText(widget, text);
    return widget;
}

EG_BOOL EG_Label_SetText(EG_Widget* widget, const char* text)
{
    EG_Label* label = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_LABEL, EG_Label);
    if (!label)
        return EG_FALSE;
    std::memset(label->text, 0, sizeof label->text);
    if (text)
        std::strncpy(label->text, text, EG_LABEL_TEXT_MAX);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

const char* EG_Label_GetText(EG_Widget* widget)
{
    EG_Label* label = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_LABEL, EG_Label);
    return label ? label->text : nullptr;
}

EG_BOOL EG_Label_SetAlignment(EG_Widget* widget, int alignment)
{
    EG_Label* label = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_LABEL, EG_Label);
    if (!label)
        return EG_FALSE;
    label->alignment = alignment;
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

int EG_Label_GetAlignment(EG_Widget* widget)
{
    EG_Label* label = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_LABEL, EG_Label);
    return label ? label->alignment : EG_FALSE;
}

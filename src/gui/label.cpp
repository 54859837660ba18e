#include "gui/label.h"

#include "gui/window.h"

namespace {

EG_BOOL PaintLabel(EG_Widget* widget, SDL_Rect)
{
    EG_PaintContext paint;
    const EG_Label* label = EG_Widget_PaintPayload<const EG_Label>(widget, &paint);
    if (!label)
        return EG_TRUE;
    auto& [area, colour, surface] = paint;
    EG_Draw_Box(surface, &area, &colour);
    EG_Draw_String(surface, &colour, EG_FALSE, &area, label->alignment, label->text);
    return EG_TRUE;
}

}  // namespace

EG_Widget* EG_Label_Create(const char* name_ptr, SDL_Color colour, int alignment,
                           const char* text, SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_LABEL, "EG_Label", sizeof(EG_Label), PaintLabel, EG_SharedCallback_Event,
        EG_SharedCallback_Visible, EG_SharedCallback_RefuseEnabled,
        EG_SharedCallback_RefuseGotFocus, EG_SharedCallback_AcceptLostFocus,
        EG_SharedCallback_Stopped, EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy,
        EG_FALSE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_Label* label = static_cast<EG_Label*>(EG_Widget_GetPayload(widget));
    label->alignment = alignment;
    EG_Label_SetText(widget, text);
    return widget;
}

EG_BOOL EG_Label_SetText(EG_Widget* widget, const char* text)
{
    EG_Label* label = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_LABEL, EG_Label);
    if (!label)
        return EG_FALSE;
    EG_CopyCaption(label->text, sizeof label->text, text);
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

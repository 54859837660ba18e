#include "gui/box.h"

#include "gui/window.h"

namespace {

EG_BOOL PaintBox(EG_Widget* widget, SDL_Rect)
{
    EG_PaintContext paint;
    const EG_Box* box = EG_Widget_PaintPayload<const EG_Box>(widget, &paint);
    if (!box)
        return EG_TRUE;
    auto& [area, colour, surface] = paint;
    const EG_DrawingStateSaver saved;
    EG_Graphics_SetPattern(0);
    EG_Graphics_SetForeground(SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
    EG_Graphics_FillRect(surface, area.x, area.y, area.w, area.h);
    // Any style but raised or sunken gives a frame in the fill colour.
    EG_Graphics_DrawBox(surface, area.x, area.y, area.w, area.h, box->style);    return EG_TRUE;
}

}  // namespace

EG_Widget* EG_Box_Create(const char* name_ptr, int style, SDL_Color colour, SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_BOX, "EG_Box", sizeof(EG_Box), PaintBox, EG_SharedCallback_Event,
        EG_SharedCallback_Visible, EG_SharedCallback_RefuseEnabled,
        EG_SharedCallback_RefuseGotFocus, EG_SharedCallback_AcceptLostFocus,
        EG_SharedCallback_Stopped, EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy,
        EG_FALSE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_Box* box = static_cast<EG_Box*>(EG_Widget_GetPayload(widget));
    box->style = style;
    return widget;
}

EG_BOOL EG_Box_SetStyle(EG_Widget* widget, int style)
{
    EG_Box* box = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BOX, EG_Box);
    if (!box)
        return EG_FALSE;
    box->style = style;
    return EG_TRUE;
}

int EG_Box_GetStyle(EG_Widget* widget)
{
    EG_Box* box = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BOX, EG_Box);
    return box ? box->style : EG_FALSE;
}

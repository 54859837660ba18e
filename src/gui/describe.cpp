#include "gui/describe.h"

#include <cstdio>

#include "gui/button.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/progressbar.h"
#include "gui/radiogroup.h"
#include "gui/slidebar.h"
#include "gui/tickbox.h"
#include "gui/togglebutton.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace {

const char* KindName(Uint32 tag)
{
    switch (tag) {
    case EG_TYPE_LABEL: return "label";
    case EG_TYPE_BOX: return "box";
    case EG_TYPE_BUTTON: return "button";
    case EG_TYPE_TICKBOX: return "tickbox";
    case EG_TYPE_TOGGLEBUTTON: return "togglebutton";
    case EG_TYPE_RADIOGROUP: return "radiogroup";
    case EG_TYPE_SLIDEBAR: return "slidebar";
    case EG_TYPE_PROGRESSBAR: return "progressbar";
    case EG_TYPE_IMAGE: return "image";
    default: return "widget";
    }
}

}  // namespace

std::string EG_Describe_Quoted(const char* text)
{
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 32 || *p > 126) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", *p);
            out += escape;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

namespace {

std::string Quoted(const char* text) { return EG_Describe_Quoted(text); }

std::string Area(const SDL_Rect& r)
{
    char text[48];
    std::snprintf(text, sizeof text, "(%d,%d %dx%d)", r.x, r.y, r.w, r.h);
    return text;
}

// What the widget holds: its text or caption, and its kind's state.
std::string State(EG_Widget* w, Uint32 tag)
{
    char number[64];
    switch (tag) {
    case EG_TYPE_LABEL: return " " + Quoted(EG_Label_GetText(w));
    case EG_TYPE_BUTTON: return " " + Quoted(EG_Button_GetCaption(w));
    case EG_TYPE_TICKBOX: {
        // The display text is the mark, a blank, then the caption.
        const char* text = EG_TickBox_GetText(w);
        return " " + Quoted(text && text[0] && text[1] ? text + 2 : "") +
               (EG_TickBox_IsTicked(w) ? " [ticked]" : "");
    }
    case EG_TYPE_TOGGLEBUTTON:
        return " " + Quoted(EG_ToggleButton_GetCaption(w)) +
               (EG_ToggleButton_IsSelected(w) ? " [selected]" : "");
    case EG_TYPE_RADIOGROUP: {
        const EG_RadioGroup* group = static_cast<const EG_RadioGroup*>(EG_Widget_GetPayload(w));
        std::snprintf(number, sizeof number, " members=%d", group ? group->count : 0);
        return number;
    }
    case EG_TYPE_SLIDEBAR:
        std::snprintf(number, sizeof number, " position=%d range=%d", EG_SlideBar_GetPosition(w),
                      EG_SlideBar_GetRange(w));
        return number;
    case EG_TYPE_PROGRESSBAR:
        if (EG_ProgressBar_IsBusy(w))
            return " [busy]";
        std::snprintf(number, sizeof number, " fraction=%d/%d", EG_ProgressBar_GetFraction(w),
                      EG_PROGRESSBAR_ONE);
        return number;
    case EG_TYPE_IMAGE:
        std::snprintf(number, sizeof number, " value=%d", EG_Image_GetValue(w));
        return number;
    default: return "";
    }
}

}  // namespace

std::string EG_Describe_Window(EG_Window* window)
{
    if (!window)
        return "";
    std::string out = "window " + Quoted(EG_Window_GetName(window)) + " " +
                      Area(EG_Window_GetDimension(window)) + "\n";
    for (int i = 0; i < EG_Window_GetWidgetCount(window); ++i) {
        EG_Widget* w = EG_Window_GetWidgetByIndex(window, i);
        if (!w)
            continue;
        const Uint32 tag = EG_Widget_GetPayloadType(w);
        out += "  ";
        out += KindName(tag);
        out += " " + Quoted(EG_Widget_GetName(w));
        out += State(w, tag);
        if (EG_Widget_HasFocus(w))
            out += " [focus]";
        if (!EG_Widget_GetVisibleFlag(w))
            out += " [hidden]";
        if (!EG_Widget_GetEnabledFlag(w))
            out += " [disabled]";
        if (EG_Widget_IsStopped(w))
            out += " [stopped]";
        out += "\n";
    }
    return out;
}

std::string EG_Describe_OpenWindows()
{
    std::string out;
    for (int i = 0; i < EG_Window_OpenCount(); ++i)
        out += EG_Describe_Window(EG_Window_OpenAt(i));
    return out;
}

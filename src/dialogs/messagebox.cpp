#include "dialogs/messagebox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/services.h"
#include "gui/box.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace {

constexpr int MaxLines = 24;
constexpr int LineBuffer = 37;

// The one box open at a time.
struct BoxState {
    EG_Window* window = nullptr;
    bool done = false;
    int result = 0;
};
BoxState Box;

// A blank for the wrapping and cleaning rules: any byte up to 32, newline
// included, taken unsigned so that the pound sign and other bytes above 127
// are characters.
inline bool Blank(unsigned char c) { return c <= 32; }

// Runs of blanks and control characters become one space between words and
// vanish at the start, before a newline and at the end.
void CleanText(const unsigned char* in, char* out)
{
    while (*in >= 1 && *in <= 32)
        ++in;
    for (; *in; ++in) {
        if (*in == '\n') {
            *out++ = '\n';
        } else if (Blank(*in)) {
            if (in[1] != 0 && !Blank(in[1]))
                *out++ = ' ';
        } else {
            *out++ = static_cast<char>(*in);
        }
    }
    *out = '\0';
}

void CloseBox(EG_Widget* button, void*)
{
    EG_Window_Hide(Box.window);
    Box.done = true;
    Box.result = std::atoi(EG_Widget_GetName(button));
}

EG_Window* LoopWindow(void*) { return Box.window; }
EG_BOOL LoopDone(void*) { return Box.done ? EG_TRUE : EG_FALSE; }

void LoopCommand(void*, int command)
{
    switch (command) {
    case GUI_LEFT: EG_Window_SmartFocusLeft(Box.window); break;
    case GUI_RIGHT: EG_Window_SmartFocusRight(Box.window); break;
    case GUI_SELECT_PRESSED: EG_Window_SelectDown(Box.window); break;
    case GUI_SELECT_RELEASED: EG_Window_SelectUp(Box.window); break;
    case GUI_CLOSE: Box.done = true; break;
    default: break;  // up and down go nowhere in a row of buttons
    }
}

void SayAllocationFailure(const char* what)
{
    EG_Log_Error("%sint EG_MessageBox(SDL_Surface*, int, const char*, const char*, const char*, "
                 "const char*, const char*, const char*, int): %s",
                 EG_Where(__FILE__, __LINE__), what);
}

}  // namespace

const char* EG_MessageBox_WrapLine(const char* text, char* line)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int i = 0, last_blank = -1;
    while (p[i] && p[i] != '\n' && i < EG_MessageBox_LineWidth) {
        if (Blank(p[i]))
            last_blank = i;
        ++i;
    }
    int take = i;
    const unsigned char* rest = p + i;
    if (p[i] == '\n') {
        rest = p + i + 1;  // the newline ends the line and is used up
    } else if (p[i] && !Blank(p[i]) && last_blank >= 0) {
        take = last_blank;  // break after the last blank that fits
        rest = p + last_blank + 1;
    }
    // Otherwise the text ends, a blank follows, or one word fills the line
    // and is cut after its 35th character.
    while (take > 0 && Blank(p[take - 1]))
        --take;
    std::memcpy(line, p, static_cast<size_t>(take));
    line[take] = '\0';
    while (*rest && *rest != '\n' && Blank(*rest))
        ++rest;
    return reinterpret_cast<const char*>(rest);
}

EG_Window* EG_MessageBox_Window() { return Box.window; }

int EG_MessageBox(SDL_Surface* surface, int type, const char* title, const char* text,
                  const char* button1, const char* button2, const char* button3,
                  const char* button4, int default_button)
{
    std::printf("entered message box\n");
    const char* buttons[4] = {button1, button2, button3, button4};
    CloseUpMessageBoxButtons(buttons);
    if (!surface || !title || !text)
        return 0;
    EG_FlushEvents();

    char* cleaned = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!cleaned) {
        SayAllocationFailure("Unable to alloc EG_MessageBox text buffer.");
        return 0;
    }
    char* row = static_cast<char*>(std::malloc(LineBuffer));
    if (!row) {
        std::free(cleaned);
        SayAllocationFailure("Unable to alloc EG_MessageBox row buffer.");
        return 0;
    }
    CleanText(reinterpret_cast<const unsigned char*>(text), cleaned);

    int lines = 0;
    for (const char* p = cleaned; *p && lines < MaxLines; ++lines)
        p = EG_MessageBox_WrapLine(p, row);

    const SDL_Color colour = EG_MakeColor(96, 96, 96);
    const int h = 8 * lines + 40, y = (240 - h) / 2, centre = y + h / 2;
    Box = BoxState{};
    Box.window = EG_Window_Create("win_msgbox", surface, colour, EG_MakeRect(40, y, 240, h));
    if (!Box.window) {
        std::free(row);
        std::free(cleaned);
        return 0;
    }
    EG_Window_AddWidget(Box.window, EG_Label_Create("lab_msgbox", colour, 0, title,
                                                    EG_MakeRect(62, y + 2, 214, 8)));
    EG_Window_AddWidget(Box.window, EG_Box_Create("box_msgbox", 2, colour,
                                                  EG_MakeRect(62, y + 13, 213, 8 * lines + 8)));
    const int t = type >= 0 && type <= 2 ? type : 0;
    const char icon_top[3] = {static_cast<char>(16 + 2 * t), static_cast<char>(17 + 2 * t), 0};
    const char icon_bottom[3] = {static_cast<char>(22 + 2 * t), static_cast<char>(23 + 2 * t), 0};
    EG_Window_AddWidget(Box.window, EG_Label_Create(nullptr, colour, -1, icon_top,
                                                    EG_MakeRect(45, centre - 11, 10, 8)));
    EG_Window_AddWidget(Box.window, EG_Label_Create(nullptr, colour, -1, icon_bottom,
                                                    EG_MakeRect(45, centre - 3, 10, 8)));
    const char* p = cleaned;
    for (int i = 0; i < lines; ++i) {
        p = EG_MessageBox_WrapLine(p, row);
        EG_Window_AddWidget(Box.window, EG_Label_Create(nullptr, colour, 0, row,
                                                        EG_MakeRect(65, y + 17 + 8 * i, 208, 8)));
    }

    // Right to left from x = 275, five pixels apart.
    EG_Widget* created[4] = {};
    int right = 275;
    for (int n = 4; n >= 1; --n) {
        const char* caption = buttons[n - 1];
        if (!caption)
            continue;
        const int width = 5 * static_cast<int>(std::strlen(caption)) + 5;
        const char name[2] = {static_cast<char>('0' + n), 0};
        EG_Widget* button = EG_Button_Create(name, colour, 0, caption,
                                             EG_MakeRect(right - width, y + h - 15, width, 10));
        right -= width + 5;
        if (!button)
            continue;
        created[n - 1] = button;
        EG_Widget_SetOnClick(button, CloseBox, nullptr);
        EG_Window_AddWidget(Box.window, button);
        if (n == default_button)
            EG_Widget_SetFocus(button);
    }
    // Left and right follow the row on the screen; no wrap, nothing vertical.
    EG_Widget* previous = nullptr;
    for (EG_Widget* button : created) {
        if (!button)
            continue;
        if (previous) {
            EG_Widget_SetSmartFocusRight(previous, button);
            EG_Widget_SetSmartFocusLeft(button, previous);
        }
        previous = button;
    }
    std::free(row);
    std::free(cleaned);

    // Closed without a choice, the box gives its default button.
    Box.result = FocusedMessageBoxButton(buttons, default_button);
    EG_Window_Show(Box.window);
    EG_ModalLoop_Run({LoopWindow, LoopCommand, LoopDone, nullptr, nullptr});

    const int result = Box.result;
    EG_Window_DestroyAllChildren(Box.window);
    EG_Window_Destroy(Box.window);
    Box = BoxState{};
    return result;
}

#include "pages/keyboardmapper.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "controls/config.h"
#include "core/services.h"
#include "controls/keymap.h"
#include "dialogs/messagebox.h"
#include "disc/discstore.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/input.h"
#include "gui/modal.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace {

// One key of the picture: its cell on a grid of 7 x 12-pixel cells, its
// size in cells, its caption, the keys the stick moves to (-1: none) and
// the key code it stands for.
struct PageKey {
    const char* caption;
    int column, row, width, height;
    int left, right, up, down;
    int code;
};

constexpr int Nothing = -1;
constexpr int KeyCount = 74;

// The BBC Micro's keyboard as it looks, row by row, with NOTHING and VOLUME
// beside the space bar. Glyphs 1-4 of the font are the arrows; 163 is the
// pound sign.
constexpr PageKey Keys[KeyCount] = {
    // f0 to f9.
    {"f0", 10, 0, 2, 1, Nothing, 1, Nothing, 13, BbcKeyCode(2, 0)},
    {"f1", 12, 0, 2, 1, 0, 2, Nothing, 14, BbcKeyCode(7, 1)},
    {"f2", 14, 0, 2, 1, 1, 3, Nothing, 15, BbcKeyCode(7, 2)},
    {"f3", 16, 0, 2, 1, 2, 4, Nothing, 16, BbcKeyCode(7, 3)},
    {"f4", 18, 0, 2, 1, 3, 5, Nothing, 17, BbcKeyCode(1, 4)},
    {"f5", 20, 0, 2, 1, 4, 6, Nothing, 18, BbcKeyCode(7, 4)},
    {"f6", 22, 0, 2, 1, 5, 7, Nothing, 19, BbcKeyCode(7, 5)},
    {"f7", 24, 0, 2, 1, 6, 8, Nothing, 20, BbcKeyCode(1, 6)},
    {"f8", 26, 0, 2, 1, 7, 9, Nothing, 21, BbcKeyCode(7, 6)},
    {"f9", 28, 0, 2, 1, 8, Nothing, Nothing, 22, BbcKeyCode(7, 7)},
    // ESCAPE, the digits, the arrows left and right.
    {"ESC", 0, 1, 7, 1, Nothing, 11, Nothing, 26, BbcKeyCode(7, 0)},
    {"1!", 7, 1, 2, 1, 10, 12, Nothing, 27, BbcKeyCode(3, 0)},
    {"2\"", 9, 1, 2, 1, 11, 13, Nothing, 28, BbcKeyCode(3, 1)},
    {"3#", 11, 1, 2, 1, 12, 14, 0, 29, BbcKeyCode(1, 1)},
    {"4$", 13, 1, 2, 1, 13, 15, 1, 30, BbcKeyCode(1, 2)},
    {"5%", 15, 1, 2, 1, 14, 16, 2, 31, BbcKeyCode(1, 3)},
    {"6&", 17, 1, 2, 1, 15, 17, 3, 32, BbcKeyCode(3, 4)},
    {"7'", 19, 1, 2, 1, 16, 18, 4, 33, BbcKeyCode(2, 4)},
    {"8(", 21, 1, 2, 1, 17, 19, 5, 34, BbcKeyCode(1, 5)},
    {"9)", 23, 1, 2, 1, 18, 20, 6, 35, BbcKeyCode(2, 6)},
    {"0", 25, 1, 2, 1, 19, 21, 7, 36, BbcKeyCode(2, 7)},
    {"=-", 27, 1, 2, 1, 20, 22, 8, 37, BbcKeyCode(1, 7)},
    {"~^", 29, 1, 2, 1, 21, 23, 9, 38, BbcKeyCode(1, 8)},
    {"|\\", 31, 1, 2, 1, 22, 24, Nothing, 39, BbcKeyCode(7, 8)},
    {"\x04", 33, 1, 3, 1, 23, 25, Nothing, 40, BbcKeyCode(1, 9)},
    {"\x03", 36, 1, 3, 1, 24, Nothing, Nothing, 41, BbcKeyCode(7, 9)},
    // TAB, Q to P, the arrows up and down.
    {"TAB", 0, 2, 8, 1, Nothing, 27, 10, 43, BbcKeyCode(6, 0)},
    {"Q", 8, 2, 2, 1, 26, 28, 11, 44, BbcKeyCode(1, 0)},
    {"W", 10, 2, 2, 1, 27, 29, 12, 45, BbcKeyCode(2, 1)},
    {"E", 12, 2, 2, 1, 28, 30, 13, 46, BbcKeyCode(2, 2)},
    {"R", 14, 2, 2, 1, 29, 31, 14, 47, BbcKeyCode(3, 3)},
    {"T", 16, 2, 2, 1, 30, 32, 15, 48, BbcKeyCode(2, 3)},
    {"Y", 18, 2, 2, 1, 31, 33, 16, 49, BbcKeyCode(4, 4)},
    {"U", 20, 2, 2, 1, 32, 34, 17, 50, BbcKeyCode(3, 5)},
    {"I", 22, 2, 2, 1, 33, 35, 18, 51, BbcKeyCode(2, 5)},
    {"O", 24, 2, 2, 1, 34, 36, 19, 52, BbcKeyCode(3, 6)},
    {"P", 26, 2, 2, 1, 35, 37, 20, 53, BbcKeyCode(3, 7)},
    {"@", 28, 2, 2, 1, 36, 38, 21, 54, BbcKeyCode(4, 7)},
    {"{[", 30, 2, 2, 1, 37, 39, 22, 55, BbcKeyCode(3, 8)},
    {"\xA3_", 32, 2, 2, 1, 38, 40, 23, 56, BbcKeyCode(2, 8)},
    {"\x01", 34, 2, 3, 1, 39, 41, 24, 56, BbcKeyCode(3, 9)},
    {"\x02", 37, 2, 3, 1, 40, Nothing, 25, 56, BbcKeyCode(2, 9)},
    // CAPS LOCK, CTRL, A to L, RETURN.
    {"C-LOCK", 0, 3, 5, 1, Nothing, 43, 26, 57, BbcKeyCode(4, 0)},
    {"CTRL", 5, 3, 4, 1, 42, 44, 26, 58, BbcKeyCode(0, 1)},
    {"A", 9, 3, 2, 1, 43, 45, 27, 59, BbcKeyCode(4, 1)},
    {"S", 11, 3, 2, 1, 44, 46, 28, 60, BbcKeyCode(5, 1)},
    {"D", 13, 3, 2, 1, 45, 47, 29, 61, BbcKeyCode(3, 2)},
    {"F", 15, 3, 2, 1, 46, 48, 30, 62, BbcKeyCode(4, 3)},
    {"G", 17, 3, 2, 1, 47, 49, 31, 63, BbcKeyCode(5, 3)},
    {"H", 19, 3, 2, 1, 48, 50, 32, 64, BbcKeyCode(5, 4)},
    {"J", 21, 3, 2, 1, 49, 51, 33, 65, BbcKeyCode(4, 5)},
    {"K", 23, 3, 2, 1, 50, 52, 34, 66, BbcKeyCode(4, 6)},
    {"L", 25, 3, 2, 1, 51, 53, 35, 67, BbcKeyCode(5, 6)},
    {"+;", 27, 3, 2, 1, 52, 54, 36, 68, BbcKeyCode(5, 7)},
    {"*:", 29, 3, 2, 1, 53, 55, 37, 69, BbcKeyCode(4, 8)},
    {"}]", 31, 3, 2, 1, 54, 56, 38, 69, BbcKeyCode(5, 8)},
    {"RETURN", 33, 3, 5, 1, 55, Nothing, 40, 70, BbcKeyCode(4, 9)},
    // SHIFT LOCK, SHIFT, Z to /, DELETE, COPY.
    {"S-LOCK", 0, 4, 5, 1, Nothing, 58, 42, Nothing, BbcKeyCode(5, 0)},
    {"SHIFT", 5, 4, 5, 1, 57, 59, 43, Nothing, BbcKeyCode(0, 0)},
    {"Z", 10, 4, 2, 1, 58, 60, 44, 71, BbcKeyCode(6, 1)},
    {"X", 12, 4, 2, 1, 59, 61, 45, 71, BbcKeyCode(4, 2)},
    {"C", 14, 4, 2, 1, 60, 62, 46, 71, BbcKeyCode(5, 2)},
    {"V", 16, 4, 2, 1, 61, 63, 47, 71, BbcKeyCode(6, 3)},
    {"B", 18, 4, 2, 1, 62, 64, 48, 72, BbcKeyCode(6, 4)},
    {"N", 20, 4, 2, 1, 63, 65, 49, 72, BbcKeyCode(5, 5)},
    {"M", 22, 4, 2, 1, 64, 66, 50, 72, BbcKeyCode(6, 5)},
    {"<,", 24, 4, 2, 1, 65, 67, 51, 73, BbcKeyCode(6, 6)},
    {">.", 26, 4, 2, 1, 66, 68, 52, 73, BbcKeyCode(6, 7)},
    {"?/", 28, 4, 2, 1, 67, 69, 53, 73, BbcKeyCode(6, 8)},
    {"DEL", 30, 4, 4, 1, 68, 70, 54, Nothing, BbcKeyCode(5, 9)},
    {"COPY", 34, 4, 4, 1, 69, Nothing, 56, Nothing, BbcKeyCode(6, 9)},
    // The space bar, and the two choices that are no key.
    {"SPACE", 10, 5, 8, 1, Nothing, 72, 61, Nothing, BbcKeyCode(6, 2)},
    {"NOTHING", 18, 5, 6, 1, 71, 73, 64, Nothing, KeyCodeNothing},
    {"VOLUME", 24, 5, 6, 1, 72, Nothing, 67, Nothing, KeyCodeVolume},
};

struct PageState {
    EG_Window* window = nullptr;
    EG_Widget* keys[KeyCount] = {};
    int result = -1;
    bool done = false;
};
PageState Page;

void KeyClicked(EG_Widget*, void* data)
{
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(data));
    Page.result = Keys[index].code;
    Page.done = true;
    std::printf("key = %d %d\n", index, Page.result);
}

EG_Window* LoopWindow(void*) { return Page.window; }
EG_BOOL LoopDone(void*) { return Page.done ? EG_TRUE : EG_FALSE; }

void LoopCommand(void*, int command)
{
    switch (command) {
    case GUI_LEFT: EG_Window_SmartFocusLeft(Page.window); break;
    case GUI_RIGHT: EG_Window_SmartFocusRight(Page.window); break;
    case GUI_UP: EG_Window_SmartFocusUp(Page.window); break;
    case GUI_DOWN: EG_Window_SmartFocusDown(Page.window); break;
    case GUI_SELECT_PRESSED: EG_Window_SelectDown(Page.window); break;
    case GUI_SELECT_RELEASED: EG_Window_SelectUp(Page.window); break;
    case GUI_CLOSE: Page.done = true; break;  // no key chosen: the result stays -1
    default: break;
    }
}

void DestroyPage()
{
    if (Page.window) {
        EG_Window_Hide(Page.window);
        EG_Window_DestroyAllChildren(Page.window);
        EG_Window_Destroy(Page.window);
    }
    Page = PageState{};
}

bool BuildPage(SDL_Surface* display)
{
    const SDL_Color colour = EG_MakeColor(96, 64, 191);
    Page.window = EG_Window_Create("bbc_keyboard_win", display, colour, EG_MakeRect(16, 80, 288, 80));
    if (!Page.window)
        return false;
    for (int i = 0; i < KeyCount; ++i) {
        const PageKey& key = Keys[i];
        const SDL_Rect area =
            EG_MakeRect(20 + 7 * key.column, 85 + 12 * key.row, 7 * key.width, 12 * key.height);
        EG_Widget* button = EG_Button_Create("bbc_keyboard", colour, 0, key.caption, area);
        if (!button)
            return false;
        if (!EG_Window_AddWidget(Page.window, button)) {
            EG_Widget_Free(button);
            return false;
        }
        EG_Widget_SetOnClick(button, KeyClicked, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        Page.keys[i] = button;
    }
    auto neighbour = [](int index) { return index >= 0 ? Page.keys[index] : nullptr; };
    for (int i = 0; i < KeyCount; ++i) {
        const PageKey& key = Keys[i];
        if (key.left >= 0)
            EG_Widget_SetSmartFocusLeft(Page.keys[i], neighbour(key.left));
        if (key.right >= 0)
            EG_Widget_SetSmartFocusRight(Page.keys[i], neighbour(key.right));
        if (key.up >= 0)
            EG_Widget_SetSmartFocusUp(Page.keys[i], neighbour(key.up));
        if (key.down >= 0)
            EG_Widget_SetSmartFocusDown(Page.keys[i], neighbour(key.down));
    }
    return true;
}

}  // namespace

EG_Window* bbc_keyboard_page_window() { return Page.window; }

int run_bbc_keyboard_page(SDL_Surface* display, int present_key)
{
    // Built once and kept, so that the focus stays where the last run left it.
    if (!display || (!Page.window && !BuildPage(display))) {
        EG_Say(EG_LOG_ERROR, "%sUnable to create BBC Keyboard page - exiting!");
        if (!display && Page.window)
            return -1;  // the page itself is fine: keep it
        DestroyPage();
        return -1;
    }
    EG_Window_SetSurface(Page.window, display);

    for (int i = 0; i < KeyCount; ++i)
        if (Keys[i].code == present_key) {
            EG_Widget_SetFocus(Page.keys[i]);
            break;
        }

    Page.result = -1;
    Page.done = false;
    EG_Window_Show(Page.window);
    EG_ModalLoop_Run({LoopWindow, LoopCommand, LoopDone, nullptr, nullptr});
    EG_Window_Hide(Page.window);
    return Page.result;
}

void destroy_bbc_keyboard_page() { DestroyPage(); }

void save_game_configuration(SDL_Surface*)
{
    const bool have_disc = DriveImagePath[0][0] != '\0';
    if (!have_disc)
        std::printf("No disc in drive 0, nothing to map against.\n");
    // Through the program's box wrapper, as every other box: logged, and
    // the keys the box took released after it.
    std::string reason;
    if (have_disc && write_game_configuration(&reason) == 1) {
        Host->MessageBox(2, "Save config SUCCEEDED:",
                         "Successfully saved this disc image's configuration to disc.", "Continue",
                         nullptr, nullptr, nullptr, 1);
        return;
    }
    // The old file, if any, is as it was.
    const std::string text =
        have_disc ? "Could not save this disc image's configuration: " + reason +
                        ".\n\nThe old mapping file, if there was one, is as it was."
                  : std::string("Could not save configuration as no disc is currently in drive 0!");
    Host->MessageBox(0, "Save config FAILED:", text.c_str(), "Continue", nullptr, nullptr, nullptr,
                     1);
}

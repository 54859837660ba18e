#include "dialogs/textentry.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "gui/box.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace {

// What a key does, by its normal code; any other code is a character.
enum : int {
    CodeShift = 1,
    CodeDelete = 8,
    CodeCursorLeft = 10,
    CodeCursorRight = 11,
    CodeCancel = -10,
    CodeAccept = -20,
};

// The keys a real keyboard's keys stand for, besides digits and letters.
enum : int {
    KeyBackspace = 10,
    KeyShift = 30,
    KeyCursorLeft = 38,
    KeyCursorRight = 39,
    KeyBar = 40,
    KeyAccept = 42,
};

// The font's cursor character.
constexpr char CursorBlock = 31;

struct Key {
    int x, y, w, h;                // from the window's top-left corner
    int left, right, up, down;     // the keys the stick moves to; -1 none
    const char* caption;
    int normal, shifted;           // codes
};

// Left and right run along each row. The letter rows wrap round; the top
// row ends at Cancel and at Accept, which are reached from the row alone.
// The rows are staggered by half a key, so down goes to the key below and
// to the right, up to the key above and to the left, and at a row's end to
// the nearest one (backspace down to p, p down to l, shift up to a). The bar
// is the whole bottom row: the row above goes down to it, and it goes up to
// b, over its middle.
constexpr Key Keys[SAVEAS_KEY_COUNT] = {
    // Digits and backspace: y 24.
    {68, 24, 12, 10, 41, 1, -1, 11, "1", '1', '1'},
    {82, 24, 12, 10, 0, 2, -1, 12, "2", '2', '2'},
    {96, 24, 12, 10, 1, 3, -1, 13, "3", '3', '3'},
    {110, 24, 12, 10, 2, 4, -1, 14, "4", '4', '4'},
    {124, 24, 12, 10, 3, 5, -1, 15, "5", '5', '5'},
    {138, 24, 12, 10, 4, 6, -1, 16, "6", '6', '6'},
    {152, 24, 12, 10, 5, 7, -1, 17, "7", '7', '7'},
    {166, 24, 12, 10, 6, 8, -1, 18, "8", '8', '8'},
    {180, 24, 12, 10, 7, 9, -1, 19, "9", '9', '9'},
    {194, 24, 12, 10, 8, 10, -1, 20, "0", '0', '0'},
    {208, 24, 12, 10, 9, 42, -1, 20, "\x1C", CodeDelete, CodeDelete},
    // q to p: y 36.
    {75, 36, 12, 10, 20, 12, 0, 21, "q", 'q', 'Q'},
    {89, 36, 12, 10, 11, 13, 1, 22, "w", 'w', 'W'},
    {103, 36, 12, 10, 12, 14, 2, 23, "e", 'e', 'E'},
    {117, 36, 12, 10, 13, 15, 3, 24, "r", 'r', 'R'},
    {131, 36, 12, 10, 14, 16, 4, 25, "t", 't', 'T'},
    {145, 36, 12, 10, 15, 17, 5, 26, "y", 'y', 'Y'},
    {159, 36, 12, 10, 16, 18, 6, 27, "u", 'u', 'U'},
    {173, 36, 12, 10, 17, 19, 7, 28, "i", 'i', 'I'},
    {187, 36, 12, 10, 18, 20, 8, 29, "o", 'o', 'O'},
    {201, 36, 11, 10, 19, 11, 9, 29, "p", 'p', 'P'},
    // a to l: y 48.
    {82, 48, 12, 10, 29, 22, 11, 31, "a", 'a', 'A'},
    {96, 48, 12, 10, 21, 23, 12, 32, "s", 's', 'S'},
    {110, 48, 12, 10, 22, 24, 13, 33, "d", 'd', 'D'},
    {124, 48, 12, 10, 23, 25, 14, 34, "f", 'f', 'F'},
    {138, 48, 12, 10, 24, 26, 15, 35, "g", 'g', 'G'},
    {152, 48, 12, 10, 25, 27, 16, 36, "h", 'h', 'H'},
    {166, 48, 12, 10, 26, 28, 17, 37, "j", 'j', 'J'},
    {180, 48, 12, 10, 27, 29, 18, 38, "k", 'k', 'K'},
    {194, 48, 12, 10, 28, 21, 19, 39, "l", 'l', 'L'},
    // Shift, z to m and the cursor keys: y 60.
    {75, 60, 12, 10, 39, 31, 21, 40, "\x1E", CodeShift, CodeShift},
    {89, 60, 12, 10, 30, 32, 21, 40, "z", 'z', 'Z'},
    {103, 60, 12, 10, 31, 33, 22, 40, "x", 'x', 'X'},
    {117, 60, 12, 10, 32, 34, 23, 40, "c", 'c', 'C'},
    {131, 60, 12, 10, 33, 35, 24, 40, "v", 'v', 'V'},
    {145, 60, 12, 10, 34, 36, 25, 40, "b", 'b', 'B'},
    {159, 60, 12, 10, 35, 37, 26, 40, "n", 'n', 'N'},
    {173, 60, 12, 10, 36, 38, 27, 40, "m", 'm', 'M'},
    {187, 60, 12, 10, 37, 39, 28, 40, "\x04", CodeCursorLeft, CodeCursorLeft},
    {201, 60, 12, 10, 38, 30, 29, 40, "\x03", CodeCursorRight, CodeCursorRight},
    // The bar: y 72.
    {89, 72, 110, 10, -1, -1, 35, -1, "_", '_', ' '},
    // Either side of the digits.
    {4, 24, 60, 10, -1, 0, -1, -1, "Cancel", CodeCancel, CodeCancel},
    {224, 24, 60, 10, 10, -1, -1, -1, "Accept", CodeAccept, CodeAccept},
};

// Keys whose caption is their character, and changes with shift.
bool TypesACharacter(const Key& key) { return key.normal >= ' '; }

// The one keyboard open at a time.
struct EntryState {
    EG_Window* window = nullptr;
    EG_Widget* label = nullptr;
    EG_Widget* keys[SAVEAS_KEY_COUNT] = {};
    // The name, padded with blanks, then one blank more for the cursor to
    // sit on after a full name of 54 characters, then the terminator.
    char text[SAVEAS_NAME_MAX + 2] = {};
    int cursor = 0;  // 0 .. last + 1
    int last = -1;   // the index of the name's last character
    bool shift = false;
    bool cursor_shown = false;  // the blink's phase
    bool done = false;
    bool accepted = false;
};
EntryState Entry;

// The name as entered, and its terminator.
char Result[SAVEAS_NAME_MAX + 1];

// The label shows the name with the cursor block over the character under
// the cursor every other pass. The block goes into a copy, so that the name
// itself never holds it and a key pressed meanwhile cannot move it into the
// name.
void ShowText()
{
    char shown[sizeof Entry.text];
    std::memcpy(shown, Entry.text, sizeof shown);
    if (Entry.cursor_shown && Entry.cursor >= 0 && Entry.cursor <= SAVEAS_NAME_MAX)
        shown[Entry.cursor] = CursorBlock;
    EG_Label_SetText(Entry.label, shown);
}

void Relabel()
{
    for (int i = 0; i < SAVEAS_KEY_COUNT; ++i) {
        if (!TypesACharacter(Keys[i]))
            continue;
        const char caption[2] = {static_cast<char>(Entry.shift ? Keys[i].shifted : Keys[i].normal),
                                 0};
        EG_Button_SetCaption(Entry.keys[i], caption);
    }
}

void Finish(bool accepted)
{
    Entry.done = true;
    Entry.accepted = accepted;
}

void PressKey(int index)
{
    if (index < 0 || index >= SAVEAS_KEY_COUNT)
        return;
    const Key& key = Keys[index];
    switch (key.normal) {
    case CodeCursorLeft:
        if (Entry.cursor > 0)
            --Entry.cursor;
        break;
    case CodeCursorRight:
        if (Entry.cursor <= Entry.last)
            ++Entry.cursor;
        break;
    case CodeShift:
        Entry.shift = !Entry.shift;
        Relabel();
        break;
    case CodeDelete:
        if (Entry.cursor > 0) {
            // The characters from the cursor to the end of the name move
            // back over the one before it; a blank comes in at the end.
            std::memmove(Entry.text + Entry.cursor - 1, Entry.text + Entry.cursor,
                         static_cast<size_t>(SAVEAS_NAME_MAX - Entry.cursor));
            Entry.text[SAVEAS_NAME_MAX - 1] = ' ';
            --Entry.cursor;
            --Entry.last;
        }
        break;
    case CodeCancel: Finish(false); break;
    case CodeAccept: Finish(true); break;
    default:
        if (Entry.last < SAVEAS_NAME_MAX - 1) {
            std::memmove(Entry.text + Entry.cursor + 1, Entry.text + Entry.cursor,
                         static_cast<size_t>(Entry.last + 1 - Entry.cursor));
            Entry.text[Entry.cursor] = static_cast<char>(Entry.shift ? key.shifted : key.normal);
            ++Entry.cursor;
            ++Entry.last;
        }
        break;
    }
    ShowText();
}

void KeyClicked(EG_Widget*, void* data)
{
    PressKey(static_cast<int>(reinterpret_cast<intptr_t>(data)));
}

// The on-screen key a real keyboard's key presses; -1 for none.
int KeyFor(SDLKey sym)
{
    switch (sym) {
    case SDLK_BACKSPACE: return KeyBackspace;
    case SDLK_SPACE: return KeyBar;
    case SDLK_PAGEUP: return KeyCursorRight;
    case SDLK_PAGEDOWN: return KeyCursorLeft;
    case SDLK_CAPSLOCK:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return KeyShift;
    default: break;
    }
    if ((sym >= SDLK_0 && sym <= SDLK_9) || (sym >= SDLK_a && sym <= SDLK_z)) {
        for (int i = 0; i < SAVEAS_KEY_COUNT; ++i)
            if (Keys[i].normal == static_cast<int>(sym))
                return i;
    }
    return -1;
}

// ---- The modal loop -------------------------------------------------------------------

EG_Window* LoopWindow(void*) { return Entry.window; }
EG_BOOL LoopDone(void*) { return Entry.done ? EG_TRUE : EG_FALSE; }

void LoopCommand(void*, int command)
{
    switch (command) {
    case GUI_LEFT: EG_Window_SmartFocusLeft(Entry.window); break;
    case GUI_RIGHT: EG_Window_SmartFocusRight(Entry.window); break;
    case GUI_UP: EG_Window_SmartFocusUp(Entry.window); break;
    case GUI_DOWN: EG_Window_SmartFocusDown(Entry.window); break;
    case GUI_SELECT_PRESSED: EG_Window_SelectDown(Entry.window); break;
    case GUI_SELECT_RELEASED: EG_Window_SelectUp(Entry.window); break;
    case GUI_CLOSE: Finish(true); break;  // backing out keeps the name as typed
    default: break;
    }
}

// A real keyboard's key-downs, and the window's tick: every idle pass of the
// loop posts one, so the cursor blinks once a pass.
void LoopEvent(void*, const SDL_Event& event)
{
    if (event.type == SDL_USEREVENT && event.user.code == EG_EVENT_TICK) {
        Entry.cursor_shown = !Entry.cursor_shown;
        ShowText();
    } else if (event.type == SDL_KEYDOWN) {
        PressKey(KeyFor(event.key.keysym.sym));
    }
}

// Puts the widget on the window; one that cannot be put there is freed.
bool Attach(EG_Widget* widget)
{
    if (!widget)
        return false;
    if (EG_Window_AddWidget(Entry.window, widget))
        return true;
    EG_Widget_Free(widget);
    return false;
}

bool BuildWindow(SDL_Surface* surface)
{
    if (!surface)
        return false;
    const SDL_Color colour = EG_MakeColor(96, 96, 96);
    const SDL_Rect area = EG_MakeRect(16, 77, 288, 85);
    Entry.window = EG_Window_Create("save_as_keyboard_win", surface, colour, area);
    if (!Entry.window)
        return false;
    EG_Widget* border = EG_Box_Create("border", EG_BOX_SUNKEN, colour,
                                      EG_MakeRect(area.x + 4, area.y + 5, area.w - 8, 14));
    if (!Attach(border))
        return false;
    constexpr int LeftAligned = 2;
    Entry.label = EG_Label_Create("text", colour, LeftAligned,
                                  "123456789012345678901234567890123456789012345678901234",
                                  EG_MakeRect(area.x + 6, area.y + 7, area.w - 12, 10));
    if (!Attach(Entry.label))
        return false;
    for (int i = 0; i < SAVEAS_KEY_COUNT; ++i) {
        const Key& key = Keys[i];
        EG_Widget* button =
            EG_Button_Create("save_as_keyboard", colour, 0, key.caption,
                             EG_MakeRect(area.x + key.x - 1, area.y + key.y - 1, key.w + 2, key.h + 2));
        if (!Attach(button))
            return false;
        EG_Widget_SetOnClick(button, KeyClicked, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        Entry.keys[i] = button;
    }
    for (int i = 0; i < SAVEAS_KEY_COUNT; ++i) {
        const Key& key = Keys[i];
        auto neighbour = [](int index) { return index >= 0 ? Entry.keys[index] : nullptr; };
        EG_Widget_SetSmartFocusLeft(Entry.keys[i], neighbour(key.left));
        EG_Widget_SetSmartFocusRight(Entry.keys[i], neighbour(key.right));
        EG_Widget_SetSmartFocusUp(Entry.keys[i], neighbour(key.up));
        EG_Widget_SetSmartFocusDown(Entry.keys[i], neighbour(key.down));
    }
    return true;
}

void DestroyWindow()
{
    if (Entry.window) {
        EG_Window_Hide(Entry.window);
        EG_Window_DestroyAllChildren(Entry.window);
        EG_Window_Destroy(Entry.window);
    }
    Entry = EntryState{};
}

}  // namespace

EG_Window* SaveAs_Window() { return Entry.window; }

std::string SaveAs_Line(int* cursor)
{
    if (cursor)
        *cursor = Entry.window ? Entry.cursor : -1;
    if (!Entry.window)
        return "";
    return std::string(Entry.text, static_cast<size_t>(Entry.last + 1));
}

const char* SaveAs_EnterName(SDL_Surface* surface, const char* default_name)
{
    Entry = EntryState{};
    if (!BuildWindow(surface)) {
        EG_Say(EG_LOG_FATAL, "%sUnable to create Save As Keyboard page!");
        DestroyWindow();
        return nullptr;
    }

    std::memset(Entry.text, ' ', sizeof Entry.text - 1);
    Entry.text[sizeof Entry.text - 1] = '\0';
    int length = 0;
    if (default_name)
        while (length < SAVEAS_NAME_MAX && default_name[length] != '\0')
            ++length;
    if (length > 0)
        std::memcpy(Entry.text, default_name, static_cast<size_t>(length));
    Entry.cursor = length;
    Entry.last = length - 1;
    ShowText();
    EG_Widget_SetFocus(Entry.keys[KeyAccept]);
    EG_Window_Show(Entry.window);
    // Keys and buttons meant for whatever opened the keyboard must not type
    // into the name.
    EG_FlushEvents();

    EG_ModalLoop_Run({LoopWindow, LoopCommand, LoopDone, nullptr, LoopEvent});

    const bool accepted = Entry.accepted;
    if (accepted) {
        std::memcpy(Result, Entry.text, static_cast<size_t>(Entry.last + 1));
        Result[Entry.last + 1] = '\0';
    }
    DestroyWindow();
    return accepted ? Result : nullptr;
}

#include "controls/virtualkeyboard.h"

#include <cstdio>
#include <cstring>

#include "chips/sysvia.h"
#include "controls/keyhold.h"
#include "controls/keymap.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/services.h"
#include "disc/disc8271.h"
#include "gui/input.h"

bool VkbdTrace = false;

namespace {

using namespace vkbd_keys;

// One key of the table as it is at run time: its neighbours change as the
// selection moves, and its look with what happens to it.
struct VirtualKey {
    char label[17];
    int x, y, w, h;
    int neighbour[4];  // left, right, up, down
    int row, column;
    int state;  // the look it is drawn in (vkbd_keys::Look)
};

VirtualKey VirtualKeyTable[TableSize];

int SelectedKey = KeySpace;
int KeyBusy = 0;
int CtrlLatched = 0;
int ShiftLatched = 0;
int LedDrawn[3] = {0, 0, 0};  // tape, caps lock, shift lock
int LedCheckedFrame = -1;

SDL_Surface* Screen = nullptr;

// The eleven pictures and their turned copies.
enum Piece : int {
    PieceSelected = Selected,
    PieceUnselected = Unselected,
    PieceHeldSelected = HeldSelected,
    PiecePressed = Pressed,
    PieceHeld = Held,
    PieceTapeOn,
    PieceTapeOff,
    PieceCapsOn,
    PieceCapsOff,
    PieceShiftOn,
    PieceShiftOff,
    PieceCount
};
SDL_Surface* Normal[PieceCount] = {};
SDL_Surface* Rotated[PieceCount] = {};

int FailSurfaceAt = -1;
int SurfacesMade = 0;
bool NotEightBitSaid = false;  // the turned copies' complaint, once a load

void ResetTable()
{
    for (int i = 0; i < TableSize; ++i) {
        VirtualKey& key = VirtualKeyTable[i];
        key = VirtualKey{};
        key.state = Unselected;
        key.row = key.column = -1;
        for (int& n : key.neighbour)
            n = None;
        if (i >= KeyCount)
            continue;  // an unused slot: no rectangle, never drawn
        const KeyPlace& place = Keys[i];
        std::snprintf(key.label, sizeof key.label, "%s", place.label);
        key.x = place.x;
        key.y = place.y;
        key.w = place.w;
        key.h = place.h;
        key.neighbour[VKBD_LEFT] = place.left;
        key.neighbour[VKBD_RIGHT] = place.right;
        key.neighbour[VKBD_UP] = place.up;
        key.neighbour[VKBD_DOWN] = place.down;
        key.row = place.row;
        key.column = place.column;
    }
    SelectedKey = KeySpace;
    VirtualKeyTable[KeySpace].state = Selected;
    KeyBusy = 0;
    CtrlLatched = 0;
    ShiftLatched = 0;
    for (int& led : LedDrawn)
        led = 0;
    LedCheckedFrame = -1;
}

bool Shown() { return FrontEnd && IsKeyboardShown(FrontEnd); }
bool Upside() { return FrontEnd && IsFlipped(FrontEnd); }

void Lock(SDL_Surface* s, bool& locked) { locked = SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0; }
void Unlock(SDL_Surface* s, bool locked)
{
    if (locked)
        SDL_UnlockSurface(s);
}

// A rectangle of one surface onto another at (x, y). Between 8-bit
// surfaces of the one palette the bytes are copied as they are (a blit
// would map every pixel through the colours); anything else is SDL's blit.
void CopyRect(SDL_Surface* from, SDL_Rect area, SDL_Surface* to, int x, int y)
{
    if (!from || !to)
        return;
    // Kept within both surfaces.
    if (area.x < 0 || area.y < 0 || area.x + area.w > from->w || area.y + area.h > from->h)
        return;
    if (x < 0 || y < 0 || x + area.w > to->w || y + area.h > to->h)
        return;
    if (from->format->BitsPerPixel == 8 && to->format->BitsPerPixel == 8) {
        bool from_locked, to_locked;
        Lock(from, from_locked);
        Lock(to, to_locked);
        for (int row = 0; row < area.h; ++row)
            std::memcpy(static_cast<uint8_t*>(to->pixels) + (y + row) * to->pitch + x,
                        static_cast<const uint8_t*>(from->pixels) + (area.y + row) * from->pitch +
                            area.x,
                        area.w);
        Unlock(to, to_locked);
        Unlock(from, from_locked);
        return;
    }
    SDL_Rect where = {static_cast<Sint16>(x), static_cast<Sint16>(y), area.w, area.h};
    SDL_BlitSurface(from, &area, to, &where);
}

SDL_Rect Rect(int x, int y, int w, int h)
{
    return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                    static_cast<Uint16>(h)};
}

// An 8-bit surface of the rectangle's size in the screen's format, holding
// that rectangle of the converted bitmap.
SDL_Surface* MakePiece(SDL_Surface* converted, SDL_Rect area)
{
    const bool fail = SurfacesMade++ == FailSurfaceAt;
    SDL_Surface* blank =
        fail ? nullptr : SDL_CreateRGBSurface(SDL_SWSURFACE, area.w, area.h, 8, 0, 0, 0, 0);
    if (!blank) {
        std::fprintf(stderr, "Unable to create SDL Surface for XPM data: %s\n",
                     fail ? "refused for the test" : SDL_GetError());
        return nullptr;
    }
    SDL_Surface* piece = SDL_ConvertSurface(blank, Screen->format, SDL_SWSURFACE);
    SDL_FreeSurface(blank);
    if (!piece) {
        std::fprintf(stderr, "Unable to create SDL Surface for XPM data: %s\n", SDL_GetError());
        return nullptr;
    }
    CopyRect(converted, area, piece, 0, 0);
    return piece;
}

// The surface turned by 180 degrees: pixel (x, y) of the copy is pixel
// (w - 1 - x, h - 1 - y) of the source. Only 8-bit pictures are turned; any
// other depth is said once and leaves the copy blank.
SDL_Surface* RotatedCopy(SDL_Surface* source)
{
    const bool fail = SurfacesMade++ == FailSurfaceAt;
    const SDL_PixelFormat* f = source->format;
    SDL_Surface* copy = fail ? nullptr
                             : SDL_CreateRGBSurface(SDL_SWSURFACE, source->w, source->h,
                                                    f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask,
                                                    f->Amask);
    if (!copy) {
        std::fprintf(stderr, "Unable to create SDL Surface for XPM data: %s\n",
                     fail ? "refused for the test" : SDL_GetError());
        return nullptr;
    }
    if (f->palette && copy->format->palette)
        SDL_SetPalette(copy, SDL_LOGPAL, f->palette->colors, 0, f->palette->ncolors);
    if (f->BitsPerPixel != 8) {
        if (!NotEightBitSaid)
            std::fprintf(stderr, "SDL Surface is not 8 bit, can't draw.\n");
        NotEightBitSaid = true;
        return copy;
    }
    bool source_locked, copy_locked;
    Lock(source, source_locked);
    Lock(copy, copy_locked);
    const SDL_Rect clip = copy->clip_rect;
    const int w = source->w, h = source->h;
    for (int y = 0; y < h; ++y) {
        if (y < clip.y || y >= clip.y + clip.h)
            continue;
        const uint8_t* from = static_cast<const uint8_t*>(source->pixels) + (h - 1 - y) * source->pitch;
        uint8_t* to = static_cast<uint8_t*>(copy->pixels) + y * copy->pitch;
        for (int x = 0; x < w; ++x)
            if (x >= clip.x && x < clip.x + clip.w)
                to[x] = from[w - 1 - x];
    }
    Unlock(copy, copy_locked);
    Unlock(source, source_locked);
    return copy;
}

struct PieceSource {
    Piece piece;
    SDL_Rect area;
    const char* progress;  // printed before it is made; null: none
    const char* failed;
    const char* failed_rotated;
};

const PieceSource PieceSources[PieceCount] = {
    {PieceUnselected, Rect(0, PictureRow(Unselected), 320, 135), "-> Generating unselected.",
     "Could not create keyboard surface.", "Could not create flipped keyboard surface."},
    {PieceSelected, Rect(0, PictureRow(Selected), 320, 135), "-> Generating selected.",
     "Could not create 'keyboard selected' surface.",
     "Could not create flipped 'keyboard selected' surface."},
    {PiecePressed, Rect(0, PictureRow(Pressed), 320, 135), "-> Generating pressed.",
     "Could not create 'keyboard pressed' surface.",
     "Could not create flipped 'keyboard pressed' surface."},
    {PieceHeldSelected, Rect(0, PictureRow(HeldSelected), 320, 135),
     "-> Generating held and selected.", "Could not create 'keyboard held and selected' surface.",
     "Could not create flipped 'keyboard held and selected' surface."},
    {PieceHeld, Rect(0, PictureRow(Held), 320, 135), "-> Generating held.",
     "Could not create 'keyboard held' surface.",
     "Could not create flipped 'keyboard held' surface."},
    {PieceTapeOn, Rect(LedX[0], LedOnRow, LedWidth, LedHeight), "-> Generating LEDs.",
     "Could not create 'tape on LED' surface.", "Could not create flipped 'tape on LED' surface."},
    {PieceTapeOff, Rect(LedX[0], LedOffRow, LedWidth, LedHeight), nullptr,
     "Could not create 'tape off LED' surface.", "Could not create flipped 'tape off LED' surface."},
    {PieceCapsOn, Rect(LedX[1], LedOnRow, LedWidth, LedHeight), nullptr,
     "Could not create 'caps on LED' surface.", "Could not create flipped 'caps on LED' surface."},
    {PieceCapsOff, Rect(LedX[1], LedOffRow, LedWidth, LedHeight), nullptr,
     "Could not create 'caps off LED' surface.", "Could not create flipped 'caps off LED' surface."},
    {PieceShiftOn, Rect(LedX[2], LedOnRow, LedWidth, LedHeight), nullptr,
     "Could not create 'shift on LED' surface.", "Could not create flipped 'shift on LED' surface."},
    {PieceShiftOff, Rect(LedX[2], LedOffRow, LedWidth, LedHeight), nullptr,
     "Could not create 'shift off LED' surface.",
     "Could not create flipped 'shift off LED' surface."},
};

void UpdateScreen() { Host->UpdateDisplay(); }

// One key in its look, without presenting the screen.
void DrawKey(int index)
{
    if (index < 0 || index >= KeyCount || !Screen || !Shown())
        return;
    const VirtualKey& key = VirtualKeyTable[index];
    if (VkbdTrace)
        std::printf("********************* STATE = %d\n", key.state);
    const int state = key.state >= 0 && key.state < Looks ? key.state : Unselected;
    const int top = Screen->h - PictureHeight;
    if (!Upside())
        CopyRect(Normal[state], Rect(key.x, key.y, key.w, key.h), Screen, key.x, key.y + top);
    else {
        const int x = PictureWidth - key.x - key.w, y = PictureHeight - key.y - key.h;
        CopyRect(Rotated[state], Rect(x, y, key.w, key.h), Screen, x, y);
    }
}

Piece LedPiece(int which, bool on)
{
    static const Piece pieces[3][2] = {
        {PieceTapeOff, PieceTapeOn}, {PieceCapsOff, PieceCapsOn}, {PieceShiftOff, PieceShiftOn}};
    return pieces[which][on ? 1 : 0];
}

void DrawLed(int which, bool on)
{
    if (!Screen || !Shown())
        return;
    const Piece piece = LedPiece(which, on);
    const int top = Screen->h - PictureHeight;
    if (!Upside())
        CopyRect(Normal[piece], Rect(0, 0, LedWidth, LedHeight), Screen, LedX[which],
                 top + LedPictureY);
    else
        CopyRect(Rotated[piece], Rect(0, 0, LedWidth, LedHeight), Screen,
                 Screen->w - LedX[which] - LedWidth, Screen->h - top - LedPictureY - LedHeight);
    LedDrawn[which] = on ? 1 : 0;
}

// The LEDs' flags: tape, caps lock, shift lock.
int LedFlag(int which)
{
    if (!FrontEnd)
        return 0;
    switch (which) {
    case 0: return GetThirdLed(FrontEnd);
    case 1: return GetCapsLockLed(FrontEnd);
    default: return GetShiftLockLed(FrontEnd);
    }
}

void SetState(int index, int state) { VirtualKeyTable[index].state = state; }
int StateOf(int index) { return VirtualKeyTable[index].state; }

void PressMatrix(int index) { HostMatrixKey(VirtualKeyTable[index].row, VirtualKeyTable[index].column, true); }
void ReleaseMatrix(int index) { HostMatrixKey(VirtualKeyTable[index].row, VirtualKeyTable[index].column, false); }

}  // namespace

void vkbd_fail_surface_at(int n) { FailSurfaceAt = n; }

int vkbd_load(SDL_Surface* screen)
{
    vkbd_free();
    ResetTable();
    Screen = screen;
    std::printf("-> Loading keyboard image [%s].\n", VIRTUAL_KEYBOARD_LOC);
    if (!Screen)
        return 0;
    SDL_Surface* bitmap = SDL_LoadBMP(VIRTUAL_KEYBOARD_LOC);
    if (!bitmap) {
        std::printf("Could not load the keyboard image: %s\n", SDL_GetError());
        return 0;
    }
    if (!bitmap->format->palette) {
        std::printf("Virtual keyboard graphics are not 8bit. Please resave as an 8bit bmp.\n");
        SDL_FreeSurface(bitmap);
        return 0;
    }
    // A picture too small for the layout would leave keys to be cut from
    // beyond its edge.
    if (bitmap->w < FileWidth || bitmap->h < FileHeight) {
        std::printf("Virtual keyboard graphics are %dx%d; the keyboard needs %dx%d.\n", bitmap->w,
                    bitmap->h, FileWidth, FileHeight);
        SDL_FreeSurface(bitmap);
        return 0;
    }
    std::printf("-> Setting palette.\n");
    const SDL_Palette* palette = bitmap->format->palette;
    if (Screen->format->palette)
        SDL_SetPalette(Screen, SDL_LOGPAL | SDL_PHYSPAL, palette->colors, 0, palette->ncolors);
    std::printf("-> Converting keyboard image to display format.\n");
    SDL_Surface* converted = SDL_ConvertSurface(bitmap, Screen->format, SDL_SWSURFACE);
    SDL_FreeSurface(bitmap);
    if (!converted) {
        std::printf("Could not convert the keyboard image: %s\n", SDL_GetError());
        return 0;
    }
    SurfacesMade = 0;
    NotEightBitSaid = false;
    for (const PieceSource& source : PieceSources) {
        if (source.progress)
            std::printf("%s\n", source.progress);
        Normal[source.piece] = MakePiece(converted, source.area);
        if (!Normal[source.piece]) {
            std::printf("%s\n", source.failed);
            SDL_FreeSurface(converted);
            vkbd_free();
            return 0;
        }
        Rotated[source.piece] = RotatedCopy(Normal[source.piece]);
        if (!Rotated[source.piece]) {
            std::printf("%s\n", source.failed_rotated);
            SDL_FreeSurface(converted);
            vkbd_free();
            return 0;
        }
    }
    SDL_FreeSurface(converted);
    return 1;
}

void vkbd_free()
{
    for (int i = 0; i < PieceCount; ++i) {
        if (Normal[i])
            SDL_FreeSurface(Normal[i]);
        if (Rotated[i])
            SDL_FreeSurface(Rotated[i]);
        Normal[i] = Rotated[i] = nullptr;
    }
}

bool vkbd_loaded() { return Normal[PieceUnselected] != nullptr; }

void vkbd_draw()
{
    if (!Screen || !vkbd_loaded())
        return;
    const int top = Screen->h - PictureHeight;
    if (!Upside())
        CopyRect(Normal[PieceUnselected], Rect(0, 0, PictureWidth, PictureHeight), Screen, 0, top);
    else
        CopyRect(Rotated[PieceUnselected], Rect(0, 0, PictureWidth, PictureHeight), Screen, 0, 0);
    for (int i = 0; i < KeyCount; ++i)
        if (StateOf(i) != Unselected)
            DrawKey(i);
    if (Shown())
        for (int led = 0; led < 3; ++led)
            DrawLed(led, LedFlag(led) != 0);
    UpdateScreen();
}

void vkbd_draw_key(int index)
{
    if (index < 0 || index >= KeyCount || !Shown())
        return;
    DrawKey(index);
    UpdateScreen();
}

void vkbd_move(int direction)
{
    if (KeyBusy || direction < VKBD_LEFT || direction > VKBD_DOWN)
        return;
    const int old = SelectedKey;
    const int next = VirtualKeyTable[old].neighbour[direction];
    if (next < 0 || next >= KeyCount)
        return;
    SetState(next, StateOf(next) == Held ? HeldSelected : Selected);
    SetState(old, StateOf(old) == HeldSelected ? Held : Unselected);
    DrawKey(old);
    SelectedKey = next;
    DrawKey(next);
    // Moving back returns to the key one came from.
    static const int opposite[4] = {VKBD_RIGHT, VKBD_LEFT, VKBD_DOWN, VKBD_UP};
    VirtualKeyTable[next].neighbour[opposite[direction]] = old;
    UpdateScreen();
}

void vkbd_press()
{
    if (KeyBusy)
        return;
    if (FrontEnd && FrontEnd->BootShiftHeld) {
        FrontEnd->BootShiftHeld = 0;
        HostMatrixKey(0, 0, false);
    }
    const int key = SelectedKey;
    if (key == KeyCtrl) {
        if (!CtrlLatched) {
            // Down from now until the next key typed comes up.
            SetState(key, HeldSelected);
            DrawKey(key);
            CtrlLatched = 1;
            PressMatrix(key);
        } else {
            // The second press: this button's release lifts it.
            SetState(key, Pressed);
            DrawKey(key);
            PressMatrix(key);
            CtrlLatched = 0;
            KeyBusy = 1;
        }
    } else if (key == KeyShift1 || key == KeyShift2) {
        if (!ShiftLatched) {
            SetState(KeyShift1, Held);
            SetState(KeyShift2, Held);
            SetState(key, HeldSelected);
            DrawKey(KeyShift1);
            DrawKey(KeyShift2);
            ShiftLatched = 1;
            PressMatrix(key);
        } else {
            SetState(KeyShift1, Unselected);
            SetState(KeyShift2, Unselected);
            SetState(key, Pressed);
            DrawKey(KeyShift1);
            DrawKey(KeyShift2);
            PressMatrix(key);
            ShiftLatched = 0;
            KeyBusy = 1;
        }
    } else {
        SetState(key, Pressed);
        DrawKey(key);
        PressMatrix(key);  // Break's row is none of the matrix's
        if (VirtualKeyTable[key].row == BreakRow) {
            std::printf("RESET\n");
            ResetCpu();
            Disc8271Reset();
        }
        KeyBusy = 1;
    }
    UpdateScreen();
}

void vkbd_release()
{
    if (!KeyBusy)
        return;
    if (CtrlLatched) {
        SetState(KeyCtrl, StateOf(KeyCtrl) == HeldSelected ? Held : Unselected);
        DrawKey(KeyCtrl);
        CtrlLatched = 0;
        HostMatrixKey(0, 1, false);
    }
    if (ShiftLatched) {
        SetState(KeyShift1, Unselected);
        SetState(KeyShift2, Unselected);
        DrawKey(KeyShift1);
        DrawKey(KeyShift2);
        ShiftLatched = 0;
        HostMatrixKey(0, 0, false);
    }
    const int key = SelectedKey;
    SetState(key, StateOf(key) == Held ? HeldSelected : Selected);
    DrawKey(key);
    ReleaseMatrix(key);
    KeyBusy = 0;
    UpdateScreen();
}

void vkbd_release_pressed()
{
    if (KeyBusy)
        vkbd_release();
}

void vkbd_sync_latches()
{
    if (CtrlLatched && !HostMatrixKeyWillBeDown(0, 1)) {
        CtrlLatched = 0;
        SetState(KeyCtrl, SelectedKey == KeyCtrl ? Selected : Unselected);
        DrawKey(KeyCtrl);
    }
    if (ShiftLatched && !HostMatrixKeyWillBeDown(0, 0)) {
        ShiftLatched = 0;
        for (int key : {KeyShift1, KeyShift2}) {
            SetState(key, SelectedKey == key ? Selected : Unselected);
            DrawKey(key);
        }
    }
    UpdateScreen();
}

void vkbd_update_leds()
{
    if (FrameCounter == LedCheckedFrame)
        return;
    LedCheckedFrame = FrameCounter;
    bool drawn = false;
    for (int which : {0, 2, 1}) {  // tape, shift lock, caps lock
        const int on = LedFlag(which) != 0;
        if (on != LedDrawn[which] && Shown()) {
            DrawLed(which, on);
            drawn = true;
        }
    }
    if (drawn)
        UpdateScreen();
}

void vkbd_show()
{
    release_held_keys();
    button_resetrepeat();
    ShowKeyboardFlag(FrontEnd);
    vkbd_draw();
}

void vkbd_hide()
{
    // No key stays down in the matrix for want of its button's release.
    vkbd_release_pressed();
    HideKeyboardFlag(FrontEnd);
    // Nor for want of a key's or a direction's release while it was shown.
    ReleaseUnheldKeys(Latches::Keep);
    if (Screen) {
        SDL_FillRect(Screen, nullptr, 0);
        UpdateScreen();
    }
}

void vkbd_toggle()
{
    if (Shown())
        vkbd_hide();
    else
        vkbd_show();
}

int vkbd_selected_key() { return SelectedKey; }

int vkbd_key_state(int index)
{
    return index >= 0 && index < TableSize ? VirtualKeyTable[index].state : -1;
}

int vkbd_neighbour(int index, int direction)
{
    if (index < 0 || index >= TableSize || direction < VKBD_LEFT || direction > VKBD_DOWN)
        return None;
    return VirtualKeyTable[index].neighbour[direction];
}

bool vkbd_key_busy() { return KeyBusy != 0; }
bool vkbd_ctrl_latched() { return CtrlLatched != 0; }
bool vkbd_shift_latched() { return ShiftLatched != 0; }
int vkbd_led_drawn(int which) { return which >= 0 && which < 3 ? LedDrawn[which] : 0; }

std::string vkbd_describe()
{
    std::string out = std::string("keyboard ") + (Shown() ? "shown" : "hidden");
    out += " selected=\"" + std::string(VirtualKeyTable[SelectedKey].label) + "\"";
    std::string held, pressed;
    for (int i = 0; i < KeyCount; ++i) {
        const int state = StateOf(i);
        std::string& list = state == Pressed ? pressed : held;
        if (state == Pressed || state == Held || state == HeldSelected)
            list += (list.empty() ? "" : ",") + std::string(VirtualKeyTable[i].label);
    }
    out += " held=[" + held + "] pressed=[" + pressed + "]";
    out += CtrlLatched ? " ctrl=latched" : " ctrl=-";
    out += ShiftLatched ? " shift=latched" : " shift=-";
    static const char* const names[3] = {"tape", "caps", "shiftlock"};
    out += " leds";
    for (int i = 0; i < 3; ++i)
        out += std::string(" ") + names[i] + (LedDrawn[i] ? "=on" : "=off");
    return out;
}

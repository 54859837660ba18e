#include "gui/input.h"

#include <cstdint>

namespace {

// The handheld's joystick buttons.
enum : int {
    StickUp = 0, StickUpLeft = 1, StickLeft = 2, StickDownLeft = 3, StickDown = 4,
    StickDownRight = 5, StickRight = 6, StickUpRight = 7, ButtonStart = 8, ButtonSelect = 9,
    ButtonA = 12, ButtonB = 13, ButtonX = 14, ButtonY = 15, ButtonVolUp = 16,
    ButtonVolDown = 17, ButtonClick = 18,
};

// The repeat table: slots 0-4 for the keyboard, 5-9 for the joystick, each
// left, right, up, down, press. Slot 4 is Return, click and the face
// buttons; slot 9 the volume buttons while flipped.
enum : int {
    KeyLeftSlot = 0, KeyRightSlot = 1, KeyUpSlot = 2, KeyDownSlot = 3, KeySelectSlot = 4,
    PadLeftSlot = 5, PadRightSlot = 6, PadUpSlot = 7, PadDownSlot = 8, PadPressSlot = 9,
    SlotCount = 10
};

struct RepeatSlot {
    int command;
    int held;
    int countdown;
};

RepeatSlot Slots[SlotCount] = {
    {GUI_LEFT, 0, 0}, {GUI_RIGHT, 0, 0}, {GUI_UP, 0, 0}, {GUI_DOWN, 0, 0}, {GUI_PRESS, 0, 0},
    {GUI_LEFT, 0, 0}, {GUI_RIGHT, 0, 0}, {GUI_UP, 0, 0}, {GUI_DOWN, 0, 0}, {GUI_PRESS, 0, 0},
};

int Interval = GUI_REPEAT_DEFAULT;

// While the stick rolls between a straight and a diagonal position, the
// second button down must not post the vertical command again.
bool UpLock = false;
bool DownLock = false;
bool LastFlipped = false;

void Press(int slot)
{
    Slots[slot].held = 1;
    Slots[slot].countdown = Interval;
    button_postcommand(Slots[slot].command);
}

void Release(int slot) { Slots[slot].held = 0; }

// A select that never repeats: held with no countdown.
void Select()
{
    Slots[KeySelectSlot].held = 1;
    Slots[KeySelectSlot].countdown = 0;
    button_postcommand(GUI_PRESS);
    button_postcommand(GUI_SELECT_PRESSED);
}

void PressUp()
{
    if (!UpLock) {
        Press(PadUpSlot);
        UpLock = true;
    }
}

void PressDown()
{
    if (!DownLock) {
        Press(PadDownSlot);
        DownLock = true;
    }
}

void ReleaseUp()
{
    UpLock = false;
    Release(PadUpSlot);
}

void ReleaseDown()
{
    DownLock = false;
    Release(PadDownSlot);
}

bool IsUpward(int button)
{
    return button == StickUp || button == StickUpLeft || button == StickUpRight;
}

bool IsDownward(int button)
{
    return button == StickDown || button == StickDownLeft || button == StickDownRight;
}

bool IsFace(int button) { return button >= ButtonA && button <= ButtonY; }

// The cursor keys' slot; -1 for any other key. Flipped, each key moves the
// other way.
int KeySlot(SDLKey key, bool flipped)
{
    switch (key) {
    case SDLK_LEFT: return flipped ? KeyRightSlot : KeyLeftSlot;
    case SDLK_RIGHT: return flipped ? KeyLeftSlot : KeyRightSlot;
    case SDLK_UP: return flipped ? KeyDownSlot : KeyUpSlot;
    case SDLK_DOWN: return flipped ? KeyUpSlot : KeyDownSlot;
    default: return -1;
    }
}

void KeyDown(SDLKey key, bool flipped)
{
    if (key == SDLK_ESCAPE) {
        button_postcommand(GUI_CLOSE);
        return;
    }
    if (key == SDLK_RETURN) {
        Select();
        return;
    }
    const int slot = KeySlot(key, flipped);
    if (slot >= 0)
        Press(slot);
}

void KeyUp(SDLKey key, bool flipped)
{
    if (key == SDLK_RETURN) {
        Release(KeySelectSlot);
        button_postcommand(GUI_SELECT_RELEASED);
        return;
    }
    const int slot = KeySlot(key, flipped);
    if (slot >= 0)
        Release(slot);
}

void ButtonDown(int button)
{
    if (button == StickLeft)
        Press(PadLeftSlot);
    else if (button == StickRight)
        Press(PadRightSlot);
    else if (IsUpward(button))
        PressUp();
    else if (IsDownward(button))
        PressDown();
    else if (button == ButtonClick || IsFace(button))
        Select();
}

void ButtonUp(int button)
{
    if (button == StickLeft)
        Release(PadLeftSlot);
    else if (button == StickRight)
        Release(PadRightSlot);
    else if (IsUpward(button))
        ReleaseUp();
    else if (IsDownward(button))
        ReleaseDown();
    else if (button == ButtonClick || IsFace(button)) {
        Release(PadPressSlot);
        button_postcommand(GUI_SELECT_RELEASED);
    } else if (button == ButtonSelect)
        button_postcommand(GUI_CLOSE);
}

// Upside down: the stick's directions reverse, the face buttons (now on the
// left) are a direction pad, and the volume buttons select with a repeating
// press command.
void FlippedButtonDown(int button)
{
    switch (button) {
    case StickRight: Press(PadLeftSlot); break;
    case StickLeft: Press(PadRightSlot); break;
    case ButtonClick: Select(); break;
    case ButtonVolUp:
    case ButtonVolDown:
        Press(PadPressSlot);
        button_postcommand(GUI_SELECT_PRESSED);
        break;
    case ButtonA: Press(PadRightSlot); break;
    case ButtonB: Press(PadLeftSlot); break;
    case ButtonX: Press(PadUpSlot); break;
    case ButtonY: Press(PadDownSlot); break;
    default:
        if (IsDownward(button))
            PressUp();
        else if (IsUpward(button))
            PressDown();
        break;
    }
}

void FlippedButtonUp(int button)
{
    switch (button) {
    case StickRight: Release(PadLeftSlot); break;
    case StickLeft: Release(PadRightSlot); break;
    case ButtonClick:
    case ButtonVolUp:
    case ButtonVolDown:
        Release(PadPressSlot);
        button_postcommand(GUI_SELECT_RELEASED);
        break;
    case ButtonSelect: button_postcommand(GUI_CLOSE); break;
    case ButtonA: Release(PadRightSlot); break;
    case ButtonB: Release(PadLeftSlot); break;
    case ButtonX: Release(PadUpSlot); break;
    case ButtonY: Release(PadDownSlot); break;
    default:
        if (IsDownward(button))
            ReleaseUp();
        else if (IsUpward(button))
            ReleaseDown();
        break;
    }
}

}  // namespace

void button_translateevent(const SDL_Event* event, EG_BOOL flipped)
{
    if (!event)
        return;
    const bool upside_down = flipped != EG_FALSE;
    if (upside_down != LastFlipped) {
        // The buttons that set a lock now mean the other direction: a lock
        // left over would swallow the next vertical press.
        UpLock = false;
        DownLock = false;
        LastFlipped = upside_down;
    }
    switch (event->type) {
    case SDL_QUIT: button_postcommand(GUI_CLOSE); break;
    case SDL_KEYDOWN: KeyDown(event->key.keysym.sym, upside_down); break;
    case SDL_KEYUP: KeyUp(event->key.keysym.sym, upside_down); break;
    case SDL_JOYBUTTONDOWN:
        if (upside_down)
            FlippedButtonDown(event->jbutton.button);
        else
            ButtonDown(event->jbutton.button);
        break;
    case SDL_JOYBUTTONUP:
        if (upside_down)
            FlippedButtonUp(event->jbutton.button);
        else
            ButtonUp(event->jbutton.button);
        break;
    default: break;
    }
}

void button_repeattick()
{
    for (RepeatSlot& slot : Slots) {
        if (!slot.held || slot.countdown <= 0)
            continue;
        if (--slot.countdown == 0) {
            slot.countdown = Interval;
            button_postcommand(slot.command);
        }
    }
}

void button_resetrepeat()
{
    for (RepeatSlot& slot : Slots) {
        slot.held = 0;
        slot.countdown = 0;
    }
    UpLock = false;
    DownLock = false;
}

void button_setrepeatinterval(int ticks) { Interval = ticks; }

int button_getrepeatinterval() { return Interval; }

void button_initrepeat()
{
    Interval = GUI_REPEAT_DEFAULT;
    button_resetrepeat();
}

EG_BOOL button_postcommand(int command)
{
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.type = SDL_USEREVENT;
    event.user.code = GUI_EVENT_CODE;
    event.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(command));
    event.user.data2 = nullptr;
    return SDL_PushEvent(&event) == 0 ? EG_TRUE : EG_FALSE;
}

int button_command(const SDL_Event& event)
{
    if (event.type != SDL_USEREVENT || event.user.code != GUI_EVENT_CODE)
        return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(event.user.data1));
}

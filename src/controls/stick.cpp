// Stick modes: the eight-way stick's button events become presses of the
// four mapped direction keys.
#include "controls/stick.h"

#include <cstdio>

#include "controls/keymap.h"
#include "core/frontend.h"

StickStateRecord StickState;
int StraightSeen;
int (*StickButtonQuery)(int button) = nullptr;

namespace {

// Physical stick buttons.
constexpr int StickUp = 0;
constexpr int StickUpLeft = 1;
constexpr int StickLeft = 2;
constexpr int StickDownLeft = 3;
constexpr int StickDown = 4;
constexpr int StickDownRight = 5;
constexpr int StickRight = 6;
constexpr int StickUpRight = 7;
constexpr int StickButtons = 8;

using Flag = int StickStateRecord::*;

// A straight direction: its mapped button, its flags, and the two diagonals
// that keep its key down when it is let go (except in the mode that skips
// that check).
struct Straight {
    const char* name;
    int button;
    Flag held;
    Flag key_held;
    Flag diagonal_a;
    Flag diagonal_b;
    int check_skipped_in;
};

constexpr Straight Up = {"UP", StickUp, &StickStateRecord::up_held, &StickStateRecord::up_key_held,
                         &StickStateRecord::upleft_held, &StickStateRecord::upright_held,
                         StickHorizontal};
constexpr Straight Down = {"DOWN", StickDown, &StickStateRecord::down_held,
                           &StickStateRecord::down_key_held, &StickStateRecord::downleft_held,
                           &StickStateRecord::downright_held, StickHorizontal};
constexpr Straight Left = {"LEFT", StickLeft, &StickStateRecord::left_held,
                           &StickStateRecord::left_key_held, &StickStateRecord::downleft_held,
                           &StickStateRecord::upleft_held, StickVertical};
constexpr Straight Right = {"RIGHT", StickRight, &StickStateRecord::right_held,
                            &StickStateRecord::right_key_held, &StickStateRecord::downright_held,
                            &StickStateRecord::upright_held, StickVertical};

// A diagonal is made of a vertical and a horizontal straight direction.
struct Diagonal {
    const char* name;
    Flag held;
    const Straight& vertical;
    const Straight& horizontal;
};

constexpr Diagonal UpLeft = {"UP-LEFT", &StickStateRecord::upleft_held, Up, Left};
constexpr Diagonal UpRight = {"UP-RIGHT", &StickStateRecord::upright_held, Up, Right};
constexpr Diagonal DownLeft = {"DOWN-LEFT", &StickStateRecord::downleft_held, Down, Left};
constexpr Diagonal DownRight = {"DOWN-RIGHT", &StickStateRecord::downright_held, Down, Right};

void TraceCall(const char* name, int release)
{
    std::printf("---> %s called with %s.\n", name, release ? "RELEASED" : "PRESSED");
}

// The key of a direction follows the orientation through get_button_key,
// so a flipped screen uses the "R_" mappings.
void PressDirectionKey(const Straight& d)
{
    StickState.*d.key_held = 1;
    press_key_code(true, get_button_key(d.button));
    std::printf("---> Tolm %s key pressed.\n", d.name);
}

void ReleaseDirectionKey(const Straight& d)
{
    StickState.*d.key_held = 0;
    press_key_code(false, get_button_key(d.button));
    std::printf("---> Tolm %s key released.\n", d.name);
}

void StraightHandler(const Straight& d, int release)
{
    TraceCall(d.name, release);
    if (!release) {
        StickState.*d.held = 1;
        if (StickState.*d.key_held == 0)
            PressDirectionKey(d);
        return;
    }
    StickState.*d.held = 0;
    if (StickState.*d.key_held != 1)
        return;
    if (StickState.mode != d.check_skipped_in &&
        (StickState.*d.diagonal_a == 1 || StickState.*d.diagonal_b == 1))
        return;  // still down for the diagonal
    ReleaseDirectionKey(d);
}

void DiagonalHandler(const Diagonal& d, int release)
{
    TraceCall(d.name, release);
    const int mode = StickState.mode;
    const Straight& v = d.vertical;
    const Straight& h = d.horizontal;
    if (!release) {
        StickState.*d.held = 1;
        if (mode != StickHorizontal) {
            if (StickState.*v.key_held == 0)
                PressDirectionKey(v);
            if (mode == StickVertical)
                return;
        }
        if (StickState.*h.key_held == 0)
            PressDirectionKey(h);
        return;
    }
    // A straight direction still pushed keeps its key; the other
    // diagonals are not looked at.
    StickState.*d.held = 0;
    if (mode != StickHorizontal) {
        if (StickState.*v.key_held == 1 && StickState.*v.held != 1)
            ReleaseDirectionKey(v);
        if (mode == StickVertical)
            return;
    }
    if (StickState.*h.key_held == 1 && StickState.*h.held != 1)
        ReleaseDirectionKey(h);
}

using Handler = void (*)(int release);

// Indexed by physical button; the flipped table is the normal one turned
// round by half a circle.
constexpr Handler NormalHandlers[StickButtons] = {
    stick_up, stick_upleft, stick_left, stick_downleft,
    stick_down, stick_downright, stick_right, stick_upright,
};
constexpr Handler FlippedHandlers[StickButtons] = {
    stick_down, stick_downright, stick_right, stick_upright,
    stick_up, stick_upleft, stick_left, stick_downleft,
};

bool PhysicallyDown(int button)
{
    return StickButtonQuery && StickButtonQuery(button);
}

// The smart mode's view of a physical diagonal: the straight buttons next
// to it and the HeldKeySlots of its vertical and horizontal keys.
struct SmartDiagonal {
    int vertical_neighbour;
    int horizontal_neighbour;
    int vertical_slot, horizontal_slot;
    int flipped_vertical_slot, flipped_horizontal_slot;
};

// Slots 0-3 are UP, DOWN, LEFT, RIGHT in the orientation of the last
// rebuild; 14-17 are "R_UP", "R_DOWN", "R_LEFT", "R_RIGHT".
const SmartDiagonal* FindSmartDiagonal(int button)
{
    static constexpr SmartDiagonal UpLeftSlots = {StickUp, StickLeft, 0, 2, 15, 17};
    static constexpr SmartDiagonal UpRightSlots = {StickUp, StickRight, 0, 3, 15, 16};
    static constexpr SmartDiagonal DownLeftSlots = {StickDown, StickLeft, 1, 2, 14, 17};
    static constexpr SmartDiagonal DownRightSlots = {StickDown, StickRight, 1, 3, 14, 16};
    switch (button) {
    case StickUpLeft: return &UpLeftSlots;
    case StickUpRight: return &UpRightSlots;
    case StickDownLeft: return &DownLeftSlots;
    case StickDownRight: return &DownRightSlots;
    default: return nullptr;
    }
}

// The stick control of Ravlox 0.5 and before: straight directions press
// their live mapping; a diagonal favours whichever neighbour the stick
// still reports, and otherwise presses both keys.
void SmartEvent(int button, bool pressed)
{
    const bool flipped = IsFlipped(FrontEnd) != 0;
    const SmartDiagonal* diagonal = FindSmartDiagonal(button);
    if (!diagonal) {
        const int direction = flipped ? (button + 4) % StickButtons : button;
        press_key_code(pressed, get_button_key(direction));
        StraightSeen = 1;
        return;
    }

    // Until the stick has sent a straight direction, keys left down by
    // anything else are let go first.
    if (!StraightSeen)
        release_stick_face_keys();
    const int v = flipped ? diagonal->flipped_vertical_slot : diagonal->vertical_slot;
    const int h = flipped ? diagonal->flipped_horizontal_slot : diagonal->horizontal_slot;
    if (PhysicallyDown(diagonal->horizontal_neighbour)) {
        press_held_slot(true, h);
        press_held_slot(false, v);
    } else if (PhysicallyDown(diagonal->vertical_neighbour)) {
        press_held_slot(true, v);
        press_held_slot(false, h);
    } else {
        press_held_slot(pressed, v);
        press_held_slot(pressed, h);
    }
}

}  // namespace

void set_stick_mode(int mode)
{
    StickState.mode = (mode == StickSmart || mode == StickHorizontal || mode == StickVertical)
                          ? mode
                          : StickMulti;
}

int get_stick_mode() { return StickState.mode; }

const char* stick_mode_word(int mode)
{
    static constexpr const char* Words[] = {"smart", "multi", "horizontal", "vertical"};
    return (mode >= StickSmart && mode <= StickVertical) ? Words[mode] : nullptr;
}

const char* stick_mode_text(int mode)
{
    static constexpr const char* Texts[] = {
        "Smart: Ravlox 0.5 and before stick control.",
        "Multi-key: Diagonals simulate multiple key presses.",
        "Horizontal: Diagonals favour horizontal movement.",
        "Vertical: Diagonals favour vertical movement.",
    };
    return (mode >= StickSmart && mode <= StickVertical) ? Texts[mode] : nullptr;
}

void clear_stick_state()
{
    const int mode = StickState.mode;
    StickState = StickStateRecord{};
    StickState.mode = mode;
}

void reset_stick_state() { StickState = StickStateRecord{}; }

void stick_button_event(int button, bool pressed)
{
    if (button < 0 || button >= StickButtons)
        return;
    if (StickState.mode == StickSmart) {
        SmartEvent(button, pressed);
        return;
    }
    const Handler* handlers = IsFlipped(FrontEnd) ? FlippedHandlers : NormalHandlers;
    handlers[button](pressed ? 0 : 1);
}

void stick_up(int release) { StraightHandler(Up, release); }
void stick_down(int release) { StraightHandler(Down, release); }
void stick_left(int release) { StraightHandler(Left, release); }
void stick_right(int release) { StraightHandler(Right, release); }
void stick_upleft(int release) { DiagonalHandler(UpLeft, release); }
void stick_upright(int release) { DiagonalHandler(UpRight, release); }
void stick_downleft(int release) { DiagonalHandler(DownLeft, release); }
void stick_downright(int release) { DiagonalHandler(DownRight, release); }

#include "controls/keyhold.h"

#include <deque>

#include "chips/sysvia.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "controls/virtualkeyboard.h"
#include "core/cpu.h"
#include "core/frontend.h"

namespace {

constexpr int MatrixKeys = 10 * 8;  // index column * 8 + row, as the matrix
constexpr int64_t NoTime = INT64_MIN / 4;

struct Action {
    int index;
    bool down;
};

std::deque<Action> Queue;
int64_t PressedAt[MatrixKeys];   // when the key went down, NoTime while up
int64_t ReleasedAt[MatrixKeys];  // when it last came up
int64_t LastPressAt = NoTime;    // the last press of a key in rows 1-7
int64_t LastNow = 0;
bool TimesCleared = false;
int64_t HoldCycles = KeyMinimumHoldCycles;

bool HostHeld[HostKeyLast + 1];

void ClearTimes()
{
    for (int i = 0; i < MatrixKeys; ++i)
        PressedAt[i] = ReleasedAt[i] = NoTime;
    LastPressAt = NoTime;
    LastNow = CycleCount;
    TimesCleared = true;
}

int RowOf(int index) { return index % 8; }
int ColumnOf(int index) { return index / 8; }

// Earliest cycle at which the action may be applied: a release once its
// press has been held long enough; a press once this key's last release
// has been seen as long, and (outside row 0, whose SHIFT and CTRL the OS
// reads along with another key) once the press before it has been.
int64_t DueAt(const Action& a)
{
    if (!a.down)
        return PressedAt[a.index] + HoldCycles;
    int64_t due = ReleasedAt[a.index] + HoldCycles;
    if (RowOf(a.index) != 0 && LastPressAt + HoldCycles > due)
        due = LastPressAt + HoldCycles;
    return due;
}

void Apply(const Action& a, int64_t now)
{
    const int row = RowOf(a.index), column = ColumnOf(a.index);
    const bool down = MatrixKeyIsDown(row, column);
    if (a.down && !down) {
        MatrixKeyDown(row, column);
        PressedAt[a.index] = now;
        if (row != 0)
            LastPressAt = now;
    } else if (!a.down && down) {
        MatrixKeyUp(row, column);
        PressedAt[a.index] = NoTime;
        ReleasedAt[a.index] = now;
    }
}

// The clock went back (a state from earlier in the machine's life was
// loaded): the times move with it, so nothing waits for ever.
void FollowClock(int64_t now)
{
    if (now >= LastNow) {
        LastNow = now;
        return;
    }
    const int64_t back = LastNow - now;
    for (int i = 0; i < MatrixKeys; ++i) {
        if (PressedAt[i] != NoTime)
            PressedAt[i] -= back;
        if (ReleasedAt[i] != NoTime)
            ReleasedAt[i] -= back;
    }
    if (LastPressAt != NoTime)
        LastPressAt -= back;
    LastNow = now;
}

void KeepCode(bool keep[], int code)
{
    int row, column;
    if (translate_key(code, &row, &column))
        keep[column * 8 + row] = true;
}

}  // namespace

void HostMatrixKey(int row, int column, bool down)
{
    if (row < 0 || row > 7 || column < 0 || column > 9)
        return;
    if (!TimesCleared)
        ClearTimes();
    Queue.push_back({column * 8 + row, down});
    PumpHostKeys();
}

void PumpHostKeys()
{
    if (Queue.empty())
        return;
    const int64_t now = CycleCount;
    FollowClock(now);
    while (!Queue.empty() && DueAt(Queue.front()) <= now) {
        Apply(Queue.front(), now);
        Queue.pop_front();
    }
}

void SetKeyMinimumHold(int64_t cycles)
{
    HoldCycles = cycles < 0 ? 0 : cycles;
    PumpHostKeys();
}

int HostKeysQueued() { return static_cast<int>(Queue.size()); }

bool HostMatrixKeyWillBeDown(int row, int column)
{
    bool down = MatrixKeyIsDown(row, column);
    const int index = column * 8 + row;
    for (const Action& a : Queue)
        if (a.index == index)
            down = a.down;
    return down;
}

void ForgetHostKeyQueue()
{
    Queue.clear();
    ClearTimes();
}

void NoteHostInput(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
        return;
    const int sym = event.key.keysym.sym;
    if (sym >= 0 && sym <= HostKeyLast)
        HostHeld[sym] = event.type == SDL_KEYDOWN;
}

bool HostKeyHeld(int sym) { return sym >= 0 && sym <= HostKeyLast && HostHeld[sym]; }

void ForgetHostInputs()
{
    for (bool& held : HostHeld)
        held = false;
}

void ReleaseUnheldKeys(Latches latches)
{
    bool keep[MatrixKeys] = {};
    for (int sym = 0; sym <= HostKeyLast; ++sym)
        if (HostHeld[sym])
            KeepCode(keep, sym);
    // Buttons 0-7 are the stick: a diagonal stands for both its straight
    // neighbours, and either orientation's key may be the one it pressed.
    bool stick_held = false;
    for (int button = 0; StickButtonQuery && button <= 18; ++button) {
        if (!StickButtonQuery(button))
            continue;
        if (button >= 8) {
            KeepCode(keep, get_button_key(button));
            continue;
        }
        stick_held = true;
        const int straight[2] = {button & 1 ? button - 1 : button,
                                 button & 1 ? (button + 1) % 8 : button};
        for (int d : straight) {
            KeepCode(keep, get_button_key(d));
            KeepCode(keep, get_button_key((d + 4) % 8));
        }
    }
    if (latches == Latches::Keep) {
        if (vkbd_ctrl_latched())
            keep[1 * 8 + 0] = true;
        if (vkbd_shift_latched())
            keep[0] = true;
    }
    if (FrontEnd && FrontEnd->BootShiftHeld)
        keep[0] = true;
    for (int i = 0; i < MatrixKeys; ++i)
        if (!keep[i] && HostMatrixKeyWillBeDown(RowOf(i), ColumnOf(i)))
            HostMatrixKey(RowOf(i), ColumnOf(i), false);
    // A direction let go while the window had the stick sent no release
    // here: its key is up now, and the next push must press it again.
    if (!stick_held)
        clear_stick_state();
}

void SettleKeysAfterStateLoad()
{
    // The queue's presses and times belong to the machine before the load.
    ForgetHostKeyQueue();
    vkbd_release_pressed();
    ReleaseUnheldKeys(Latches::Release);
    vkbd_sync_latches();
    if (IsKeyboardShown(FrontEnd))
        vkbd_draw();
}

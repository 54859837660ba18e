// Stick modes: the eight-way stick's button events become presses of the
// four mapped direction keys.
#pragma once

enum StickMode { StickSmart = 0, StickMulti = 1, StickHorizontal = 2, StickVertical = 3 };

struct StickStateRecord {
    int up_key_held, down_key_held, left_key_held, right_key_held;
    int up_held, down_held, left_held, right_held;
    int upleft_held, upright_held, downleft_held, downright_held;
    int mode;
};
extern StickStateRecord StickState;

// Set by the first straight-direction event handled in smart mode.
extern int StraightSeen;

void set_stick_mode(int mode);  // 0, 2, 3 as given; anything else multi
int get_stick_mode();
void clear_stick_state();       // the twelve flags; the mode stays
void reset_stick_state();       // smart, flags clear

// The word of the startup-script option ("smart", "multi", "horizontal",
// "vertical") and the text of the menu's mode list, by mode; null outside
// 0-3.
const char* stick_mode_word(int mode);
const char* stick_mode_text(int mode);

// A button-down (pressed) or button-up event of stick button 0-7.
void stick_button_event(int button, bool pressed);

// The handlers of the multi, horizontal and vertical modes: 0 press,
// anything else release.
void stick_up(int release);
void stick_down(int release);
void stick_left(int release);
void stick_right(int release);
void stick_upleft(int release);
void stick_upright(int release);
void stick_downleft(int release);
void stick_downright(int release);

// Whether a physical button is down now, for the smart mode's neighbours;
// the host installs the joystick's (or the virtual pad's) answer.
extern int (*StickButtonQuery)(int button);

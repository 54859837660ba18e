#include "controls/stick.h"

// Placeholder until the stick modes land.
StickStateRecord StickState;
int StraightSeen;
int (*StickButtonQuery)(int) = nullptr;
void set_stick_mode(int) {}
int get_stick_mode() { return 0; }
void clear_stick_state() {}
void reset_stick_state() {}
void stick_button_event(int, bool) {}
void stick_up(int) {}
void stick_down(int) {}
void stick_left(int) {}
void stick_right(int) {}
void stick_upleft(int) {}
void stick_upright(int) {}
void stick_downleft(int) {}
void stick_downright(int) {}

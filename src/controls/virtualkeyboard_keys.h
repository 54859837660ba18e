// The on-screen keyboard's keys: where each one is in the 320 x 135
// picture, which key the stick reaches from it in each direction, and the
// matrix position it presses. No SDL here: tools/makevkbd draws the picture
// from the same rectangles the program cuts it by.
#pragma once

namespace vkbd_keys {

constexpr int KeyCount = 74;     // keys in use, indexes 0-73
constexpr int TableSize = 87;    // room in the table; 74-86 stay empty
constexpr int None = -1;         // no neighbour that way
constexpr int BreakRow = -2;     // Break: resets instead of pressing a key

constexpr int PictureWidth = 320, PictureHeight = 135;

// Indexes the keyboard's logic treats specially.
constexpr int KeyBreak = 10;
constexpr int KeyCapsLock = 43;
constexpr int KeyCtrl = 44;
constexpr int KeyShiftLock = 58;
constexpr int KeyShift1 = 59;
constexpr int KeyShift2 = 70;
constexpr int KeySpace = 73;

struct KeyPlace {
    const char* label;  // descriptive only
    int x, y, w, h;     // in the keyboard picture
    int left, right, up, down;
    int row, column;    // of the keyboard matrix
};

constexpr int NO = None;  // the table's shorthand

// clang-format off
constexpr KeyPlace Keys[KeyCount] = {
    {"f0",            70, 30, 16, 16,  NO,  1,  NO, 13,  2, 0},
    {"f1",            87, 30, 16, 16,  0,  2,  NO, 14,  7, 1},
    {"f2",           104, 30, 16, 16,  1,  3,  NO, 15,  7, 2},
    {"f3",           121, 30, 16, 16,  2,  4,  NO, 16,  7, 3},
    {"f4",           138, 30, 16, 16,  3,  5,  NO, 17,  1, 4},
    {"f5",           155, 30, 16, 16,  4,  6,  NO, 18,  7, 4},
    {"f6",           172, 30, 16, 16,  5,  7,  NO, 19,  7, 5},
    {"f7",           189, 30, 16, 16,  6,  8,  NO, 20,  1, 6},
    {"f8",           206, 30, 16, 16,  7,  9,  NO, 21,  7, 6},
    {"f9",           223, 30, 16, 16,  8, 10,  NO, 22,  7, 7},
    {"Break",        240, 30, 16, 16,  9,  NO,  NO, 23, -2, -2},
    {"Escape",        33, 46, 16, 16,  NO, 12,  NO, 27,  7, 0},
    {"1",             50, 46, 16, 16, 11, 13,  NO, 28,  3, 0},
    {"2",             67, 46, 16, 16, 12, 14,  0, 29,  3, 1},
    {"3",             84, 46, 16, 16, 13, 15,  1, 30,  1, 1},
    {"4",            101, 46, 16, 16, 14, 16,  2, 31,  1, 2},
    {"5",            118, 46, 16, 16, 15, 17,  3, 32,  1, 3},
    {"6",            135, 46, 16, 16, 16, 18,  4, 33,  3, 4},
    {"7",            152, 46, 16, 16, 17, 19,  5, 34,  2, 4},
    {"8",            169, 46, 16, 16, 18, 20,  6, 35,  1, 5},
    {"9",            186, 46, 16, 16, 19, 21,  7, 36,  2, 6},
    {"0",            203, 46, 16, 16, 20, 22,  8, 37,  2, 7},
    {"=",            220, 46, 16, 16, 21, 23,  9, 38,  1, 7},
    {"~",            237, 46, 16, 16, 22, 24, 10, 39,  1, 8},
    {"vertical bar", 254, 46, 16, 16, 23, 25, 10, 40,  7, 8},
    {"Left",         271, 46, 16, 16, 24, 26,  NO, 41,  1, 9},
    {"Right",        288, 46, 16, 16, 25,  NO,  NO, 42,  7, 9},
    {"Tab",           33, 62, 24, 16,  NO, 28, 11, 43,  6, 0},
    {"Q",             58, 62, 16, 16, 27, 29, 12, 45,  1, 0},
    {"W",             75, 62, 16, 16, 28, 30, 13, 46,  2, 1},
    {"E",             92, 62, 16, 16, 29, 31, 14, 47,  2, 2},
    {"R",            109, 62, 16, 16, 30, 32, 15, 48,  3, 3},
    {"T",            126, 62, 16, 16, 31, 33, 16, 49,  2, 3},
    {"Y",            143, 62, 16, 16, 32, 34, 17, 50,  4, 4},
    {"U",            160, 62, 16, 16, 33, 35, 18, 51,  3, 5},
    {"I",            177, 62, 16, 16, 34, 36, 19, 52,  2, 5},
    {"O",            194, 62, 16, 16, 35, 37, 20, 53,  3, 6},
    {"P",            211, 62, 16, 16, 36, 38, 21, 54,  3, 7},
    {"@",            228, 62, 16, 16, 37, 39, 22, 55,  4, 7},
    {"{",            245, 62, 16, 16, 38, 40, 23, 56,  3, 8},
    {"_",            262, 62, 16, 16, 39, 41, 24, 57,  2, 8},
    {"Up",           279, 62, 16, 16, 40, 42, 25, 57,  3, 9},
    {"Down",         296, 62, 16, 16, 41,  NO, 26,  NO,  2, 9},
    {"Caps-Lock",     28, 78, 16, 16,  NO, 44, 27, 58,  4, 0},
    {"Ctrl",          45, 78, 16, 16, 43, 45, 27, 59,  0, 1},
    {"A",             62, 78, 16, 16, 44, 46, 28, 60,  4, 1},
    {"S",             79, 78, 16, 16, 45, 47, 29, 61,  5, 1},
    {"D",             96, 78, 16, 16, 46, 48, 30, 62,  3, 2},
    {"F",            113, 78, 16, 16, 47, 49, 31, 63,  4, 3},
    {"G",            130, 78, 16, 16, 48, 50, 32, 64,  5, 3},
    {"H",            147, 78, 16, 16, 49, 51, 33, 65,  5, 4},
    {"J",            164, 78, 16, 16, 50, 52, 34, 66,  4, 5},
    {"K",            181, 78, 16, 16, 51, 53, 35, 67,  4, 6},
    {"L",            198, 78, 16, 16, 52, 54, 36, 68,  5, 6},
    {"+",            215, 78, 16, 16, 53, 55, 37, 69,  5, 7},
    {"*",            232, 78, 16, 16, 54, 56, 38, 70,  4, 8},
    {"}",            249, 78, 16, 16, 55, 57, 39, 70,  5, 8},
    {"Return",       266, 78, 33, 16, 56,  NO, 40, 71,  4, 9},
    {"Shift-Lock",    28, 94, 16, 16,  NO, 59, 43,  NO,  5, 0},
    {"Shift1",        45, 94, 24, 16, 58, 60, 44,  NO,  0, 0},
    {"Z",             70, 94, 16, 16, 59, 61, 45,  NO,  6, 1},
    {"X",             87, 94, 16, 16, 60, 62, 46, 73,  4, 2},
    {"C",            104, 94, 16, 16, 61, 63, 47, 73,  5, 2},
    {"V",            121, 94, 16, 16, 62, 64, 48, 73,  6, 3},
    {"B",            138, 94, 16, 16, 63, 65, 49, 73,  6, 4},
    {"N",            155, 94, 16, 16, 64, 66, 50, 73,  5, 5},
    {"M",            172, 94, 16, 16, 65, 67, 51, 73,  6, 5},
    {"<",            189, 94, 16, 16, 66, 68, 52, 73,  6, 6},
    {">",            206, 94, 16, 16, 67, 69, 53, 73,  6, 7},
    {"?",            223, 94, 16, 16, 68, 70, 54,  NO,  6, 8},
    {"Shift2",       240, 94, 25, 16, 69, 71, 55,  NO,  0, 0},
    {"Delete",       266, 94, 16, 16, 70, 72, 57,  NO,  5, 9},
    {"Copy",         283, 94, 16, 16, 71,  NO, 57,  NO,  6, 9},
    {"Space",         87, 111, 135, 16, NO,  NO, 65,  NO,  6, 2},
};
// clang-format on

// The LEDs: where they sit in the keyboard picture, and where their
// pictures are in the bitmap file (the "off" row above the "on" row).
constexpr int LedWidth = 17, LedHeight = 16;
constexpr int LedPictureY = 112;  // tape at x 30, caps lock 48, shift lock 66
constexpr int LedX[3] = {30, 48, 66};
constexpr int LedOnRow = 817, LedOffRow = 793;

// The file: five keyboard pictures, picture i at rows 1 + 136 i to
// 135 + 136 i, then the LED pictures.
constexpr int Looks = 5;
constexpr int PictureRow(int look) { return 1 + 136 * look; }
constexpr int FileWidth = 320;
constexpr int FileHeight = LedOnRow + LedHeight;

// The looks, by the number of the picture a key is drawn from.
enum Look : int { Selected = 0, Unselected = 1, HeldSelected = 2, Pressed = 3, Held = 4 };

}  // namespace vkbd_keys

// The on-screen keyboard: its table, moves, presses and latches, Break,
// the LEDs, and the pictures it draws on an 8-bit screen, normal and
// turned round, against the picture the build draws.
#include "controls/virtualkeyboard.h"
#include "controls/keyhold.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/memory.h"
#include "disc/disc8271.h"

namespace {

using namespace vkbd_keys;

constexpr int N = -1;  // no neighbour

// The keyboard's layout, key by key: label, rectangle, left, right, up and
// down neighbours, matrix row and column.
struct Row {
    int index;
    const char* label;
    int x, y, w, h, left, right, up, down, row, column;
};
const Row Layout[] = {
    {0, "f0", 70, 30, 16, 16, N, 1, N, 13, 2, 0},
    {1, "f1", 87, 30, 16, 16, 0, 2, N, 14, 7, 1},
    {2, "f2", 104, 30, 16, 16, 1, 3, N, 15, 7, 2},
    {3, "f3", 121, 30, 16, 16, 2, 4, N, 16, 7, 3},
    {4, "f4", 138, 30, 16, 16, 3, 5, N, 17, 1, 4},
    {5, "f5", 155, 30, 16, 16, 4, 6, N, 18, 7, 4},
    {6, "f6", 172, 30, 16, 16, 5, 7, N, 19, 7, 5},
    {7, "f7", 189, 30, 16, 16, 6, 8, N, 20, 1, 6},
    {8, "f8", 206, 30, 16, 16, 7, 9, N, 21, 7, 6},
    {9, "f9", 223, 30, 16, 16, 8, 10, N, 22, 7, 7},
    {10, "Break", 240, 30, 16, 16, 9, N, N, 23, -2, -2},
    {11, "Escape", 33, 46, 16, 16, N, 12, N, 27, 7, 0},
    {12, "1", 50, 46, 16, 16, 11, 13, N, 28, 3, 0},
    {13, "2", 67, 46, 16, 16, 12, 14, 0, 29, 3, 1},
    {14, "3", 84, 46, 16, 16, 13, 15, 1, 30, 1, 1},
    {15, "4", 101, 46, 16, 16, 14, 16, 2, 31, 1, 2},
    {16, "5", 118, 46, 16, 16, 15, 17, 3, 32, 1, 3},
    {17, "6", 135, 46, 16, 16, 16, 18, 4, 33, 3, 4},
    {18, "7", 152, 46, 16, 16, 17, 19, 5, 34, 2, 4},
    {19, "8", 169, 46, 16, 16, 18, 20, 6, 35, 1, 5},
    {20, "9", 186, 46, 16, 16, 19, 21, 7, 36, 2, 6},
    {21, "0", 203, 46, 16, 16, 20, 22, 8, 37, 2, 7},
    {22, "=", 220, 46, 16, 16, 21, 23, 9, 38, 1, 7},
    {23, "~", 237, 46, 16, 16, 22, 24, 10, 39, 1, 8},
    {24, "vertical bar", 254, 46, 16, 16, 23, 25, 10, 40, 7, 8},
    {25, "Left", 271, 46, 16, 16, 24, 26, N, 41, 1, 9},
    {26, "Right", 288, 46, 16, 16, 25, N, N, 42, 7, 9},
    {27, "Tab", 33, 62, 24, 16, N, 28, 11, 43, 6, 0},
    {28, "Q", 58, 62, 16, 16, 27, 29, 12, 45, 1, 0},
    {29, "W", 75, 62, 16, 16, 28, 30, 13, 46, 2, 1},
    {30, "E", 92, 62, 16, 16, 29, 31, 14, 47, 2, 2},
    {31, "R", 109, 62, 16, 16, 30, 32, 15, 48, 3, 3},
    {32, "T", 126, 62, 16, 16, 31, 33, 16, 49, 2, 3},
    {33, "Y", 143, 62, 16, 16, 32, 34, 17, 50, 4, 4},
    {34, "U", 160, 62, 16, 16, 33, 35, 18, 51, 3, 5},
    {35, "I", 177, 62, 16, 16, 34, 36, 19, 52, 2, 5},
    {36, "O", 194, 62, 16, 16, 35, 37, 20, 53, 3, 6},
    {37, "P", 211, 62, 16, 16, 36, 38, 21, 54, 3, 7},
    {38, "@", 228, 62, 16, 16, 37, 39, 22, 55, 4, 7},
    {39, "{", 245, 62, 16, 16, 38, 40, 23, 56, 3, 8},
    {40, "_", 262, 62, 16, 16, 39, 41, 24, 57, 2, 8},
    {41, "Up", 279, 62, 16, 16, 40, 42, 25, 57, 3, 9},
    {42, "Down", 296, 62, 16, 16, 41, N, 26, N, 2, 9},
    {43, "Caps-Lock", 28, 78, 16, 16, N, 44, 27, 58, 4, 0},
    {44, "Ctrl", 45, 78, 16, 16, 43, 45, 27, 59, 0, 1},
    {45, "A", 62, 78, 16, 16, 44, 46, 28, 60, 4, 1},
    {46, "S", 79, 78, 16, 16, 45, 47, 29, 61, 5, 1},
    {47, "D", 96, 78, 16, 16, 46, 48, 30, 62, 3, 2},
    {48, "F", 113, 78, 16, 16, 47, 49, 31, 63, 4, 3},
    {49, "G", 130, 78, 16, 16, 48, 50, 32, 64, 5, 3},
    {50, "H", 147, 78, 16, 16, 49, 51, 33, 65, 5, 4},
    {51, "J", 164, 78, 16, 16, 50, 52, 34, 66, 4, 5},
    {52, "K", 181, 78, 16, 16, 51, 53, 35, 67, 4, 6},
    {53, "L", 198, 78, 16, 16, 52, 54, 36, 68, 5, 6},
    {54, "+", 215, 78, 16, 16, 53, 55, 37, 69, 5, 7},
    {55, "*", 232, 78, 16, 16, 54, 56, 38, 70, 4, 8},
    {56, "}", 249, 78, 16, 16, 55, 57, 39, 70, 5, 8},
    {57, "Return", 266, 78, 33, 16, 56, N, 40, 71, 4, 9},
    {58, "Shift-Lock", 28, 94, 16, 16, N, 59, 43, N, 5, 0},
    {59, "Shift1", 45, 94, 24, 16, 58, 60, 44, N, 0, 0},
    {60, "Z", 70, 94, 16, 16, 59, 61, 45, N, 6, 1},
    {61, "X", 87, 94, 16, 16, 60, 62, 46, 73, 4, 2},
    {62, "C", 104, 94, 16, 16, 61, 63, 47, 73, 5, 2},
    {63, "V", 121, 94, 16, 16, 62, 64, 48, 73, 6, 3},
    {64, "B", 138, 94, 16, 16, 63, 65, 49, 73, 6, 4},
    {65, "N", 155, 94, 16, 16, 64, 66, 50, 73, 5, 5},
    {66, "M", 172, 94, 16, 16, 65, 67, 51, 73, 6, 5},
    {67, "<", 189, 94, 16, 16, 66, 68, 52, 73, 6, 6},
    {68, ">", 206, 94, 16, 16, 67, 69, 53, 73, 6, 7},
    {69, "?", 223, 94, 16, 16, 68, 70, 54, N, 6, 8},
    {70, "Shift2", 240, 94, 25, 16, 69, 71, 55, N, 0, 0},
    {71, "Delete", 266, 94, 16, 16, 70, 72, 57, N, 5, 9},
    {72, "Copy", 283, 94, 16, 16, 71, N, 57, N, 6, 9},
    {73, "Space", 87, 111, 135, 16, N, N, 65, N, 6, 2},
};
static_assert(sizeof Layout / sizeof Layout[0] == KeyCount, "every key of the layout");

int Expected(const Row& r, int direction)
{
    const int n[4] = {r.left, r.right, r.up, r.down};
    return n[direction];
}

SDL_Surface* Screen = nullptr;
SDL_Surface* File = nullptr;  // the picture as the build drew it

uint8_t At(SDL_Surface* s, int x, int y)
{
    return static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x];
}

// Pixel (x, y) of keyboard picture `look` in the file.
uint8_t FilePixel(int look, int x, int y) { return At(File, x, PictureRow(look) + y); }

// The screen pixel showing pixel (x, y) of the keyboard, normal or turned.
uint8_t ScreenPixel(int x, int y, bool flipped)
{
    return flipped ? At(Screen, 319 - x, 239 - (y + 105)) : At(Screen, x, y + 105);
}

bool Inside(int x, int y, int rx, int ry, int rw, int rh)
{
    return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
}

// What the keyboard should show at (x, y) of its picture: the LEDs in
// their looks, each key in the look its state names, the normal picture
// elsewhere.
uint8_t ExpectedPixel(int x, int y, const int leds[3])
{
    for (int led = 0; led < 3; ++led)
        if (Inside(x, y, LedX[led], LedPictureY, LedWidth, LedHeight))
            return At(File, LedX[led] + x - LedX[led],
                      (leds[led] ? LedOnRow : LedOffRow) + y - LedPictureY);
    for (int i = 0; i < KeyCount; ++i)
        if (Inside(x, y, Keys[i].x, Keys[i].y, Keys[i].w, Keys[i].h))
            return FilePixel(vkbd_key_state(i), x, y);
    return FilePixel(Unselected, x, y);
}

// How many pixels of the keyboard's part of the screen differ from what it
// should show.
int Mismatches(bool flipped)
{
    const int leds[3] = {GetThirdLed(FrontEnd), GetCapsLockLed(FrontEnd),
                         GetShiftLockLed(FrontEnd)};
    int wrong = 0;
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            wrong += ScreenPixel(x, y, flipped) != ExpectedPixel(x, y, leds);
    return wrong;
}

std::vector<uint8_t> Snapshot()
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            pixels.push_back(At(Screen, x, y));
    return pixels;
}

int KeysDownInMatrix()
{
    int down = 0;
    for (uint8_t k : KeyMatrix)
        down += k != 0;
    return down;
}

// Moves the selection to `target` with the stick, by the shortest way the
// present neighbours give (worked out again after every move, as each move
// rewrites one of them).
void SelectKey(int target)
{
    for (int steps = 0; steps < 300 && vkbd_selected_key() != target; ++steps) {
        std::vector<int> first(KeyCount, -1), seen(KeyCount, 0);
        std::deque<int> queue{vkbd_selected_key()};
        seen[vkbd_selected_key()] = 1;
        while (!queue.empty()) {
            const int at = queue.front();
            queue.pop_front();
            for (int d = 0; d < 4; ++d) {
                const int next = vkbd_neighbour(at, d);
                if (next < 0 || seen[next])
                    continue;
                seen[next] = 1;
                first[next] = at == vkbd_selected_key() ? d : first[at];
                queue.push_back(next);
            }
        }
        ASSERT_GE(first[target], 0) << "no way to key " << target;
        vkbd_move(first[target]);
    }
    ASSERT_EQ(vkbd_selected_key(), target);
}

class VirtualKeyboardTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        CreateFrontEndState();
        Screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 8, 0, 0, 0, 0);
        ASSERT_NE(Screen, nullptr);
        File = SDL_LoadBMP(RAVLOX_VKBD_BMP);
        ASSERT_NE(File, nullptr);
        ASSERT_EQ(File->format->BitsPerPixel, 8);
    }
    static void TearDownTestSuite()
    {
        vkbd_free();
        SDL_FreeSurface(File);
        SDL_FreeSurface(Screen);
        SDL_Quit();
    }
    void SetUp() override
    {
        // Where the keys go, not when: the minimum hold has tests of its own.
        SetKeyMinimumHold(0);
        ASSERT_EQ(SetPathSetting(VIRTUAL_KEYBOARD_LOC, RAVLOX_VKBD_BMP), 1);
        std::memset(KeyMatrix, 0, sizeof KeyMatrix);
        KeysDown = 0;
        HideKeyboardFlag(FrontEnd);
        ClearFlipped(FrontEnd);
        FrontEnd->BootShiftHeld = 0;
        SetCapsLockLed(FrontEnd, 0);
        SetShiftLockLed(FrontEnd, 0);
        SetThirdLed(FrontEnd, 0);
        VkbdTrace = false;
        vkbd_fail_surface_at(-1);
        SDL_FillRect(Screen, nullptr, 200);
        Load();
        ShowKeyboardFlag(FrontEnd);
    }
    void TearDown() override
    {
        vkbd_fail_surface_at(-1);
        SetKeyMinimumHold(KeyMinimumHoldCycles);
    }

    // A load with its progress lines kept out of the test's output.
    static int Load(SDL_Surface* screen = Screen)
    {
        testing::internal::CaptureStdout();
        const int loaded = vkbd_load(screen);
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        return loaded;
    }
    static void Reload() { ASSERT_EQ(Load(), 1); }
};

TEST_F(VirtualKeyboardTest, EveryKeyHasItsPlaceNeighboursAndLabel)
{
    ASSERT_TRUE(vkbd_loaded());
    for (const Row& r : Layout) {
        const KeyPlace& k = Keys[r.index];
        EXPECT_STREQ(k.label, r.label);
        EXPECT_EQ(k.x, r.x) << r.label;
        EXPECT_EQ(k.y, r.y) << r.label;
        EXPECT_EQ(k.w, r.w) << r.label;
        EXPECT_EQ(k.h, r.h) << r.label;
        EXPECT_EQ(k.row, r.row) << r.label;
        EXPECT_EQ(k.column, r.column) << r.label;
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(vkbd_neighbour(r.index, d), Expected(r, d)) << r.label << " direction " << d;
        EXPECT_EQ(vkbd_key_state(r.index), r.index == KeySpace ? Selected : Unselected) << r.label;
    }
    EXPECT_EQ(vkbd_selected_key(), KeySpace);
    // The table's unused slots start unselected and lead nowhere.
    for (int i = KeyCount; i < TableSize; ++i) {
        EXPECT_EQ(vkbd_key_state(i), Unselected) << i;
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(vkbd_neighbour(i, d), None) << i;
    }
    EXPECT_EQ(vkbd_key_state(TableSize), -1);
}

TEST_F(VirtualKeyboardTest, EveryKeyPressesItsMatrixPositionAndReleasesIt)
{
    for (const Row& r : Layout) {
        Reload();
        SelectKey(r.index);
        vkbd_press();
        if (r.row == BreakRow) {
            EXPECT_EQ(KeysDownInMatrix(), 0) << r.label;
        } else {
            EXPECT_TRUE(MatrixKeyIsDown(r.row, r.column)) << r.label;
            EXPECT_EQ(KeysDownInMatrix(), 1) << r.label;
        }
        vkbd_release();
        const bool latching = r.index == KeyCtrl || r.index == KeyShift1 || r.index == KeyShift2;
        // Ctrl and Shift stay down for the next key; the others come up.
        EXPECT_EQ(KeysDownInMatrix(), latching ? 1 : 0) << r.label;
        std::memset(KeyMatrix, 0, sizeof KeyMatrix);
    }
}

// From every key, a move towards a side it has no neighbour on does
// nothing: the selection and the looks stay.
TEST_F(VirtualKeyboardTest, MovesOffEveryEdgeDoNothing)
{
    int edges = 0, checked = 0;
    std::string rewritten;
    for (const Row& r : Layout)
        for (int d = 0; d < 4; ++d) {
            if (Expected(r, d) != N)
                continue;
            ++edges;
            Reload();
            SelectKey(r.index);
            if (vkbd_neighbour(r.index, d) != None) {
                // The way there gave it a way back on that side.
                rewritten += std::string(r.label) + ":" + std::to_string(d) + " ";
                continue;
            }
            ++checked;
            vkbd_move(d);
            EXPECT_EQ(vkbd_selected_key(), r.index) << r.label << " direction " << d;
            EXPECT_EQ(vkbd_key_state(r.index), Selected) << r.label;
        }
    EXPECT_EQ(edges, 36);
    EXPECT_EQ(checked, 36) << rewritten;
}

TEST_F(VirtualKeyboardTest, MovingBackReturnsToTheKeyOneCameFrom)
{
    struct Move {
        int direction, selected;
    };
    // From the space bar: down does nothing, up is N, down is the space
    // bar again and up N again; from X down to the space bar and back up
    // to X, though the space bar's own up is N.
    const Move moves[] = {{VKBD_DOWN, KeySpace}, {VKBD_UP, 65},  {VKBD_DOWN, KeySpace},
                          {VKBD_UP, 65},         {VKBD_LEFT, 64}, {VKBD_LEFT, 63},
                          {VKBD_LEFT, 62},       {VKBD_LEFT, 61}, {VKBD_DOWN, KeySpace},
                          {VKBD_UP, 61},         {VKBD_UP, 46},  {VKBD_DOWN, 61}};
    for (const Move& m : moves) {
        vkbd_move(m.direction);
        EXPECT_EQ(vkbd_selected_key(), m.selected);
        for (int i = 0; i < KeyCount; ++i)
            EXPECT_EQ(vkbd_key_state(i), i == m.selected ? Selected : Unselected) << i;
    }
}

TEST_F(VirtualKeyboardTest, FirstShowingTypesASpace)
{
    vkbd_press();
    EXPECT_TRUE(MatrixKeyIsDown(6, 2));
    EXPECT_EQ(vkbd_key_state(KeySpace), Pressed);
    vkbd_release();
    EXPECT_FALSE(MatrixKeyIsDown(6, 2));
    EXPECT_EQ(vkbd_key_state(KeySpace), Selected);
}

TEST_F(VirtualKeyboardTest, MovesAreIgnoredBetweenAPressAndItsRelease)
{
    vkbd_press();
    EXPECT_TRUE(vkbd_key_busy());
    vkbd_move(VKBD_UP);
    EXPECT_EQ(vkbd_selected_key(), KeySpace);
    vkbd_press();  // a second press changes nothing either
    vkbd_release();
    EXPECT_FALSE(MatrixKeyIsDown(6, 2));
    vkbd_move(VKBD_UP);
    EXPECT_EQ(vkbd_selected_key(), 65);
}

// A latched Ctrl or Shift acts on exactly the next key typed.
TEST_F(VirtualKeyboardTest, CtrlLatchesUntilTheNextKeyComesUp)
{
    SelectKey(KeyCtrl);
    vkbd_press();
    EXPECT_TRUE(vkbd_ctrl_latched());
    EXPECT_FALSE(vkbd_key_busy());
    EXPECT_EQ(vkbd_key_state(KeyCtrl), HeldSelected);
    EXPECT_TRUE(MatrixKeyIsDown(0, 1));
    vkbd_release();  // its button's release: Ctrl stays down
    EXPECT_TRUE(MatrixKeyIsDown(0, 1));
    SelectKey(49);  // G
    EXPECT_EQ(vkbd_key_state(KeyCtrl), Held);
    vkbd_press();
    EXPECT_TRUE(MatrixKeyIsDown(5, 3));
    EXPECT_TRUE(MatrixKeyIsDown(0, 1));
    EXPECT_EQ(vkbd_key_state(49), Pressed);
    vkbd_release();
    EXPECT_FALSE(MatrixKeyIsDown(5, 3));
    EXPECT_FALSE(MatrixKeyIsDown(0, 1));
    EXPECT_FALSE(vkbd_ctrl_latched());
    EXPECT_EQ(vkbd_key_state(KeyCtrl), Unselected);
    EXPECT_EQ(vkbd_key_state(49), Selected);
}

TEST_F(VirtualKeyboardTest, CtrlPressedTwiceIsLiftedByTheSecondRelease)
{
    SelectKey(KeyCtrl);
    vkbd_press();
    vkbd_release();
    vkbd_press();
    EXPECT_FALSE(vkbd_ctrl_latched());
    EXPECT_TRUE(vkbd_key_busy());
    EXPECT_EQ(vkbd_key_state(KeyCtrl), Pressed);
    EXPECT_TRUE(MatrixKeyIsDown(0, 1));
    vkbd_release();
    EXPECT_FALSE(MatrixKeyIsDown(0, 1));
    EXPECT_EQ(vkbd_key_state(KeyCtrl), Selected);
}

TEST_F(VirtualKeyboardTest, ShiftLatchesBothShiftKeysForTheNextKey)
{
    for (int shift : {KeyShift1, KeyShift2}) {
        Reload();
        const int other = shift == KeyShift1 ? KeyShift2 : KeyShift1;
        SelectKey(shift);
        vkbd_press();
        EXPECT_TRUE(vkbd_shift_latched());
        EXPECT_EQ(vkbd_key_state(shift), HeldSelected);
        EXPECT_EQ(vkbd_key_state(other), Held);
        EXPECT_TRUE(MatrixKeyIsDown(0, 0));
        vkbd_release();
        EXPECT_TRUE(MatrixKeyIsDown(0, 0));
        SelectKey(60);  // Z
        EXPECT_EQ(vkbd_key_state(shift), Held);
        vkbd_press();
        EXPECT_TRUE(MatrixKeyIsDown(6, 1));
        EXPECT_TRUE(MatrixKeyIsDown(0, 0));
        vkbd_release();
        EXPECT_EQ(KeysDownInMatrix(), 0);
        EXPECT_EQ(vkbd_key_state(KeyShift1), Unselected);
        EXPECT_EQ(vkbd_key_state(KeyShift2), Unselected);
        EXPECT_FALSE(vkbd_shift_latched());
    }
}

TEST_F(VirtualKeyboardTest, ShiftPressedTwiceIsLiftedByTheSecondRelease)
{
    SelectKey(KeyShift2);
    vkbd_press();
    vkbd_release();
    vkbd_press();
    EXPECT_EQ(vkbd_key_state(KeyShift1), Unselected);
    EXPECT_EQ(vkbd_key_state(KeyShift2), Pressed);
    EXPECT_TRUE(MatrixKeyIsDown(0, 0));
    EXPECT_FALSE(vkbd_shift_latched());
    vkbd_release();
    EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    EXPECT_EQ(vkbd_key_state(KeyShift2), Selected);
}

TEST_F(VirtualKeyboardTest, CtrlAndShiftLatchedTogetherBothComeUpWithTheNextKey)
{
    SelectKey(KeyCtrl);
    vkbd_press();
    vkbd_release();
    SelectKey(KeyShift1);
    vkbd_press();
    vkbd_release();
    SelectKey(60);
    vkbd_press();
    EXPECT_EQ(KeysDownInMatrix(), 3);
    vkbd_release();
    EXPECT_EQ(KeysDownInMatrix(), 0);
}

TEST_F(VirtualKeyboardTest, BreakResetsTheProcessorAndTheDiscControllerOnly)
{
    MainMemory[0xFFFC] = 0x00;
    MainMemory[0xFFFD] = 0xD0;
    MainMemory[0x2000] = 0x55;
    ProgramCounter = 0x1234;
    ThisCommand = 0x13;
    SelectKey(KeyBreak);
    testing::internal::CaptureStdout();
    vkbd_press();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "RESET\n");
    EXPECT_EQ(ProgramCounter, 0xD000);
    EXPECT_EQ(ThisCommand, -1);
    EXPECT_EQ(MainMemory[0x2000], 0x55);
    EXPECT_EQ(KeysDownInMatrix(), 0);
    vkbd_release();
    EXPECT_EQ(KeysDownInMatrix(), 0);
    EXPECT_EQ(vkbd_key_state(KeyBreak), Selected);
}

TEST_F(VirtualKeyboardTest, APressLetsGoOfTheBootShift)
{
    FrontEnd->BootShiftHeld = 1;
    MatrixKeyDown(0, 0);
    vkbd_press();
    EXPECT_EQ(FrontEnd->BootShiftHeld, 0);
    EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    EXPECT_TRUE(MatrixKeyIsDown(6, 2));
    vkbd_release();
}

// Hiding the keyboard while a key is down lets it go; a latched Ctrl stays
// down until the next key typed on the keyboard, which lifts it.
TEST_F(VirtualKeyboardTest, HidingLetsGoOfAPressedKeyButNotOfALatch)
{
    vkbd_press();
    vkbd_hide();
    EXPECT_EQ(IsKeyboardShown(FrontEnd), 0);
    EXPECT_FALSE(MatrixKeyIsDown(6, 2));
    EXPECT_FALSE(vkbd_key_busy());
    vkbd_release();  // the button's own release, later: nothing more
    EXPECT_EQ(KeysDownInMatrix(), 0);

    vkbd_show();
    SelectKey(KeyCtrl);
    vkbd_press();
    vkbd_release();
    vkbd_hide();
    EXPECT_TRUE(MatrixKeyIsDown(0, 1));
    vkbd_show();
    SelectKey(45);  // A
    vkbd_press();
    vkbd_release();
    EXPECT_EQ(KeysDownInMatrix(), 0);

    // Hidden, the screen is cleared for the emulation to draw.
    vkbd_hide();
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 7)
            ASSERT_EQ(At(Screen, x, y), 0) << x << "," << y;
}

// The menu lets go of SHIFT and a message box of every key: a latch whose
// key went up so is dropped, and drawn so, rather than shown held while the
// machine sees it up. A latch whose key is still down stays.
TEST_F(VirtualKeyboardTest, ALatchWhoseKeyWasLetGoElsewhereIsDropped)
{
    vkbd_draw();
    SelectKey(KeyCtrl);
    vkbd_press();
    vkbd_release();
    SelectKey(KeyShift1);
    vkbd_press();
    vkbd_release();
    vkbd_sync_latches();
    EXPECT_TRUE(vkbd_ctrl_latched());
    EXPECT_TRUE(vkbd_shift_latched());
    MatrixKeyUp(0, 0);  // as the menu does
    vkbd_sync_latches();
    EXPECT_FALSE(vkbd_shift_latched());
    EXPECT_TRUE(vkbd_ctrl_latched());
    EXPECT_EQ(vkbd_key_state(KeyShift1), Selected);
    EXPECT_EQ(vkbd_key_state(KeyShift2), Unselected);
    EXPECT_EQ(vkbd_key_state(KeyCtrl), Held);
    EXPECT_EQ(Mismatches(false), 0);
    std::memset(KeyMatrix, 0, sizeof KeyMatrix);  // as a message box does
    vkbd_sync_latches();
    EXPECT_FALSE(vkbd_ctrl_latched());
    EXPECT_EQ(vkbd_key_state(KeyCtrl), Unselected);
    EXPECT_EQ(Mismatches(false), 0);
}

TEST_F(VirtualKeyboardTest, DrawnOnTheBottomLinesWithTheSelectedKeyHighlighted)
{
    SetCapsLockLed(FrontEnd, 1);
    vkbd_draw();
    EXPECT_EQ(Mismatches(false), 0);
    for (int y = 0; y < 105; y += 3)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(At(Screen, x, y), 200) << "above the keyboard, " << x << "," << y;
    // A move redraws the two keys it concerns.
    vkbd_move(VKBD_UP);
    EXPECT_EQ(Mismatches(false), 0);
    // The highlight is not the normal look: the face of N differs.
    EXPECT_NE(FilePixel(Selected, 157, 107), FilePixel(Unselected, 157, 107));
    EXPECT_EQ(ScreenPixel(157, 107, false), FilePixel(Selected, 157, 107));
    vkbd_press();
    EXPECT_EQ(Mismatches(false), 0);
    EXPECT_EQ(ScreenPixel(157, 107, false), FilePixel(Pressed, 157, 107));
    vkbd_release();
    SelectKey(KeyShift1);
    vkbd_press();
    EXPECT_EQ(Mismatches(false), 0);  // both Shift keys held
    EXPECT_EQ(ScreenPixel(Keys[KeyShift2].x + 2, Keys[KeyShift2].y + 13, false),
              FilePixel(Held, Keys[KeyShift2].x + 2, Keys[KeyShift2].y + 13));
}

TEST_F(VirtualKeyboardTest, FlippedItIsDrawnTurnedRoundOnTheTopLines)
{
    SetShiftLockLed(FrontEnd, 1);
    SetFlipped(FrontEnd);
    SDL_FillRect(Screen, nullptr, 200);
    vkbd_draw();
    EXPECT_EQ(Mismatches(true), 0);
    for (int y = 135; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(At(Screen, x, y), 200) << "below the keyboard, " << x << "," << y;
    vkbd_move(VKBD_UP);
    SelectKey(KeyCtrl);
    vkbd_press();
    EXPECT_EQ(Mismatches(true), 0);
    // The shift lock LED, on, at (237, 7) turned round.
    for (int y = 0; y < LedHeight; ++y)
        for (int x = 0; x < LedWidth; ++x)
            ASSERT_EQ(At(Screen, 237 + x, 7 + y),
                      At(File, LedX[2] + LedWidth - 1 - x, LedOnRow + LedHeight - 1 - y));
}

TEST_F(VirtualKeyboardTest, UnusedSlotsAndKeysWhileHiddenAreNeverDrawn)
{
    vkbd_draw();
    // Unused slots given a look still draw nothing.
    const std::vector<uint8_t> before = Snapshot();
    for (int i : {-1, KeyCount, 80, TableSize - 1, TableSize, 1000})
        vkbd_draw_key(i);
    EXPECT_TRUE(Snapshot() == before);
    HideKeyboardFlag(FrontEnd);
    vkbd_move(VKBD_UP);  // the state changes, the screen does not
    EXPECT_EQ(vkbd_selected_key(), 65);
    vkbd_draw_key(65);
    EXPECT_TRUE(Snapshot() == before);
}

// The LEDs follow the System VIA's latch (bit 6 caps lock, bit 7 shift
// lock, lit when 0), checked once a field; the tape LED stays off.
TEST_F(VirtualKeyboardTest, LedPicturesFollowTheLatchBits)
{
    SysViaWrite(2, 0xFF);  // port B all outputs: the latch
    SysViaWrite(0, 0x0E);  // caps lock LED off
    SysViaWrite(0, 0x0F);  // shift lock LED off
    vkbd_draw();
    struct Case {
        uint8_t write;
        int caps, shift;
    };
    const Case cases[] = {{0x06, 1, 0}, {0x07, 1, 1}, {0x0E, 0, 1}, {0x0F, 0, 0}, {0x07, 0, 1}};
    auto shows = [](int led, bool on) {
        for (int y = 0; y < LedHeight; ++y)
            for (int x = 0; x < LedWidth; ++x)
                if (At(Screen, LedX[led] + x, 105 + LedPictureY + y) !=
                    At(File, LedX[led] + x, (on ? LedOnRow : LedOffRow) + y))
                    return false;
        return true;
    };
    ASSERT_NE(At(File, LedX[1] + 8, LedOnRow + 3), At(File, LedX[1] + 8, LedOffRow + 3));
    for (const Case& c : cases) {
        SysViaWrite(0, c.write);
        EXPECT_EQ(GetCapsLockLed(FrontEnd), c.caps);
        EXPECT_EQ(GetShiftLockLed(FrontEnd), c.shift);
        // Within one field nothing is drawn again.
        vkbd_update_leds();
        ++FrameCounter;
        vkbd_update_leds();
        EXPECT_TRUE(shows(1, c.caps)) << std::hex << int(c.write);
        EXPECT_TRUE(shows(2, c.shift)) << std::hex << int(c.write);
        EXPECT_TRUE(shows(0, false));
        EXPECT_EQ(vkbd_led_drawn(1), c.caps);
        EXPECT_EQ(vkbd_led_drawn(2), c.shift);
        const bool caps_before = c.caps;
        SysViaWrite(0, caps_before ? 0x0E : 0x06);
        vkbd_update_leds();  // the same field: not yet
        EXPECT_TRUE(shows(1, caps_before));
        SysViaWrite(0, caps_before ? 0x06 : 0x0E);
    }
}

TEST_F(VirtualKeyboardTest, TraceLinesOnlyWhenAskedFor)
{
    testing::internal::CaptureStdout();
    vkbd_move(VKBD_UP);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    VkbdTrace = true;
    testing::internal::CaptureStdout();
    vkbd_move(VKBD_DOWN);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "********************* STATE = 1\n********************* STATE = 0\n");
}

TEST_F(VirtualKeyboardTest, TheLineTheRunnerPrints)
{
    SelectKey(KeyCtrl);
    vkbd_press();
    vkbd_release();
    SetCapsLockLed(FrontEnd, 1);
    vkbd_draw();
    SelectKey(45);
    vkbd_press();
    EXPECT_EQ(vkbd_describe(),
              "keyboard shown selected=\"A\" held=[Ctrl] pressed=[A] ctrl=latched shift=- leds "
              "tape=off caps=on shiftlock=off");
    vkbd_release();
}

// ---- Loading ----------------------------------------------------------------------

std::string TempPath(const char* name) { return std::string("/tmp/ravlox-vkbd-") + name; }

// A BMP of the given size and depth, all one colour.
std::string WriteBmp(const char* name, int w, int h, int depth)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, depth, 0, 0, 0, 0);
    EXPECT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0);
    const std::string path = TempPath(name);
    EXPECT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    return path;
}

struct LoadResult {
    int loaded;
    std::string out, err;
};

LoadResult LoadCapturing(SDL_Surface* screen)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadResult r;
    r.loaded = vkbd_load(screen);
    std::fflush(stdout);
    std::fflush(stderr);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

TEST_F(VirtualKeyboardTest, LoadingSaysWhatItDoes)
{
    const LoadResult r = LoadCapturing(Screen);
    ASSERT_EQ(r.loaded, 1);
    EXPECT_EQ(r.out, "-> Loading keyboard image [" RAVLOX_VKBD_BMP "].\n"
                     "-> Setting palette.\n"
                     "-> Converting keyboard image to display format.\n"
                     "-> Generating unselected.\n-> Generating selected.\n-> Generating pressed.\n"
                     "-> Generating held and selected.\n-> Generating held.\n"
                     "-> Generating LEDs.\n");
    EXPECT_EQ(r.err, "");
    // The picture's palette is the screen's now.
    for (int i = 0; i < 256; ++i) {
        const SDL_Color a = Screen->format->palette->colors[i], b = File->format->palette->colors[i];
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << i;
    }
}

TEST_F(VirtualKeyboardTest, PicturesItCannotUseAreRefused)
{
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {TempPath("missing.bmp"), "Could not load the keyboard image"},
        {WriteBmp("deep.bmp", 320, 833, 24),
         "Virtual keyboard graphics are not 8bit. Please resave as an 8bit bmp."},
        {WriteBmp("short.bmp", 320, 700, 8),
         "Virtual keyboard graphics are 320x700; the keyboard needs 320x833."},
        {WriteBmp("narrow.bmp", 200, 833, 8),
         "Virtual keyboard graphics are 200x833; the keyboard needs 320x833."},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetPathSetting(VIRTUAL_KEYBOARD_LOC, c.path.c_str()), 1);
        const LoadResult r = LoadCapturing(Screen);
        EXPECT_EQ(r.loaded, 0) << c.path;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_FALSE(vkbd_loaded());
        std::remove(c.path.c_str());
    }
}

TEST_F(VirtualKeyboardTest, ASurfaceThatCannotBeMadeStopsTheLoadWithItsMessage)
{
    const char* const messages[] = {
        "Could not create keyboard surface.",
        "Could not create flipped keyboard surface.",
        "Could not create 'keyboard selected' surface.",
        "Could not create flipped 'keyboard selected' surface.",
        "Could not create 'keyboard pressed' surface.",
        "Could not create flipped 'keyboard pressed' surface.",
        "Could not create 'keyboard held and selected' surface.",
        "Could not create flipped 'keyboard held and selected' surface.",
        "Could not create 'keyboard held' surface.",
        "Could not create flipped 'keyboard held' surface.",
        "Could not create 'tape on LED' surface.",
        "Could not create flipped 'tape on LED' surface.",
        "Could not create 'tape off LED' surface.",
        "Could not create flipped 'tape off LED' surface.",
        "Could not create 'caps on LED' surface.",
        "Could not create flipped 'caps on LED' surface.",
        "Could not create 'caps off LED' surface.",
        "Could not create flipped 'caps off LED' surface.",
        "Could not create 'shift on LED' surface.",
        "Could not create flipped 'shift on LED' surface.",
        "Could not create 'shift off LED' surface.",
        "Could not create flipped 'shift off LED' surface.",
    };
    for (int n = 0; n < 22; ++n) {
        vkbd_fail_surface_at(n);
        const LoadResult r = LoadCapturing(Screen);
        EXPECT_EQ(r.loaded, 0) << n;
        EXPECT_NE(r.out.find(std::string(messages[n]) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("Unable to create SDL Surface for XPM data: "), std::string::npos);
        EXPECT_FALSE(vkbd_loaded());
        // Only the one failure's message: none of the later surfaces is tried.
        for (int later = n + 1; later < 22; ++later)
            EXPECT_EQ(r.out.find(std::string(messages[later]) + "\n"), std::string::npos);
    }
    vkbd_fail_surface_at(-1);
    EXPECT_EQ(LoadCapturing(Screen).loaded, 1);
}

// On a screen that is not 8-bit the turned copies cannot be made: that is
// said once, not once a pixel.
TEST_F(VirtualKeyboardTest, TheTurnedCopiesComplaintIsMadeOnce)
{
    SDL_Surface* deep = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(deep, nullptr);
    const LoadResult r = LoadCapturing(deep);
    EXPECT_EQ(r.loaded, 1);
    size_t count = 0;
    for (size_t at = r.err.find("SDL Surface is not 8 bit, can't draw.\n"); at != std::string::npos;
         at = r.err.find("SDL Surface is not 8 bit, can't draw.\n", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << r.err;
    vkbd_free();
    SDL_FreeSurface(deep);
    Reload();
}

}  // namespace

// The desktop's own host parts under SDL's dummy drivers: the window that
// shows the 320x240 picture scaled to fit (resized, fullscreen and back),
// its title, and a gamepad as the handheld's stick and buttons.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/gamepad.h"
#include "host/pad.h"
#include "host/window.h"

namespace {

void StartSdl()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
}

// ---- Where the picture goes ----------------------------------------------------------------

TEST(Window, ThePictureFitsCentredAtWholeScalesWhenTheyFit)
{
    struct Case {
        int w, h;
        PictureArea area;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},      // the starting size
        {1000, 800, {20, 40, 960, 720}},   // a little more: centred, still x3
        {1279, 1080, {159, 180, 960, 720}},  // x4 would be 1280 wide: one short
        {1920, 1080, {320, 60, 1280, 960}},  // a full-HD screen: x4
        {640, 1000, {0, 260, 640, 480}},   // tall: bars above and below
        {320, 240, {0, 0, 320, 240}},
        {500, 300, {90, 30, 320, 240}},
        {200, 200, {0, 25, 200, 150}},     // smaller than the picture: shrunk, aspect kept
        {400, 100, {133, 0, 133, 100}},
        {0, 240, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const PictureArea a = FitPicture(c.w, c.h);
        EXPECT_EQ(a.x, c.area.x);
        EXPECT_EQ(a.y, c.area.y);
        EXPECT_EQ(a.w, c.area.w);
        EXPECT_EQ(a.h, c.area.h);
    }
}

TEST(Window, TitleNamesTheDiscAndThePause)
{
    EXPECT_EQ(WindowTitle("", false), "Ravlox");
    EXPECT_EQ(WindowTitle(nullptr, true), "Ravlox (paused)");
    EXPECT_EQ(WindowTitle("/home/me/run/discs/Elite.ssd", false), "Ravlox - Elite.ssd");
    EXPECT_EQ(WindowTitle("Elite.dsd", true), "Ravlox - Elite.dsd (paused)");
}

// The window on the dummy driver: each pixel of the picture lands where the
// fit puts it, the bars are black, and resizing or going fullscreen changes
// the window only.
class WindowOnDummy : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSdl();
        picture_ = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 8, 0, 0, 0, 0);
        ASSERT_NE(picture_, nullptr);
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(255 - i), 7, 0};
        SDL_SetPalette(picture_, SDL_LOGPAL, colours, 0, 256);
        // Every pixel tells where it is: (x + 3 y) mod 250, never 0.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                Pixel(picture_, x, y) = static_cast<Uint8>((x + 3 * y) % 250 + 1);
        ASSERT_TRUE(OpenWindow(picture_));
    }

    void TearDown() override
    {
        SDL_FreeSurface(picture_);
        SDL_Quit();  // with the window's mode and SDL's own allocations
    }

    static Uint8& Pixel(SDL_Surface* s, int x, int y)
    {
        return static_cast<Uint8*>(s->pixels)[y * s->pitch + x];
    }

    // The window shows the picture in `area` and black round it.
    void ExpectShown(const PictureArea& area)
    {
        SDL_Surface* w = WindowSurface();
        ASSERT_NE(w, nullptr);
        int wrong = 0;
        for (int y = 0; y < w->h; ++y)
            for (int x = 0; x < w->w; ++x) {
                const bool inside =
                    x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
                const Uint8 want =
                    inside ? Pixel(picture_, (x - area.x) * 320 / area.w, (y - area.y) * 240 / area.h)
                           : 0;
                wrong += Pixel(w, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        // The window's palette is the picture's.
        ASSERT_NE(w->format->palette, nullptr);
        EXPECT_EQ(w->format->palette->colors[9].r, 9);
        EXPECT_EQ(w->format->palette->colors[9].g, 246);
    }

    static void Resize(int w, int h)
    {
        SDL_Event event{};
        event.type = SDL_VIDEORESIZE;
        event.resize.w = w;
        event.resize.h = h;
        EXPECT_TRUE(WindowEvent(&event));
        EXPECT_EQ(event.type, SDL_NOEVENT);
    }

    static bool AltReturn(bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = SDLK_RETURN;
        event.key.keysym.mod = KMOD_LALT;
        const bool taken = WindowEvent(&event);
        EXPECT_EQ(event.type, SDL_NOEVENT);  // no RETURN reaches the BBC
        return taken;
    }

    SDL_Surface* picture_ = nullptr;
};

TEST_F(WindowOnDummy, ResizedTheWindowShowsThePictureFittedAndCentred)
{
    EXPECT_EQ(WindowSurface()->w, 960);
    EXPECT_EQ(WindowSurface()->h, 720);
    PresentPicture();
    ExpectShown({0, 0, 960, 720});
    const std::vector<std::pair<int, int>> sizes = {{1000, 800}, {500, 300}, {200, 200}, {1300, 500}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        Resize(size.first, size.second);
        EXPECT_EQ(WindowSurface()->w, size.first);
        EXPECT_EQ(WindowSurface()->h, size.second);
        ExpectShown(FitPicture(size.first, size.second));
    }
    // The picture is still the one everything draws on, at its own size.
    EXPECT_EQ(picture_->w, 320);
    EXPECT_EQ(picture_->h, 240);
}

TEST_F(WindowOnDummy, AltReturnGoesFullscreenAndBackToTheSizeItHad)
{
    Resize(700, 500);
    EXPECT_TRUE(AltReturn(true));
    EXPECT_TRUE(IsFullscreen());
    EXPECT_TRUE(AltReturn(false));
    EXPECT_TRUE(IsFullscreen());
    SDL_Surface* w = WindowSurface();
    EXPECT_GE(w->w, 320);
    ExpectShown(FitPicture(w->w, w->h));
    // A resize while fullscreen is not the window's size to keep.
    Resize(400, 400);
    EXPECT_TRUE(AltReturn(true));
    EXPECT_FALSE(IsFullscreen());
    EXPECT_EQ(WindowSurface()->w, 700);
    EXPECT_EQ(WindowSurface()->h, 500);
    ExpectShown(FitPicture(700, 500));
    // Return alone is a key for the BBC.
    SDL_Event plain{};
    plain.type = SDL_KEYDOWN;
    plain.key.keysym.sym = SDLK_RETURN;
    EXPECT_FALSE(WindowEvent(&plain));
    EXPECT_EQ(plain.type, SDL_KEYDOWN);
}

TEST_F(WindowOnDummy, ScaleAndFullscreenOptions)
{
    EXPECT_TRUE(WindowOption("scale", "2"));
    EXPECT_EQ(WindowSurface()->w, 640);
    EXPECT_EQ(WindowSurface()->h, 480);
    ExpectShown({0, 0, 640, 480});
    // Out of range or not a number: said, and the size stays.
    for (const char* bad : {"0", "11", "2x", "", "-1"}) {
        SCOPED_TRACE(bad);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(WindowOption("Scale", bad));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid scale"), std::string::npos);
        EXPECT_EQ(WindowSurface()->w, 640);
    }
    EXPECT_TRUE(WindowOption("FULLSCREEN", "yes"));
    EXPECT_TRUE(IsFullscreen());
    EXPECT_TRUE(WindowOption("fullscreen", "no"));
    EXPECT_FALSE(IsFullscreen());
    EXPECT_EQ(WindowSurface()->w, 640);
    EXPECT_FALSE(WindowOption("scaled", "2"));
    // A scale from the command line stands against the script's.
    EXPECT_TRUE(SetWindowScale(4, true));
    EXPECT_TRUE(WindowOption("scale", "1"));
    EXPECT_EQ(WindowScale(), 4);
    EXPECT_EQ(WindowSurface()->w, 1280);
}

// ---- The gamepad ---------------------------------------------------------------------------

TEST(Gamepad, HatAndAxesGiveTheStickEightWays)
{
    struct Hat {
        Uint8 bits;
        int button;
    };
    const Hat hats[] = {
        {SDL_HAT_CENTERED, -1},         {SDL_HAT_UP, PadUp},
        {SDL_HAT_LEFTUP, PadUpLeft},    {SDL_HAT_LEFT, PadLeft},
        {SDL_HAT_LEFTDOWN, PadDownLeft}, {SDL_HAT_DOWN, PadDown},
        {SDL_HAT_RIGHTDOWN, PadDownRight}, {SDL_HAT_RIGHT, PadRight},
        {SDL_HAT_RIGHTUP, PadUpRight},
    };
    for (const Hat& h : hats)
        EXPECT_EQ(GamepadHatDirection(h.bits), h.button) << int(h.bits);

    struct Axes {
        int x, y, button;
    };
    const Axes axes[] = {
        {0, 0, -1},
        {8000, -8000, -1},           // within the dead zone
        {-8000, 0, -1},
        {8001, 0, PadRight},         // just past it
        {0, -32768, PadUp},
        {32767, 32767, PadDownRight},
        {-20000, 20000, PadDownLeft},
        {-32768, -32768, PadUpLeft},
        {30000, -10000, PadRight},   // mostly across: no diagonal
        {12000, -30000, PadUp},      // within 22.5 degrees of up
        {14000, -30000, PadUpRight}, // past 22.5 degrees
        {0, 9000, PadDown},
    };
    for (const Axes& a : axes)
        EXPECT_EQ(GamepadAxesDirection(a.x, a.y), a.button) << a.x << "," << a.y;
}

class GamepadEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSdl();
        GamepadResetButtons();
        GamepadAttach();
        SDL_Event drop;
        while (SDL_PollEvent(&drop)) {
        }
    }

    // What a gamepad event becomes: the handheld's button events, in order,
    // as "12+" (down) and "12-" (up); "" for none.
    static std::string Translate(SDL_Event event)
    {
        GamepadTranslateEvent(&event);
        std::string out;
        auto say = [&out](const SDL_Event& e) {
            if (e.type == SDL_NOEVENT)
                return;
            if (e.type != SDL_JOYBUTTONDOWN && e.type != SDL_JOYBUTTONUP) {
                out += "?" + std::to_string(e.type);
                return;
            }
            EXPECT_EQ(e.jbutton.which, HandheldEventDevice);
            out += (out.empty() ? "" : " ") + std::to_string(e.jbutton.button) +
                   (e.type == SDL_JOYBUTTONDOWN ? "+" : "-");
        };
        say(event);
        SDL_Event more;
        while (SDL_PeepEvents(&more, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0)
            say(more);
        return out;
    }

    static SDL_Event Button(int n, bool down, Uint8 which = 0)
    {
        SDL_Event e{};
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.which = which;
        e.jbutton.button = static_cast<Uint8>(n);
        return e;
    }

    static SDL_Event Hat(Uint8 value, Uint8 hat = 0)
    {
        SDL_Event e{};
        e.type = SDL_JOYHATMOTION;
        e.jhat.hat = hat;
        e.jhat.value = value;
        return e;
    }

    static SDL_Event Axis(int axis, int value)
    {
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.axis = static_cast<Uint8>(axis);
        e.jaxis.value = static_cast<Sint16>(value);
        return e;
    }
};

TEST_F(GamepadEvents, ButtonsFollowTheCommonLayoutAndTheirTable)
{
    // 0 south/A, 1 east/B, 2 west/X, 3 north/Y, 4 and 5 the shoulders, 6
    // back/SELECT, 7 START; the rest press nothing until mapped.
    const int defaults[] = {PadA, PadB, PadX, PadY, PadL, PadR, PadSelect, PadStart};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(Translate(Button(n, true)), std::to_string(defaults[n]) + "+");
        EXPECT_TRUE(GamepadHolds(defaults[n]));
        EXPECT_EQ(Translate(Button(n, false)), std::to_string(defaults[n]) + "-");
        EXPECT_FALSE(GamepadHolds(defaults[n]));
    }
    EXPECT_EQ(Translate(Button(8, true)), "");
    EXPECT_EQ(Translate(Button(31, true)), "");
    EXPECT_EQ(Translate(Button(200, true)), "");
    // The handheld's own button events (the keypad's, a script's) pass.
    EXPECT_EQ(Translate(Button(PadA, true, HandheldEventDevice)), "12+");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(GamepadOption("pad_button_0", "X"));
    EXPECT_TRUE(GamepadOption("PAD_BUTTON_9", "click"));
    EXPECT_TRUE(GamepadOption("pad_button_10", "START"));
    EXPECT_TRUE(GamepadOption("pad_button_1", "NOTHING"));
    EXPECT_TRUE(GamepadOption("pad_button_2", ""));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Translate(Button(0, true)), "14+");
    EXPECT_EQ(Translate(Button(9, true)), "18+");
    EXPECT_EQ(Translate(Button(10, false)), "8-");
    EXPECT_EQ(Translate(Button(1, true)), "");
    EXPECT_EQ(Translate(Button(2, true)), "");

    // Bad names and numbers are said and change nothing.
    for (const auto& bad : std::vector<std::pair<const char*, const char*>>{
             {"pad_button_3", "Z"}, {"pad_button_3", "R_A"}, {"pad_button_32", "A"},
             {"pad_button_", "A"}, {"pad_button_x", "A"}, {"pad_button_-1", "A"}}) {
        SCOPED_TRACE(std::string(bad.first) + " = " + bad.second);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(GamepadOption(bad.first, bad.second));
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(Translate(Button(3, true)), std::to_string(PadY) + "+");
    EXPECT_FALSE(GamepadOption("pad_buttons", "A"));
    EXPECT_FALSE(GamepadOption("scale", "2"));
}

TEST_F(GamepadEvents, TheStickLetsTheOldDirectionGoBeforeTheNewOne)
{
    EXPECT_EQ(Translate(Hat(SDL_HAT_UP)), "0+");
    EXPECT_TRUE(GamepadHolds(PadUp));
    EXPECT_EQ(Translate(Hat(SDL_HAT_RIGHTUP)), "0- 7+");
    EXPECT_FALSE(GamepadHolds(PadUp));
    EXPECT_TRUE(GamepadHolds(PadUpRight));
    EXPECT_EQ(Translate(Hat(SDL_HAT_RIGHTUP)), "");  // no move, no event
    EXPECT_EQ(Translate(Hat(SDL_HAT_CENTERED)), "7-");
    EXPECT_EQ(Translate(Hat(SDL_HAT_DOWN, 1)), "");   // a second hat is not the stick

    // The left stick, while the hat is centred: small moves are nothing.
    EXPECT_EQ(Translate(Axis(0, 3000)), "");
    EXPECT_EQ(Translate(Axis(0, 20000)), "6+");
    EXPECT_EQ(Translate(Axis(1, 20000)), "6- 5+");
    EXPECT_EQ(Translate(Axis(0, 100)), "5- 4+");
    EXPECT_EQ(Translate(Axis(2, -32768)), "");  // the other stick and triggers
    // The hat wins while it is pressed; the stick counts again after.
    EXPECT_EQ(Translate(Hat(SDL_HAT_LEFT)), "4- 2+");
    EXPECT_EQ(Translate(Hat(SDL_HAT_CENTERED)), "2- 4+");
    EXPECT_EQ(Translate(Axis(1, 0)), "4-");
    for (int b = 0; b < PadButtonCount; ++b)
        EXPECT_FALSE(GamepadHolds(b)) << b;
}

}  // namespace

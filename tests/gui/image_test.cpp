// Images: the colour-keyed copy and the copy turned by 180 degrees made at
// creation, the picture centred on the widget colour upright and turned,
// and what is freed with the widget.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "gui/gui_fixture.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

// Palette entries beyond the fixture's: the widget colour, the picture's
// colours and its key (never to be drawn).
enum : Uint8 { kGreen = 40, kBlue, kKey };
const SDL_Color kGreenColour = {100, 200, 50, 0};
const SDL_Color kBlueColour = {0, 0, 200, 0};
const SDL_Color kKeyColour = {255, 0, 255, 0};
const SDL_Color kRedColour = {255, 0, 0, 0};
const SDL_Color kWhiteColour = {255, 255, 255, 0};
const SDL_Color kGreyColour = {127, 127, 127, 0};
const SDL_Color kWindowColour = {96, 96, 96, 0};
constexpr Uint32 kKey0BGR = 0x00FF00FF;  // the key as the creator takes it

// A 4 x 3 picture: 'r' red, 'w' white, 'b' blue, 'k' the key.
const std::vector<std::string> kPicture = {"rkwb", "wrkk", "bwrw"};

SDL_Color ColourOf(char c)
{
    switch (c) {
    case 'r': return kRedColour;
    case 'w': return kWhiteColour;
    case 'b': return kBlueColour;
    default: return kKeyColour;
    }
}
// The picture as a 32-bit or an 8-bit (palette) surface.
SDL_Surface* MakePicture(int depth)
{
    const int w = static_cast<int>(kPicture[0].size()), h = static_cast<int>(kPicture.size());
    SDL_Surface* s = depth == 32 ? SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0)
                                 : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
    if (depth == 8) {
        // The key is not the first entry, so that a key mapped as an index
        // of 0 would be seen.
        SDL_Color colours[4] = {kRedColour, kWhiteColour, kBlueColour, kKeyColour};
        SDL_SetColors(s, colours, 0, 4);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const SDL_Color c = ColourOf(kPicture[y][x]);
            EG_Draw_PutPixel(s, x, y, SDL_MapRGB(s->format, c.r, c.g, c.b));
        }
    return s;
}

std::string RgbAt(SDL_Surface* s, int x, int y)
{
    Uint8 r, g, b;
    SDL_GetRGB(EG_Draw_GetPixel(s, x, y), s->format, &r, &g, &b);
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}
std::string Rgb(SDL_Color c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

class ImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        EG_Graphics_ClearFlipped();
        SDL_Color extra[] = {kGreenColour, kBlueColour, kKeyColour};
        SDL_SetColors(screen.surface(), extra, kGreen, 3);
        window = EG_Window_Create("images", screen.surface(), kWindowColour, EG_MakeRect(0, 0, 0, 0));
    }
    void TearDown() override
    {
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
        EG_Window_Destroy(window);
        EG_Graphics_ClearFlipped();
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_TRUE(screen.GuardsIntact());
    }
    GuardedScreen screen;
    EG_Window* window = nullptr;
};

TEST_F(ImageTest, TheCopiesAreKeyedOnTheWidgetColourAndOneIsTurned)
{
    for (int depth : {32, 8}) {
        SCOPED_TRACE(std::to_string(depth) + "-bit picture");
        SDL_Surface* picture = MakePicture(depth);
        EG_Widget* image = EG_Image_Create("i", kGreenColour, 7, picture, EG_MakeRect(0, 0, 10, 10), kKey0BGR);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->payload_type, EG_TYPE_IMAGE);
        EXPECT_EQ(image->can_get_focus, 0);
        EXPECT_EQ(EG_Image_GetValue(image), 7);
        // The caller's picture now has the key as its colour key.
        EXPECT_TRUE(picture->flags & SDL_SRCCOLORKEY);
        EXPECT_EQ(picture->format->colorkey, SDL_MapRGB(picture->format, 255, 0, 255));

        const EG_Image* payload = static_cast<const EG_Image*>(image->payload_ptr);
        for (SDL_Surface* copy : {payload->normal_ptr, payload->rotated_ptr}) {
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->format->BitsPerPixel, 32);
            EXPECT_EQ(copy->w, 4);
            EXPECT_EQ(copy->h, 3);
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                const char upright = kPicture[y][x], turned = kPicture[2 - y][3 - x];
                EXPECT_EQ(RgbAt(payload->normal_ptr, x, y), Rgb(upright == 'k' ? kGreenColour : ColourOf(upright)));
                EXPECT_EQ(RgbAt(payload->rotated_ptr, x, y), Rgb(turned == 'k' ? kGreenColour : ColourOf(turned)));
            }
        EG_Widget_Free(image);
        // The picture is still the caller's (the sanitizer build would see a
        // use after free or a double free).
        EXPECT_EQ(RgbAt(picture, 0, 0), Rgb(kRedColour));
        SDL_FreeSurface(picture);
    }
}

TEST_F(ImageTest, ThePictureIsCentredUprightAndTurned)
{
    // Area (100, 50, 11, 8), picture 4 x 3: upright at (103, 52); turned, the
    // turned copy at (320 + 3 - 100 - 11, 240 + 2 - 50 - 8) = (212, 184) of
    // the stored screen, inside where the area lands (209-219, 182-189).
    struct Case {
        bool flipped;
        int area_x0, area_y0;  // the area on the stored screen
        int x0, y0;            // the picture on the stored screen
        bool turned;
    };
    const Case cases[] = {{false, 100, 50, 103, 52, false}, {true, 209, 182, 212, 184, true}};
    // Neither the toolkit's grey nor the picture's blue (0, 0, 200) is a
    // colour of 3-3-2 bits: both must still reach the screen as themselves.
    struct Colour {
        const char* what;
        SDL_Color colour;
        Uint8 index;
    };
    const Colour colours[] = {{"green", kGreenColour, kGreen}, {"grey", kGreyColour, kGrey}};
    CountingHost host;
    for (const Colour& colour : colours) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(colour.what) + (c.flipped ? ", flipped" : ", upright"));
            if (c.flipped)
                EG_Graphics_SetFlipped();
            else
                EG_Graphics_ClearFlipped();
            screen.Clear();
            SDL_Surface* picture = MakePicture(32);
            EG_Widget* image =
                EG_Image_Create("i", colour.colour, 0, picture, EG_MakeRect(100, 50, 11, 8), kKey0BGR);
            EG_Window_AddWidget(window, image);
            EG_Window_Show(window);
            const int updates = DisplayUpdates();
            EXPECT_TRUE(EG_Widget_Repaint(image));
            EXPECT_EQ(DisplayUpdates(), updates + 1);  // the picture is put on the display

            std::vector<std::string> rows;
            for (int y = c.area_y0; y < c.area_y0 + 8; ++y) {
                std::string row;
                for (int x = c.area_x0; x < c.area_x0 + 11; ++x) {
                    const Uint8 v = screen.at(x, y);
                    row += v == colour.index ? 'g'
                           : v == kRed       ? 'r'
                           : v == kWhite     ? 'w'
                           : v == kBlue      ? 'b'
                           : v == kKey       ? 'k'
                                             : '?';
                }
                rows.push_back(row);
            }
            // 'g': the widget colour, around the picture and at its key pixels.
            std::vector<std::string> expected(8, std::string(11, 'g'));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    const char p = c.turned ? kPicture[2 - y][3 - x] : kPicture[y][x];
                    expected[c.y0 - c.area_y0 + y][c.x0 - c.area_x0 + x] = p == 'k' ? 'g' : p;
                }
            EXPECT_EQ(rows, expected);
            // Nothing drawn beyond the area.
            EXPECT_EQ(screen.at(c.area_x0 - 1, c.area_y0), kDialog);
            EXPECT_EQ(screen.at(c.area_x0 + 11, c.area_y0 + 7), kDialog);
            EXPECT_EQ(screen.at(c.area_x0, c.area_y0 - 1), kDialog);
            EXPECT_EQ(screen.at(c.area_x0 + 10, c.area_y0 + 8), kDialog);
            EG_Window_Hide(window);
            EG_Window_DestroyAllChildren(window);
            SDL_FreeSurface(picture);
        }
    }
}

TEST_F(ImageTest, APictureReachingPastTheScreenIsCutAtItsEdge)
{
    // Area (-3, 236, 6, 6): the 4 x 3 picture at (-2, 237), half off the
    // screen; the guard bytes around the screen see any write beyond it.
    SDL_Surface* picture = MakePicture(32);
    EG_Widget* image = EG_Image_Create("i", kGreenColour, 0, picture, EG_MakeRect(-3, 236, 6, 6), kKey0BGR);
    EG_Window_AddWidget(window, image);
    EG_Window_Show(window);
    // Columns 2 and 3 of the picture's first two lines: 'w' 'b', 'k' 'k'.
    EXPECT_EQ(screen.at(0, 237), kWhite);
    EXPECT_EQ(screen.at(1, 237), kBlue);
    EXPECT_EQ(screen.at(0, 238), kGreen);
    EXPECT_EQ(screen.at(1, 239), kWhite);
    EXPECT_TRUE(screen.GuardsIntact());
    EG_Window_Hide(window);
    EG_Window_DestroyAllChildren(window);
    SDL_FreeSurface(picture);
}

TEST_F(ImageTest, WithoutAPictureOnlyTheColourIsDrawn)
{
    CountingHost host;
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "upright");
        if (flipped)
            EG_Graphics_SetFlipped();
        else
            EG_Graphics_ClearFlipped();
        screen.Clear();
        EG_Widget* image = EG_Image_Create("i", kGreenColour, 3, nullptr, EG_MakeRect(100, 50, 11, 8), kKey0BGR);
        const EG_Image* payload = static_cast<const EG_Image*>(image->payload_ptr);
        EXPECT_EQ(payload->normal_ptr, nullptr);
        EXPECT_EQ(payload->rotated_ptr, nullptr);
        EG_Window_AddWidget(window, image);
        EG_Window_Show(window);
        const int updates = DisplayUpdates();
        EXPECT_TRUE(EG_Widget_Repaint(image));
        EXPECT_EQ(DisplayUpdates(), updates);
        EXPECT_EQ(screen.Count(kGreen), 11 * 8);
        const int x = flipped ? 319 - 100 : 100, y = flipped ? 239 - 50 : 50;
        EXPECT_EQ(screen.at(x, y), kGreen);
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
    }
}

TEST_F(ImageTest, TheValueIsKeptAndSettingItRepaints)
{
    CountingHost host;
    SDL_Surface* picture = MakePicture(32);
    EG_Widget* image = EG_Image_Create("i", kGreenColour, 1, picture, EG_MakeRect(10, 10, 8, 8), kKey0BGR);
    EG_Window_AddWidget(window, image);
    EG_Window_Show(window);
    const int updates = DisplayUpdates();
    EXPECT_TRUE(EG_Image_SetValue(image, -42));
    EXPECT_EQ(EG_Image_GetValue(image), -42);
    EXPECT_EQ(DisplayUpdates(), updates + 1);
    // It takes no focus and the window cannot disable it.
    EXPECT_FALSE(EG_Widget_SetFocus(image));
    EXPECT_FALSE(EG_Widget_Disable(image));
    EXPECT_EQ(image->enabled, 1);

    EG_Widget* label = EG_Label_Create("l", kGreyColour, 0, "", EG_MakeRect(0, 0, 1, 1));
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_Image_SetValue(label, 1));
                  EXPECT_EQ(EG_Image_GetValue(nullptr), 0);
                  // The image's destroy refuses a null widget and other kinds.
                  image->func_destroy_ptr(nullptr);
                  image->func_destroy_ptr(label);
              }),
              Lines({"EG_Widget payload is not of type EG_Image.", "EG_Widget is NULL.",
                     "Tried to Destroy EG_Image with widget_ptr=NULL", "EG_Widget payload is not of type EG_Image."}));
    EG_Widget_Free(label);  // still whole
    EG_Window_Hide(window);
    EG_Window_DestroyAllChildren(window);
    SDL_FreeSurface(picture);
}

TEST_F(ImageTest, CreationFailsWholeForABadName)
{
    SDL_Surface* picture = MakePicture(32);
    EG_Widget* image = reinterpret_cast<EG_Widget*>(1);
    EXPECT_EQ(Messages([&] {
                  image = EG_Image_Create(std::string(257, 'n').c_str(), kGreenColour, 0, picture,
                                          EG_MakeRect(0, 0, 4, 4), kKey0BGR);
              }),
              Lines({"name_ptr string too long or NULL.", "Unable to create EG_Image widget."}));
    EXPECT_EQ(image, nullptr);  // and the leak check sees nothing left
    SDL_FreeSurface(picture);
}

}  // namespace

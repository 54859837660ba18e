#include "demo.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "dialogs/fileselector.h"
#include "dialogs/listbox.h"
#include "gui/box.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/progressbar.h"
#include "gui/radiogroup.h"
#include "gui/slidebar.h"
#include "gui/tickbox.h"
#include "gui/togglebutton.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "host/host.h"

namespace {

struct DemoPage {
    EG_Window* window = nullptr;
    bool done = false;
    int clicks = 0;
    EG_Widget* tick = nullptr;
    EG_Widget* toggles[3] = {};
};

EG_Window* PageWindow(void* data) { return static_cast<DemoPage*>(data)->window; }
EG_BOOL PageDone(void* data) { return static_cast<DemoPage*>(data)->done ? EG_TRUE : EG_FALSE; }

void PageCommand(void* data, int command)
{
    DemoPage& page = *static_cast<DemoPage*>(data);
    switch (command) {
    case GUI_LEFT: EG_Window_SmartFocusLeft(page.window); break;
    case GUI_RIGHT: EG_Window_SmartFocusRight(page.window); break;
    case GUI_UP: EG_Window_SmartFocusUp(page.window); break;
    case GUI_DOWN: EG_Window_SmartFocusDown(page.window); break;
    case GUI_SELECT_PRESSED: EG_Window_SelectDown(page.window); break;
    case GUI_SELECT_RELEASED: EG_Window_SelectUp(page.window); break;
    case GUI_CLOSE: page.done = true; break;
    default: break;
    }
}

void CountClick(EG_Widget*, void* data) { ++static_cast<DemoPage*>(data)->clicks; }

// A 32 x 32 picture: red and blue quarters inside a white border, white
// being the colour that shows the widget's own.
SDL_Surface* DemoPicture()
{
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 32, 32, 0x00FF0000, 0x0000FF00,
                                                0x000000FF, 0);
    if (!picture)
        return nullptr;
    const Uint32 white = SDL_MapRGB(picture->format, 255, 255, 255);
    const Uint32 red = SDL_MapRGB(picture->format, 255, 0, 0);
    const Uint32 blue = SDL_MapRGB(picture->format, 0, 0, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool border = x < 4 || y < 4 || x >= 28 || y >= 28;
            EG_Draw_PutPixel(picture, x, y, border ? white : (x < 16) == (y < 16) ? red : blue);
        }
    return picture;
}

}  // namespace

void RunDemoPage()
{
    const SDL_Color grey = EG_MakeColor(191, 191, 191);
    DemoPage page;
    page.window = EG_Window_Create("demo_win", DisplaySurface, grey, EG_MakeRect(0, 0, 320, 240));
    if (!page.window)
        return;
    SDL_Surface* picture = DemoPicture();
    EG_Widget* button = EG_Button_Create("demo_button", grey, 0, "Press me", EG_MakeRect(20, 24, 80, 12));
    page.tick = EG_TickBox_Create("demo_tick", grey, "Tick me", EG_MakeRect(20, 44, 100, 10));
    EG_Widget* group = EG_RadioGroup_Create("demo_group");
    const char* const names[3] = {"demo_one", "demo_two", "demo_three"};
    const char* const captions[3] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        page.toggles[i] = EG_ToggleButton_Create(names[i], grey, captions[i],
                                                 EG_MakeRect(20 + 48 * i, 62, 44, 12));
        EG_RadioGroup_AddButton(group, page.toggles[i]);
        EG_Widget_SetOnClick(page.toggles[i], CountClick, &page);
    }
    EG_Widget* slide = EG_SlideBar_Create("demo_slide", grey, EG_SLIDEBAR_HORIZONTAL,
                                          EG_MakeRect(20, 84, 200, 12));
    EG_SlideBar_SetRange(slide, 400);
    EG_SlideBar_SetPosition(slide, 100);
    EG_Widget* progress = EG_ProgressBar_Create("demo_progress", grey, EG_MakeColor(96, 64, 191),
                                                EG_MakeRect(20, 104, 200, 10));
    EG_ProgressBar_SetFraction(progress, EG_PROGRESSBAR_ONE / 2);

    // Down from the button to the tick box to the toggles; left and right
    // along the toggles.
    EG_Widget_SetOnClick(button, CountClick, &page);
    EG_Widget_SetSmartFocusDown(button, page.tick);
    EG_Widget_SetSmartFocusUp(page.tick, button);
    EG_Widget_SetSmartFocusDown(page.tick, page.toggles[0]);
    for (int i = 0; i < 3; ++i) {
        EG_Widget_SetSmartFocusUp(page.toggles[i], page.tick);
        if (i > 0)
            EG_Widget_SetSmartFocusLeft(page.toggles[i], page.toggles[i - 1]);
        if (i < 2)
            EG_Widget_SetSmartFocusRight(page.toggles[i], page.toggles[i + 1]);
    }
    EG_Window_AddWidget(page.window, button);  // first: the focus starts here
    EG_Window_AddWidget(page.window,
                        EG_Label_Create("demo_title", grey, 0, "Ravlox widgets", EG_MakeRect(4, 6, 312, 9)));
    EG_Window_AddWidget(page.window, EG_Box_Create("demo_box", 2, grey, EG_MakeRect(230, 20, 80, 80)));
    EG_Window_AddWidget(page.window,
                        EG_Image_Create("demo_image", grey, 7, picture, EG_MakeRect(234, 24, 72, 72), 0xFFFFFF));
    EG_Window_AddWidget(page.window, page.tick);
    EG_Window_AddWidget(page.window, slide);
    EG_Window_AddWidget(page.window, progress);
    EG_Window_AddWidget(page.window, group);  // last: it adds its members after itself

    EG_ModalLoop_Run({PageWindow, PageCommand, PageDone, &page, nullptr});

    int selected = -1;
    for (int i = 0; i < 3; ++i)
        if (EG_ToggleButton_IsSelected(page.toggles[i]))
            selected = i;
    EG_Widget* focused = EG_Window_GetFocusedWidget(page.window);
    std::printf("demo page: %d clicks, tick box %s, selected '%s', focus on '%s'\n", page.clicks,
                EG_TickBox_IsTicked(page.tick) ? "ticked" : "not ticked",
                selected >= 0 ? captions[selected] : "", focused ? EG_Widget_GetName(focused) : "");
    EG_Window_Hide(page.window);
    EG_Window_DestroyAllChildren(page.window);
    EG_Window_Destroy(page.window);
    if (picture)
        SDL_FreeSurface(picture);
}

void RunDemoList(int items)
{
    EG_ListBox* list = EG_ListBox_New(DisplaySurface);
    if (!list)
        return;
    EG_ListBox_SetTitle(list, "Demo list");
    for (int i = 0; i < items; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "Item %04d", i);
        EG_ListBox_AddItem(list, text, i, 0);
    }
    const int chosen = EG_ListBox_Run(list);
    std::printf("demo list: chose %d\n", chosen);
    EG_ListBox_Hide(list);
    EG_ListBox_Free(list);
}

void RunDemoFiles(const char* folder)
{
    FileSelectorResult result;
    FileSelector_LoadDisc(DisplaySurface, folder, "ssd,dsd", result);
    std::printf("demo files: chose %s\n", result);
}

void RunDemoSave(const char* folder)
{
    FileSelectorResult result;
    FileSelector_SaveState(DisplaySurface, folder, "uef", result);
    std::printf("demo save: chose %s\n", result);
}

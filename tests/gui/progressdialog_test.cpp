// The progress dialog with its real worker thread: its window, title and
// bar on the screen, the fractions of a seven-part job and the busy block
// as the worker's passes paint them, one worker however often it is
// started, a clean free (the worker joined, the screen put back), and the
// worker leaving SDL's queue and the presenting of the screen to the main
// thread. Run under ThreadSanitizer too (make test-tsan).
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/services.h"
#include "core/services_plain.h"
#include "dialogs/progressdialog.h"
#include "gui/graphics.h"
#include "gui/gui_fixture.h"
#include "gui/label.h"
#include "gui/progressbar.h"
#include "gui/widget.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

// Real time allowed for the worker's passes: generous, for the sanitizers.
constexpr int kPassTimeout = 10000;

const SDL_Color kDialogColour = {127, 127, 127, 0};

// ---- Host services: a clock the test moves, presents counted by thread -------------------

std::atomic<uint32_t> Clock{0};
std::atomic<int> MainPresents{0};
std::atomic<int> OtherPresents{0};
std::thread::id MainThread;

uint32_t ClockNow() { return Clock.load(); }
void ClockWait(uint32_t ms) { Clock.fetch_add(ms); }
void CountPresent()
{
    (std::this_thread::get_id() == MainThread ? MainPresents : OtherPresents).fetch_add(1);
}

// The events waiting in SDL's queue, left there.
std::vector<SDL_Event> Queue()
{
    SDL_Event events[64];
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_ALLEVENTS);
    return std::vector<SDL_Event>(events, events + (n > 0 ? n : 0));
}

std::string Describe(const std::vector<SDL_Event>& events)
{
    std::string s;
    for (const SDL_Event& e : events) {
        s += std::to_string(e.type);
        if (e.type == SDL_USEREVENT)
            s += ":" + std::to_string(e.user.code);
        if (e.type == SDL_KEYDOWN)
            s += ":" + std::to_string(e.key.keysym.sym);
        s += " ";
    }
    return s;
}

class ProgressDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        MainThread = std::this_thread::get_id();
        Clock = 1000;
        MainPresents = 0;
        OtherPresents = 0;
        table_ = *PlainHostServices();
        table_.GetTicks = ClockNow;
        table_.WaitMilliseconds = ClockWait;
        table_.UpdateDisplay = CountPresent;
        InstallHostServices(&table_);
        EG_Graphics_ClearFlipped();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(RAVLOX_FONT_BMP));
        testing::internal::GetCapturedStdout();
        EG_FlushEvents();
        // Something for the window to cover and the free to put back.
        screen.Paint([](int x, int y) { return 9 + (x * 7 + y * 3) % 200; });
    }
    void TearDown() override
    {
        EG_FlushEvents();
        EG_Graphics_FreeFont();
        InstallHostServices(nullptr);
        ProgressDialog_FailThreadStarts(EG_FALSE);
        EXPECT_EQ(ProgressDialog_LiveWorkers(), 0);
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_EQ(OtherPresents.load(), 0) << "the worker presented the screen";
        EXPECT_TRUE(screen.GuardsIntact());
    }

    // Started, and the worker's first pass (which repaints: the bar's timer
    // starts at 0) made, so that nothing repaints until the clock moves.
    ProgressDialog* Started(const char* title = "Saving current emulator state", int fraction = 0)
    {
        ProgressDialog* dialog = ProgressDialog_Create(screen.surface(), title, fraction);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return nullptr;
        EXPECT_TRUE(ProgressDialog_Start(dialog));
        EXPECT_TRUE(ProgressDialog_WaitForPasses(dialog, 1, kPassTimeout));
        return dialog;
    }

    // Opens the bar's 100 ms repaint interval once and lets the worker make
    // a pass, which repaints it (and no later pass can until the next move).
    void RepaintByWorker(ProgressDialog* dialog)
    {
        Clock.fetch_add(100);
        ASSERT_TRUE(ProgressDialog_WaitForPasses(dialog, 1, kPassTimeout));
    }

    // The raised bar's width from the top row of the bar's inside (its
    // light top edge, then the dark right edge); 0 with no bar.
    int BarWidth() const
    {
        if (screen.at(68, 122) != kLight)
            return 0;
        int x = 68;
        while (x < 252 && screen.at(x, 122) == kLight)
            ++x;
        return screen.at(x, 122) == kDark ? x - 68 + 1 : -1;
    }
    // The busy block's left edge on the middle row: the first column inside
    // the frame that is not the bar's grey; -1 with none.
    int BlockLeft() const
    {
        for (int x = 67; x < 253; ++x)
            if (screen.at(x, 124) != kGrey)
                return x;
        return -1;
    }

    // The title's area as the toolkit draws a centred label with `text`.
    std::vector<Uint8> TitleAs(const char* text) const
    {
        GuardedScreen reference;
        const SDL_Rect area = EG_MakeRect(66, 110, 188, 9);
        EG_Draw_Box(reference.surface(), &area, &kDialogColour);
        EG_Draw_String(reference.surface(), &kDialogColour, EG_FALSE, &area, 0, text);
        return Area(reference, area);
    }
    std::vector<Uint8> Title() const { return Area(screen, EG_MakeRect(66, 110, 188, 9)); }
    static std::vector<Uint8> Area(const GuardedScreen& s, SDL_Rect r)
    {
        std::vector<Uint8> pixels;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                pixels.push_back(s.at(x, y));
        return pixels;
    }

    GuardedScreen screen;

private:
    HostServices table_;
};

// ---- Creating ---------------------------------------------------------------------------

TEST_F(ProgressDialogTest, CreatesAHiddenWindowWithItsTitleOrProgress)
{
    struct Case {
        const char* title;
        const char* shown;
    };
    const Case cases[] = {
        {nullptr, "Progress:"},
        {"", "Progress:"},
        {"Saving current emulator state", "Saving current emulator state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::vector<Uint8> before = screen.Pixels();
        ProgressDialog* dialog = ProgressDialog_Create(screen.surface(), c.title, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(EG_Window_GetName(dialog->window), "win_progressdialog");
        EXPECT_STREQ(EG_Widget_GetName(dialog->title), "progressdialog_title");
        EXPECT_STREQ(EG_Widget_GetName(dialog->bar), "progressdialog_bar");
        EXPECT_STREQ(EG_Label_GetText(dialog->title), c.shown);
        EXPECT_TRUE(EG_Window_IsHidden(dialog->window));
        EXPECT_EQ(screen.Pixels(), before) << "created hidden, it drew";
        EXPECT_EQ(ProgressDialog_LiveWorkers(), 0);

        ASSERT_TRUE(ProgressDialog_Start(dialog));
        ASSERT_TRUE(ProgressDialog_WaitForPasses(dialog, 1, kPassTimeout));
        EXPECT_EQ(Title(), TitleAs(c.shown));
        ProgressDialog_Free(dialog);
        EXPECT_EQ(screen.Pixels(), before);
    }
}

TEST_F(ProgressDialogTest, CreatedFractionIsTenThousandthsAndExactlyMinusOneIsBusy)
{
    struct Case {
        int fraction;
        int stored;
        bool busy;
    };
    const Case cases[] = {
        {0, 0, false},          {2500, 2500, false},     {EG_PROGRESSBAR_ONE, 10000, false},
        {12000, 10000, false},  {-2, 0, false},          {PROGRESSDIALOG_BUSY, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        ProgressDialog* dialog = ProgressDialog_Create(screen.surface(), nullptr, c.fraction);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ProgressDialog_GetFraction(dialog), c.stored);
        EXPECT_EQ(EG_ProgressBar_IsBusy(dialog->bar), c.busy ? EG_TRUE : EG_FALSE);
        ProgressDialog_Free(dialog);
    }
}

TEST_F(ProgressDialogTest, RefusesNullsWithoutHarm)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(ProgressDialog_Create(nullptr, "x", 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ProgressDialog:"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ProgressDialog_Start(nullptr));
    EXPECT_FALSE(ProgressDialog_SetFraction(nullptr, 1));
    EXPECT_FALSE(ProgressDialog_SetFractionOf(nullptr, 1, 2));
    EXPECT_EQ(ProgressDialog_GetFraction(nullptr), 0);
    EXPECT_FALSE(ProgressDialog_SetTitle(nullptr, "x"));
    EXPECT_FALSE(ProgressDialog_Update(nullptr));
    EXPECT_FALSE(ProgressDialog_WaitForPasses(nullptr, 1, 1));
    ProgressDialog_Free(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 0);
}

// ---- Starting and freeing -------------------------------------------------------------------

TEST_F(ProgressDialogTest, StartShowsTheWindowAndStartsOneWorker)
{
    const std::vector<Uint8> before = screen.Pixels();
    ProgressDialog* dialog = ProgressDialog_Create(screen.surface(), nullptr, 5000);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ProgressDialog_Start(dialog));
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 1);
    // Again at once, before the new worker has had the lock, and again once
    // it has made a pass.
    ASSERT_TRUE(ProgressDialog_Start(dialog));
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 1);
    ASSERT_TRUE(ProgressDialog_WaitForPasses(dialog, 1, kPassTimeout));
    ASSERT_TRUE(ProgressDialog_Start(dialog));
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 1);
    ASSERT_TRUE(ProgressDialog_WaitForPasses(dialog, 3, kPassTimeout));
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 1);
    EXPECT_FALSE(EG_Window_IsHidden(dialog->window));
    EXPECT_EQ(MainPresents.load(), 3);  // each start presents what it showed

    // The window (60, 105, 200, 30) raised in the dialogs' grey.
    EXPECT_EQ(screen.at(60, 105), kLight);
    EXPECT_EQ(screen.at(259, 105), kDark);
    EXPECT_EQ(screen.at(60, 134), kDark);
    EXPECT_EQ(screen.at(259, 134), kDark);
    EXPECT_EQ(screen.at(62, 107), kGrey);
    EXPECT_EQ(screen.at(59, 105), before[105 * 320 + 59]);  // nothing outside it
    EXPECT_EQ(screen.at(260, 134), before[134 * 320 + 260]);
    EXPECT_EQ(screen.at(60, 135), before[135 * 320 + 60]);
    // The title, and the bar (66, 120, 188, 9) sunken.
    EXPECT_EQ(Title(), TitleAs("Progress:"));
    EXPECT_EQ(screen.at(66, 120), kDark);
    EXPECT_EQ(screen.at(253, 128), kLight);
    // Each start made it busy from 0 and painted it there; the worker's
    // passes since have not repainted it (the clock stands still).
    EXPECT_TRUE(EG_ProgressBar_IsBusy(dialog->bar));
    EXPECT_EQ(BlockLeft(), 68);
    RepaintByWorker(dialog);
    EXPECT_EQ(BlockLeft(), 86);

    ProgressDialog_Free(dialog);
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 0) << "Free returned before the worker ended";
    EXPECT_EQ(screen.Pixels(), before);
    EXPECT_EQ(EG_Window_OpenCount(), 0);
}

TEST_F(ProgressDialogTest, FreeEndsTheWorkerAndPutsTheScreenBackEveryTime)
{
    // Freed at once, after a pass, and never started; many times over, so
    // that a free racing the worker's start or its wait shows up.
    const std::vector<Uint8> before = screen.Pixels();
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        ProgressDialog* dialog = ProgressDialog_Create(screen.surface(), "job", 0);
        ASSERT_NE(dialog, nullptr);
        if (i % 3 != 2) {
            ASSERT_TRUE(ProgressDialog_Start(dialog));
        }
        if (i % 3 == 1) {
            ASSERT_TRUE(ProgressDialog_WaitForPasses(dialog, 1, kPassTimeout));
            Clock.fetch_add(100);  // the next pass would paint
        }
        ProgressDialog_Free(dialog);
        EXPECT_EQ(ProgressDialog_LiveWorkers(), 0);
        ASSERT_EQ(screen.Pixels(), before);
    }
}

TEST_F(ProgressDialogTest, AWorkerThatCannotStartLeavesTheDialogShownAndStill)
{
    const std::vector<Uint8> before = screen.Pixels();
    ProgressDialog* dialog = ProgressDialog_Create(screen.surface(), nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    ProgressDialog_FailThreadStarts(EG_TRUE);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ProgressDialog_Start(dialog));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ProgressDialog: Unable to create thread (pthread_create).\n");
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 0);
    EXPECT_EQ(dialog->running, 0);
    EXPECT_FALSE(EG_Window_IsHidden(dialog->window));
    EXPECT_EQ(BlockLeft(), 68);  // shown, busy at 0
    EXPECT_FALSE(ProgressDialog_WaitForPasses(dialog, 1, 10));
    Clock.fetch_add(1000);
    EXPECT_TRUE(ProgressDialog_SetTitle(dialog, "Still here"));
    EXPECT_EQ(Title(), TitleAs("Still here"));
    EXPECT_EQ(BlockLeft(), 68);  // nothing ticks it

    // A later start may succeed.
    ProgressDialog_FailThreadStarts(EG_FALSE);
    EXPECT_TRUE(ProgressDialog_Start(dialog));
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 1);
    EXPECT_TRUE(ProgressDialog_WaitForPasses(dialog, 1, kPassTimeout));
    ProgressDialog_Free(dialog);
    EXPECT_EQ(screen.Pixels(), before);
}

// ---- What the worker shows ---------------------------------------------------------------

TEST_F(ProgressDialogTest, TheSevenPartsOfAJobAreShownByTheWorkersPasses)
{
    ProgressDialog* dialog = Started();
    ASSERT_NE(dialog, nullptr);
    // The inside is 184 wide: 184 x k / 7, truncated.
    const int widths[8] = {0, 26, 52, 78, 105, 131, 157, 184};
    for (int k = 0; k <= 7; ++k) {
        SCOPED_TRACE(k);
        const int old_width = BarWidth();
        EXPECT_TRUE(ProgressDialog_SetFractionOf(dialog, k, 7));
        EXPECT_FALSE(EG_ProgressBar_IsBusy(dialog->bar));
        EXPECT_EQ(ProgressDialog_GetFraction(dialog), k * EG_PROGRESSBAR_ONE / 7);
        // Not painted by the setter: the worker's next tick shows it.
        EXPECT_EQ(BarWidth(), old_width);
        RepaintByWorker(dialog);
        EXPECT_EQ(BarWidth(), widths[k]);
        if (widths[k] > 2) {
            EXPECT_EQ(screen.at(69, 124), kGrey);  // the bar's own grey inside
            EXPECT_EQ(screen.at(67 + widths[k], 124), kDark);
            EXPECT_EQ(screen.at(68 + widths[k], 124), kGrey);
        }
    }
    // Fixed point straight in, too.
    EXPECT_TRUE(ProgressDialog_SetFraction(dialog, 5000));
    RepaintByWorker(dialog);
    EXPECT_EQ(BarWidth(), 92);
    EXPECT_EQ(ProgressDialog_GetFraction(dialog), 5000);
    ProgressDialog_Free(dialog);
}

TEST_F(ProgressDialogTest, TheBusyBlockMovesATenthWithEachRepaintTheWorkerMakes)
{
    ProgressDialog* dialog = Started(nullptr, PROGRESSDIALOG_BUSY);
    ASSERT_NE(dialog, nullptr);
    std::vector<int> lefts = {BlockLeft()};
    for (int i = 0; i < 10; ++i) {
        RepaintByWorker(dialog);
        lefts.push_back(BlockLeft());
    }
    // 68 + 184 x tenths / 10: out to nine tenths and back.
    EXPECT_EQ(lefts, std::vector<int>({86, 104, 123, 141, 160, 178, 196, 215, 233, 215, 196}));
    // Passes without the interval passing move nothing.
    ASSERT_TRUE(ProgressDialog_WaitForPasses(dialog, 3, kPassTimeout));
    EXPECT_EQ(BlockLeft(), 196);
    // A fraction ends busy mode.
    EXPECT_TRUE(ProgressDialog_SetFraction(dialog, 2500));
    RepaintByWorker(dialog);
    EXPECT_FALSE(EG_ProgressBar_IsBusy(dialog->bar));
    EXPECT_EQ(BarWidth(), 46);
    ProgressDialog_Free(dialog);
}

TEST_F(ProgressDialogTest, SetTitleRepaintsTheTitleAndPresentsIt)
{
    ProgressDialog* dialog = Started();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Title(), TitleAs("Saving current emulator state"));
    const int presents = MainPresents.load();
    EXPECT_TRUE(ProgressDialog_SetTitle(dialog, "Writing the disc"));
    EXPECT_STREQ(EG_Label_GetText(dialog->title), "Writing the disc");
    EXPECT_EQ(Title(), TitleAs("Writing the disc"));
    EXPECT_EQ(MainPresents.load(), presents + 1);
    ProgressDialog_Free(dialog);
}

// ---- Threads --------------------------------------------------------------------------------

TEST_F(ProgressDialogTest, TheMainThreadPresentsWhatTheWorkerPainted)
{
    ProgressDialog* dialog = Started();
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        RepaintByWorker(dialog);
        const int presents = MainPresents.load();
        EXPECT_TRUE(ProgressDialog_SetFractionOf(dialog, i, 7));
        EXPECT_EQ(MainPresents.load(), presents + 1);
    }
    const int presents = MainPresents.load();
    RepaintByWorker(dialog);
    EXPECT_TRUE(ProgressDialog_Update(dialog));
    EXPECT_EQ(MainPresents.load(), presents + 1);
    ProgressDialog_Free(dialog);
    // The free's hide presented the screen put back.
    EXPECT_EQ(MainPresents.load(), presents + 2);
    // TearDown: never from the worker.
}

TEST_F(ProgressDialogTest, TheMainThreadsCallsMeetTheWorkersPaintsOnlyUnderTheLock)
{
    // The clock moves on every call, so the worker repaints on every pass
    // while the main thread sets, titles, presents, starts again and reads:
    // under ThreadSanitizer any of these made outside the lock is reported.
    const std::vector<Uint8> before = screen.Pixels();
    ProgressDialog* dialog = Started();
    ASSERT_NE(dialog, nullptr);
    const char* titles[] = {"Saving", "Saving the machine", nullptr};
    auto call = [&](int i) {
        Clock.fetch_add(100);
        switch (i % 5) {
        case 0: EXPECT_TRUE(ProgressDialog_SetFractionOf(dialog, i % 8, 7)); break;
        case 1: EXPECT_TRUE(ProgressDialog_SetTitle(dialog, titles[i % 3])); break;
        case 2: EXPECT_TRUE(ProgressDialog_Update(dialog)); break;
        case 3: EXPECT_TRUE(ProgressDialog_SetFraction(dialog, i * 83)); break;
        default:
            EXPECT_TRUE(i % 20 == 4 ? ProgressDialog_Start(dialog) : ProgressDialog_Update(dialog));
        }
        const int fraction = ProgressDialog_GetFraction(dialog);
        EXPECT_TRUE(fraction >= 0 && fraction <= EG_PROGRESSBAR_ONE) << fraction;
    };
    // As fast as it can for a while, so that calls fall in the middle of
    // the worker's passes, then between them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int i = 0;
    while (std::chrono::steady_clock::now() < end)
        call(i++);
    for (int j = 0; j < 60; ++j) {
        call(i++);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 1);
    // What is left is what was set last, once the worker has shown it.
    EXPECT_TRUE(ProgressDialog_SetFractionOf(dialog, 3, 7));
    RepaintByWorker(dialog);
    EXPECT_EQ(BarWidth(), 78);
    ProgressDialog_Free(dialog);
    EXPECT_EQ(screen.Pixels(), before);
}

TEST_F(ProgressDialogTest, TheWorkerLeavesSdlsQueueAloneSoAQuitIsNotLost)
{
    ProgressDialog* dialog = Started();
    ASSERT_NE(dialog, nullptr);
    SDL_Event key = Key(SDLK_a), user = UserCode(EG_EVENT_SELECT_DOWN), tick = UserCode(EG_EVENT_TICK);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (SDL_Event* e : {&key, &user, &quit, &tick})
        ASSERT_EQ(SDL_PushEvent(e), 0);
    const std::string pushed = Describe(Queue());
    ASSERT_EQ(pushed, Describe({key, user, quit, tick}));
    // Passes that paint and passes that do not.
    for (int i = 0; i < 4; ++i) {
        RepaintByWorker(dialog);
        ASSERT_TRUE(ProgressDialog_WaitForPasses(dialog, 2, kPassTimeout));
        EXPECT_EQ(Describe(Queue()), pushed) << "after pass group " << i;
    }
    EXPECT_FALSE(EG_Window_IsHidden(dialog->window)) << "the quit closed the dialog";
    ProgressDialog_Free(dialog);
    // Every event still there, in order, and nothing added: the quit is the
    // program's to see.
    EXPECT_EQ(Describe(Queue()), pushed);
    SDL_Event event;
    int quits = 0;
    while (SDL_PollEvent(&event) > 0)
        quits += event.type == SDL_QUIT;
    EXPECT_EQ(quits, 1);
}

}  // namespace

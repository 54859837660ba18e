// A desktop gamepad through the runner's --pad-* steps, which post the
// events SDL gives for joystick 0 in its driver's numbering: the hat and
// the button table drive the menu, the on-screen keyboard and a game's
// keys, the left stick is the handheld's stick, and the keypad still
// stands in beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// Row 3 of the test OS: "Keys: SHIFT CTRL xx", xx the matrix code of the
// first other key held, or "--".
std::string KeysRow(const TestOsTree& tree, const std::vector<std::string>& steps)
{
    RunResult r = tree.Run(steps);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> screen = Screens(r.out);
    return screen.size() >= 25 ? screen[3].substr(1, 19) : "(no screen)";
}

TEST(Gamepad, TheHatAndButtonsDriveTheMenu)
{
    // F1; the d-pad down six times to "Configure game options", south (A)
    // into it: its page has the focus on "Back to menu"; back (SELECT)
    // leaves the menu, and the machine runs on.
    TestOsTree tree;
    std::vector<std::string> steps = {"--run", "0.5", "--host-key", "F1"};
    for (int i = 0; i < 6; ++i)
        steps.insert(steps.end(), {"--pad-hat", "down"});
    steps.insert(steps.end(), {"--pad-button", "0", "--expect-gui",
                               "button \"game_options_1_back_button\" \"Back to menu\" [focus]",
                               "--pad-button", "6", "--run", "0.5", "--print-gui"});
    RunResult r = tree.Run(steps);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("window \"win_"), std::string::npos) << "a window is still open:\n" << r.out;
}

TEST(Gamepad, TheStickPressesTheMappedDirectionKeys)
{
    // UP is SHIFT and LEFT is CTRL; multi mode, so a diagonal holds both.
    TestOsTree tree;
    WriteText(tree.file("startup.cnf"), "SET stick = multi\nUP=BBC_SHIFT\nLEFT=BBC_CTRL\n");
    struct Case {
        std::vector<std::string> moves;
        const char* held;
    };
    const Case cases[] = {
        {{"--pad-hat", "upleft:down"}, "Keys: SHIFT CTRL --"},
        {{"--pad-hat", "up:down"}, "Keys: SHIFT      --"},
        {{"--pad-hat", "upleft:down", "--pad-hat", "left:down"}, "Keys:       CTRL --"},
        {{"--pad-hat", "upleft"}, "Keys:            --"},  // and back to the centre
        {{"--pad-axis", "0", "-32768"}, "Keys:       CTRL --"},
        {{"--pad-axis", "0", "-30000", "--pad-axis", "1", "-30000"}, "Keys: SHIFT CTRL --"},
        {{"--pad-axis", "1", "-5000"}, "Keys:            --"},  // the dead zone
        {{"--pad-axis", "1", "-30000", "--pad-axis", "1", "0"}, "Keys:            --"},
    };
    for (const Case& c : cases) {
        std::string said;
        for (const std::string& m : c.moves)
            said += m + " ";
        SCOPED_TRACE(said);
        std::vector<std::string> steps = {"--run", "0.3"};
        steps.insert(steps.end(), c.moves.begin(), c.moves.end());
        steps.insert(steps.end(), {"--run", "0.2", "--print-screen"});
        EXPECT_EQ(KeysRow(tree, steps), c.held);
    }
}

TEST(Gamepad, AButtonMappedInTheStartupScriptPressesTheGamesKey)
{
    // The gamepad's button 9 made the handheld's X, which the game maps to
    // Q: it holds the same key as the handheld's X does, and the default
    // table's west button (2, X) does too until it is mapped to nothing.
    TestOsTree tree;
    WriteText(tree.file("startup.cnf"), "SET pad_button_9 = X\nX=BBC_Q\n");
    const std::string idle = KeysRow(tree, {"--run", "0.5", "--print-screen"});
    const std::string by_x = KeysRow(tree, {"--run", "0.3", "--button", "X:down", "--run", "0.2",
                                            "--print-screen"});
    ASSERT_EQ(idle, "Keys:            --");
    ASSERT_NE(by_x, idle);
    EXPECT_EQ(KeysRow(tree, {"--run", "0.3", "--pad-button", "9:down", "--run", "0.2",
                             "--print-screen"}),
              by_x);
    EXPECT_EQ(KeysRow(tree, {"--run", "0.3", "--pad-button", "2:down", "--run", "0.2",
                             "--print-screen"}),
              by_x);
    EXPECT_EQ(KeysRow(tree, {"--run", "0.3", "--pad-button", "9:down", "--run", "0.2",
                             "--pad-button", "9:up", "--run", "0.2", "--print-screen"}),
              idle);
    WriteText(tree.file("startup.cnf"), "SET pad_button_9 = X\nSET pad_button_2 = NOTHING\nX=BBC_Q\n");
    EXPECT_EQ(KeysRow(tree, {"--run", "0.3", "--pad-button", "2:down", "--run", "0.2",
                             "--print-screen"}),
              idle);
}

TEST(Gamepad, StartShowsTheKeyboardAndTheHatAndSouthTypeOnIt)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "0.5", "--pad-button", "7", "--print-keyboard", "--pad-hat",
                            "up", "--pad-button", "0:down", "--run", "0.2", "--print-keyboard",
                            "--pad-button", "0:up", "--pad-button", "7", "--print-keyboard"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("keyboard shown selected=\"Space\" held=[] pressed=[]"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("keyboard shown selected=\"N\" held=[] pressed=[N]"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("keyboard hidden"), std::string::npos) << r.out;
}

TEST(Gamepad, TheKeypadStillStandsInBesideIt)
{
    // Once a gamepad is there (its first event), keypad 8 is still the
    // stick's up and keypad 0 still A.
    TestOsTree tree;
    WriteText(tree.file("startup.cnf"), "UP=BBC_SHIFT\nA=BBC_CTRL\n");
    EXPECT_EQ(KeysRow(tree, {"--run", "0.3", "--pad-button", "5", "--host-key", "KP8:down",
                             "--host-key", "KP0:down", "--run", "0.2", "--print-screen"}),
              "Keys: SHIFT CTRL --");
}

}  // namespace

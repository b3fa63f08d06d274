// The menu, the help screen, the game-over screen and the passes of the main loop that move
// between them.
#include "support.h"

namespace {

struct ButtonCase {
    int x, y;
    int next_screen; // the screen code after the press; unchanged when nothing holds it
};

const ButtonCase menu_cases[] = {
    {261, 300, SCREEN_GAME}, // Play, left edge + 1
    {464, 347, SCREEN_GAME}, // Play, bottom-right corner
    {261, 241, SCREEN_GAME}, // Play, top-left corner
    {260, 300, SCREEN_MENU}, // Play's left edge
    {465, 300, SCREEN_MENU}, // Play's right edge
    {300, 240, SCREEN_MENU}, // Play's top edge
    {300, 348, SCREEN_MENU}, // Play's bottom edge, in the gap
    {300, 355, SCREEN_MENU}, // gap between Play and Help
    {300, 360, SCREEN_MENU}, // Help's top edge
    {300, 361, SCREEN_HELP},
    {465, 400, SCREEN_HELP}, // Help reaches one pixel further right than
                             // Play
    {466, 400, SCREEN_MENU}, // Help's right edge
    {261, 462, SCREEN_HELP},
    {300, 463, SCREEN_MENU}, // Help's bottom edge
    {300, 480, SCREEN_MENU}, // gap between Help and Exit
    {300, 490, SCREEN_MENU}, // Exit's top edge
    {271, 491, SCREEN_QUIT},
    {479, 596, SCREEN_QUIT},
    {270, 550, SCREEN_MENU}, // Exit's left edge
    {480, 550, SCREEN_MENU}, // Exit's right edge
    {300, 597, SCREEN_MENU}, // Exit's bottom edge
    {300, 599, SCREEN_MENU},
    {100, 100, SCREEN_MENU},
};

const ButtonCase help_cases[] = {
    {21, 511, SCREEN_MENU},  {189, 579, SCREEN_MENU}, {100, 540, SCREEN_MENU},
    {20, 540, SCREEN_HELP},  {190, 540, SCREEN_HELP}, {100, 510, SCREEN_HELP},
    {100, 580, SCREEN_HELP}, {400, 300, SCREEN_HELP},
};

void expect_press_handled(const ButtonCase& c, int screen_before) {
    const bool acted = c.next_screen != screen_before;
    EXPECT_EQ(status_joc, c.next_screen) << "press at " << c.x << ", " << c.y;
    // A press that acts is used up; one that does not stays for the next pass.
    EXPECT_EQ(e.type, acted ? 0u : Uint32{SDL_MOUSEBUTTONDOWN})
        << "press at " << c.x << ", " << c.y;
}

void put_all_rings_on(int peg) {
    empty_pegs();
    for (int r = 1; r <= RING_COUNT; ++r) {
        drop_ring(r, peg);
    }
}

} // namespace

class ScreensTest : public GameTest {};

TEST_F(ScreensTest, ButtonsCountOnlyInsideTheirRegions) {
    const struct {
        int screen_code;
        void (*step)();
        const ButtonCase* begin;
        const ButtonCase* end;
    } screens[] = {
        {SCREEN_MENU, meniu, std::begin(menu_cases), std::end(menu_cases)},
        {SCREEN_HELP, ajutor, std::begin(help_cases), std::end(help_cases)},
    };
    for (const auto& on : screens) {
        for (const ButtonCase* c = on.begin; c != on.end; ++c) {
            status_joc = on.screen_code;
            e = left_press(c->x, c->y);
            on.step();
            expect_press_handled(*c, on.screen_code);
        }
    }
}

TEST_F(ScreensTest, MenuAndHelpDrawTheirPictureWhetherOrNotAnEventCame) {
    meniu();
    EXPECT_EQ(find_colour(MENU_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
    ajutor();
    EXPECT_EQ(find_colour(HELP_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
}

TEST_F(ScreensTest, ButtonsRespondWhenTheirPictureIsMissing) {
    SDL_FreeSurface(backgroud_menu);
    backgroud_menu = nullptr;
    fill_screen({1, 2, 3});
    e = left_press(300, 400);
    meniu();
    EXPECT_EQ(status_joc, SCREEN_HELP);
    EXPECT_EQ(pixel_at(0, 0), (Colour{1, 2, 3})); // the window keeps what it showed
}

TEST_F(ScreensTest, FirstPassDrawsTheMenuAndNothingActs) {
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_MENU);
    EXPECT_FALSE(end_game);
    EXPECT_EQ(find_colour(MENU_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
}

TEST_F(ScreensTest, PlayDrawsTheBoardInTheSamePassAndLiftsNoRing) {
    push_press(270, 300); // inside Play and inside peg 1's region
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_GAME);
    EXPECT_EQ(e.type, 0u);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_GT(find_colour(BOARD_COLOUR).count, 0);
    EXPECT_EQ(find_colour(RING_COLOURS[5]).box.y, 540 - 30 - 28 - 26 - 24 - 22);
}

TEST_F(ScreensTest, HelpDrawsTheHelpScreenInTheSamePass) {
    push_press(300, 400);
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_HELP);
    EXPECT_EQ(find_colour(HELP_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
}

TEST_F(ScreensTest, BackShowsTheMenuOnTheNextPass) {
    status_joc = SCREEN_HELP;
    push_press(100, 540);
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_MENU);
    EXPECT_EQ(find_colour(HELP_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
    run_pass();
    EXPECT_EQ(find_colour(MENU_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
}

TEST_F(ScreensTest, ExitEndsTheLoopInTheSamePass) {
    push_press(300, 550);
    main_loop(); // returns only because Exit set the quit flag
    EXPECT_TRUE(end_game);
    EXPECT_EQ(status_joc, SCREEN_QUIT);
    EXPECT_EQ(find_colour(MENU_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
}

TEST_F(ScreensTest, UnusedPressIsTestedAgainOnLaterPasses) {
    push_press(100, 100);
    run_pass();
    run_pass();
    EXPECT_EQ(e.type, Uint32{SDL_MOUSEBUTTONDOWN});
    push_press(300, 400);
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_HELP);
}

TEST_F(ScreensTest, OnlyTheLastPressOfADrainActs) {
    push_press(300, 550); // Exit, then a click on no button: that later press is what counts
    push_release(300, 550);
    push_press(100, 100);
    push_release(100, 100);
    run_pass();
    EXPECT_FALSE(end_game);
    EXPECT_EQ(status_joc, SCREEN_MENU);
}

TEST_F(ScreensTest, CloseRequestEndsTheLoopAfterThePassThatTookIt) {
    status_joc = SCREEN_GAME;
    push_quit();
    run_pass();
    EXPECT_TRUE(end_game);
    EXPECT_GT(find_colour(BOARD_COLOUR).count, 0); // the game step still ran
}

TEST_F(ScreensTest, WinShowsGameOverThenReturnsToTheMenuWithAFreshBoard) {
    status_joc = SCREEN_GAME;
    put_all_rings_on(3);
    // A changed lengths file must not be read again for the next game.
    write_lengths({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    reopen_lengths_file();

    const Uint64 before = SDL_GetTicks64();
    run_pass();
    const Uint64 waited = SDL_GetTicks64() - before;

    EXPECT_GE(waited, 2500u); // 500 ms on the won board, then 2000 ms of game over
    EXPECT_EQ(find_colour(GAME_OVER_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
    EXPECT_EQ(status_joc, SCREEN_MENU);
    EXPECT_TRUE(played_once);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(turn[2].nr_inel, 0);
    EXPECT_EQ(turn[3].nr_inel, 0);
    EXPECT_EQ(turn[1].y_turn, 540 - (30 + 28 + 26 + 24 + 22));
    EXPECT_EQ(turn[3].y_turn, 540);
    EXPECT_EQ(turn[2].x_turn, 400);
    EXPECT_EQ(inel[1].lungime, 180);
    EXPECT_EQ(inel[5].latime, 22);

    run_pass();
    EXPECT_EQ(find_colour(MENU_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
    push_press(300, 300);
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_GAME);
    EXPECT_EQ(find_colour(RING_COLOURS[1]).box.x, 150 - 90);
}

TEST_F(ScreensTest, WinOnThePegTwoCountsToo) {
    status_joc = SCREEN_GAME;
    put_all_rings_on(2);
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_MENU);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ScreensTest, CloseRequestQueuedDuringGameOverDrawsTheMenuOnceMore) {
    status_joc = SCREEN_GAME_OVER;
    run_pass();
    push_quit(); // waits in the queue, as one made during the game-over wait would
    fill_screen({1, 2, 3});
    main_loop();
    EXPECT_TRUE(end_game);
    EXPECT_EQ(find_colour(MENU_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
}

TEST_F(ScreensTest, EventsQueuedDuringGameOverLeaveOnlyTheLastToTheMenu) {
    status_joc = SCREEN_GAME_OVER;
    run_pass();
    push_press(300, 550); // Exit, overtaken by the press on Help
    push_press(300, 400);
    run_pass();
    EXPECT_FALSE(end_game);
    EXPECT_EQ(status_joc, SCREEN_HELP);
}

// Moves and whole games whose events arrive over several drains, scripted drain by drain.
#include "scripted_events.h"
#include "support.h"

namespace {

// The fewest moves that carry `rings` rings from one peg to another.
void solve(int rings, int from, int to, std::vector<std::pair<int, int>>& moves) {
    if (rings == 0) {
        return;
    }
    const int spare = 6 - from - to;
    solve(rings - 1, from, spare, moves);
    moves.emplace_back(from, to);
    solve(rings - 1, spare, to, moves);
}

void expect_board_is_sound() {
    int standing = 0;
    for (int peg = 1; peg <= PEG_COUNT; ++peg) {
        const std::vector<int> stack = stack_of(peg);
        standing += int(stack.size());
        for (size_t k = 1; k < stack.size(); ++k) {
            EXPECT_LT(inel[stack[k]].lungime, inel[stack[k - 1]].lungime) << "peg " << peg;
        }
    }
    EXPECT_EQ(standing, RING_COUNT);
}

} // namespace

class ScriptedTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        status_joc = SCREEN_GAME;
    }
    void TearDown() override { script_drains({}); }
};

TEST_F(ScriptedTest, LiftingPressNeverDropsTheRingToo) {
    // The wait's first drain takes nothing; had the lifting press been kept in e, it would put
    // the ring straight back on peg 1.
    script_drains({{}, {press_on_peg(3)}});
    e = press_on_peg(1);
    selectare_inel();
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(stack_of(3), (std::vector<int>{5}));
    EXPECT_TRUE(script_done());
    EXPECT_FALSE(end_game);
}

TEST_F(ScriptedTest, RefusedPressesThenAnAllowedDrop) {
    arrange({1, 2, 3, 4}, {5}, {});
    script_drains({
        {press_on_peg(2)}, // ring 4 is wider than ring 5
        {},                // the refused press stays in e and is refused again
        {left_press(510, FIXTURE_PEG_Y)},
        {[] {
            SDL_Event right = press_on_peg(3);
            right.button.button = SDL_BUTTON_RIGHT;
            return right;
        }()},
        {press_on_peg(3)},
    });
    e = press_on_peg(1);
    selectare_inel();
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stack_of(2), (std::vector<int>{5}));
    EXPECT_EQ(stack_of(3), (std::vector<int>{4}));
    EXPECT_TRUE(script_done());
    EXPECT_EQ(e.type, 0u);
}

TEST_F(ScriptedTest, CloseRequestWhileLiftedEndsTheLoopAfterThatPass) {
    script_drains({{press_on_peg(1)}, {}, {quit_event()}});
    main_loop();
    EXPECT_TRUE(end_game);
    EXPECT_TRUE(script_done());
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(turn[2].nr_inel + turn[3].nr_inel, 0);
    // The game step drew the board once more, without the ring that is in the air.
    EXPECT_EQ(find_colour(RING_COLOURS[5]).count, 0);
    EXPECT_GT(find_colour(RING_COLOURS[4]).count, 0);
}

TEST_F(ScriptedTest, WithZeroWidthsAndEveryPegHoldingARingTheWaitLastsUntilClosed) {
    start_new_run({150, 400, 620, 0, 30, 0, 28, 0, 26, 0, 24, 0, 22}, DEFAULT_LENGTHS);
    arrange({1, 2, 3}, {4}, {5});
    script_drains({{press_on_peg(1)}, {press_on_peg(2)}, {press_on_peg(3)}});
    e = press_on_peg(1);
    selectare_inel(); // returns only through the close request that follows the script
    EXPECT_TRUE(end_game);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(stack_of(2), (std::vector<int>{4}));
    EXPECT_EQ(stack_of(3), (std::vector<int>{5}));
}

// Taps: each finger's events as SDL queues them, the finger going down and coming up taken by
// drains of their own, as they are when a person's tap lasts longer than a pass.
namespace {

Touch tap_down_on(int peg, SDL_FingerID finger = FIRST_FINGER) {
    return finger_down(peg_x(peg), FIXTURE_PEG_Y, finger);
}

Touch tap_up_on(int peg, SDL_FingerID finger = FIRST_FINGER) {
    return finger_up(peg_x(peg), FIXTURE_PEG_Y, finger);
}

} // namespace

TEST_F(ScriptedTest, ATapWhileARingIsLiftedDropsItAsAPressWould) {
    script_drains({
        tap_up_on(1),                                               // the lifting finger comes up
        finger_moved(peg_x(2), FIXTURE_PEG_Y) + tap_up_on(2),       // a swipe onto peg 2, no press
        tap_down_on(3) + finger_moved(peg_x(3) + 3, FIXTURE_PEG_Y), // a tap that wobbles a little
    });
    e = tap_down_on(1)[1]; // the press SDL made of the finger that lifted the ring
    selectare_inel();
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(stack_of(2), (std::vector<int>{}));
    EXPECT_EQ(stack_of(3), (std::vector<int>{5}));
    EXPECT_TRUE(script_done());
    EXPECT_EQ(e.type, 0u);
    EXPECT_FALSE(end_game);
}

TEST_F(ScriptedTest, ASecondFingerNeitherLiftsNorDrops) {
    script_drains({
        tap_down_on(1),                      // lifts ring 5
        tap_down_on(2, 2) + tap_up_on(2, 2), // a second finger on peg 2: no drop
        tap_up_on(1) + tap_down_on(3, 2),    // the first finger up, the second down on peg 3
        tap_down_on(3),                      // the drop
        tap_up_on(3) + tap_down_on(2, 2),    // the second finger alone on a peg: no lift
    });
    run_pass();
    run_pass();
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(stack_of(2), (std::vector<int>{}));
    EXPECT_EQ(stack_of(3), (std::vector<int>{5}));
    EXPECT_TRUE(script_done());
    EXPECT_FALSE(end_game);
}

// A whole game, played by mouse and by taps: the same 31 moves, each kind of input's events as
// SDL queues them. A tap's finger going down and coming up are taken by drains of their own.
struct WholeGame {
    const char* input;
    std::vector<Drain> play; // on the menu's Play
    std::vector<Drain> (*move)(int from, int to);
    int passes_to_the_board;     // from the menu
    bool pass_for_the_finger_up; // after each move but the last
    std::vector<Drain> again;    // on Play once more, after the game over; none: not played
};

const WholeGame whole_games[] = {
    {"Mouse",
     {{left_press(300, 300)}},
     [](int from, int to) {
         return std::vector<Drain>{
             {press_on_peg(from)}, // taken by the pass's own drain
             {press_on_peg(to)},   // taken by the wait
         };
     },
     1,
     false,
     {{left_press(300, 300)}}},
    {"Taps",
     {finger_down(300, 300), finger_up(300, 300)},
     [](int from, int to) {
         return std::vector<Drain>{
             tap_down_on(from), // the pass's own drain: the lift
             tap_up_on(from),   // the wait's drains
             tap_down_on(to),   // the drop
             tap_up_on(to),     // the next pass's drain
         };
     },
     2,
     true,
     {}},
};

class WholeGameTest : public ScriptedTest, public testing::WithParamInterface<WholeGame> {};

TEST_P(WholeGameTest, WinsInThirtyOneMovesAndTheNextStartsAfresh) {
    const WholeGame& game = GetParam();
    status_joc = SCREEN_MENU;
    std::vector<std::pair<int, int>> moves;
    solve(RING_COUNT, 1, 3, moves);
    ASSERT_EQ(moves.size(), 31u);

    std::vector<Drain> drains = game.play;
    for (const auto& [from, to] : moves) {
        for (Drain& drain : game.move(from, to)) {
            drains.push_back(drain);
        }
    }
    drains.insert(drains.end(), game.again.begin(), game.again.end());
    script_drains(drains);

    for (int pass = 0; pass < game.passes_to_the_board; ++pass) {
        run_pass();
    }
    ASSERT_EQ(status_joc, SCREEN_GAME);
    for (size_t m = 0; m < moves.size(); ++m) {
        run_pass(); // the move
        expect_board_is_sound();
        if (m + 1 < moves.size()) {
            ASSERT_EQ(status_joc, SCREEN_GAME) << "after move " << m + 1;
            if (game.pass_for_the_finger_up) {
                run_pass();
                ASSERT_EQ(status_joc, SCREEN_GAME) << "after move " << m + 1;
            }
        }
    }
    // The winning pass showed the game over and reset the board.
    EXPECT_EQ(status_joc, SCREEN_MENU);
    EXPECT_TRUE(played_once);
    EXPECT_EQ(find_colour(GAME_OVER_COLOUR).count, WINDOW_WIDTH * WINDOW_HEIGHT);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));

    if (game.again.empty()) {
        EXPECT_EQ(drains_taken(), int(drains.size()) - 1); // the last finger up is still queued
        return;
    }
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_GAME);
    EXPECT_TRUE(script_done());
    EXPECT_EQ(find_colour(RING_COLOURS[1]).box.y, 540 - 30);
    EXPECT_FALSE(end_game);
}

INSTANTIATE_TEST_SUITE_P(ByInput, WholeGameTest, testing::ValuesIn(whole_games),
                         [](const testing::TestParamInfo<WholeGame>& info) {
                             return std::string(info.param.input);
                         });

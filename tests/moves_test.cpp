// Lifting a ring, the wait for its drop, and the drop, driven through SDL's real event queue.
// Everything queued before a move is taken by the wait's first drain, so only the last queued
// event is tested; moves that need several drains are in the scripted tests.
#include "support.h"

namespace {

constexpr int HEIGHTS[RING_COUNT + 1] = {0, 30, 28, 26, 24, 22};

// The lifting press is already in e, as the game step's drain leaves it; the rest is queued
// for the wait.
void move_with(int from_peg, const std::vector<SDL_Event>& queued) {
    for (SDL_Event event : queued) {
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    e = left_press(peg_x(from_peg), FIXTURE_PEG_Y);
    selectare_inel();
}

void expect_y_turns_match_stacks() {
    for (int peg = 1; peg <= PEG_COUNT; ++peg) {
        int top = 540;
        for (int ring : stack_of(peg)) {
            top -= HEIGHTS[ring];
        }
        EXPECT_EQ(turn[peg].y_turn, top) << "peg " << peg;
    }
}

} // namespace

class MovesTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        status_joc = SCREEN_GAME;
    }
};

TEST_F(MovesTest, PressOnAPegLiftsItsTopRingAndAPressOnAnEmptyPegDropsIt) {
    move_with(1, {left_press(peg_x(2), FIXTURE_PEG_Y)});
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(stack_of(2), (std::vector<int>{5}));
    EXPECT_EQ(turn[2].y_turn, 540 - 22);
    EXPECT_EQ(turn[1].y_turn, 540 - (30 + 28 + 26 + 24));
    expect_y_turns_match_stacks();
    EXPECT_EQ(e.type, 0u); // the drop used its press
    EXPECT_FALSE(end_game);
}

TEST_F(MovesTest, CloseRequestWhileLiftedEndsTheMoveWithoutADrop) {
    move_with(1, {quit_event()});
    EXPECT_TRUE(end_game);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(turn[2].nr_inel + turn[3].nr_inel, 0); // ring 5 stays in the air
    EXPECT_EQ(turn[1].y_turn, 540 - (30 + 28 + 26 + 24));
}

TEST_F(MovesTest, RingGoesBackOntoItsSourcePegAsItWas) {
    const int y_before = turn[1].y_turn;
    move_with(1, {left_press(peg_x(1), FIXTURE_PEG_Y + 100)});
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(turn[1].y_turn, y_before);
}

TEST_F(MovesTest, DropOntoAWiderRingIsAllowed) {
    arrange({1, 2, 3, 4}, {5}, {});
    move_with(2, {left_press(peg_x(1), FIXTURE_PEG_Y)});
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(turn[2].nr_inel, 0);
    expect_y_turns_match_stacks();
}

namespace {

struct StrayPressCase {
    const char* name;
    SDL_Event press;
};

// Ring 4 lifted from peg 1 while ring 5 stands on peg 2 and peg 3 is empty.
const StrayPressCase stray_presses[] = {
    {"onto the narrower ring 5", left_press(400, FIXTURE_PEG_Y)},
    {"in the strip between pegs 1 and 2", left_press(290, FIXTURE_PEG_Y)},
    {"in the strip between pegs 2 and 3", left_press(510, FIXTURE_PEG_Y)},
    {"on peg 3's left edge", left_press(520, FIXTURE_PEG_Y)},
    {"on peg 3's right edge", left_press(720, FIXTURE_PEG_Y)},
    {"on peg 3's top edge", left_press(620, 150)},
    {"on peg 3's bottom edge", left_press(620, 540)},
    {"above the regions", left_press(620, 100)},
    {"with the right button on peg 3",
     [] {
         SDL_Event event = left_press(620, FIXTURE_PEG_Y);
         event.button.button = SDL_BUTTON_RIGHT;
         return event;
     }()},
};

} // namespace

TEST_F(MovesTest, PressesThatBelongToNoAllowedPegLeaveTheRingLifted) {
    for (const StrayPressCase& c : stray_presses) {
        start_new_run();
        status_joc = SCREEN_GAME;
        arrange({1, 2, 3, 4}, {5}, {});
        // The close request in the same drain ends the wait after the stray press is tested.
        move_with(1, {quit_event(), c.press});
        EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3})) << c.name;
        EXPECT_EQ(stack_of(2), (std::vector<int>{5})) << c.name;
        EXPECT_EQ(stack_of(3), (std::vector<int>{})) << c.name;
        EXPECT_EQ(e.type, c.press.type) << c.name << ": a refused press is not used up";
    }
}

TEST_F(MovesTest, ValidDropBesideACloseRequestStillDrops) {
    move_with(1, {quit_event(), left_press(peg_x(3), FIXTURE_PEG_Y)});
    EXPECT_TRUE(end_game);
    EXPECT_EQ(stack_of(3), (std::vector<int>{5}));
}

TEST_F(MovesTest, PressOnAnEmptyPegIsUsedUpAndMovesNothing) {
    arrange({1, 2, 3, 4}, {5}, {});
    turnuri before[PEG_COUNT + 1];
    std::copy(std::begin(turn), std::end(turn), before);
    e = left_press(peg_x(3), FIXTURE_PEG_Y);
    selectare_inel(); // would wait forever if it started a move
    EXPECT_EQ(e.type, 0u);
    EXPECT_EQ(SDL_memcmp(before, turn, sizeof turn), 0);
}

TEST_F(MovesTest, PressOutsideEveryRegionIsKept) {
    e = left_press(290, FIXTURE_PEG_Y);
    selectare_inel();
    EXPECT_EQ(e.type, Uint32{SDL_MOUSEBUTTONDOWN});
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(MovesTest, DropOfTheFifthRingOnPegThreeWinsInTheSamePass) {
    arrange({5}, {}, {1, 2, 3, 4});
    EXPECT_FALSE(game_won());
    move_with(1, {left_press(peg_x(3), FIXTURE_PEG_Y)});
    EXPECT_TRUE(game_won());
}

TEST_F(MovesTest, WithZeroWidthsARingGoesOnlyOntoAnEmptyPeg) {
    start_new_run({150, 400, 620, 0, 30, 0, 28, 0, 26, 0, 24, 0, 22}, DEFAULT_LENGTHS);
    move_with(1, {left_press(peg_x(2), FIXTURE_PEG_Y)});
    EXPECT_EQ(stack_of(2), (std::vector<int>{5}));
    move_with(1, {quit_event(), left_press(peg_x(2), FIXTURE_PEG_Y)}); // equal width 0: refused
    EXPECT_EQ(stack_of(2), (std::vector<int>{5}));
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3}));
}

TEST_F(MovesTest, CloseRequestDuringTheWaitLiftsNoSecondRing) {
    arrange({1, 2, 3, 4}, {5}, {});
    // The refused press on peg 2 is left in e when the wait ends; it must not start a move.
    move_with(1, {quit_event(), left_press(peg_x(2), FIXTURE_PEG_Y)});
    EXPECT_TRUE(end_game);
    EXPECT_EQ(stack_of(2), (std::vector<int>{5}));
    EXPECT_EQ(turn[1].nr_inel + turn[2].nr_inel + turn[3].nr_inel, 4);
}

// The click test and the event drain.
#include "support.h"

namespace {

struct ClickCase {
    const char* name;
    SDL_Event event;
    bool counts;
};

// The position and button of the press stay in the copy, so a case built this way can fail the
// click test on its type alone.
SDL_Event with_type(SDL_Event event, Uint32 type) {
    event.type = type;
    return event;
}

SDL_Event with_button(SDL_Event event, Uint8 button) {
    event.button.button = button;
    return event;
}

// The rectangle under test: left 100, top 200, right 300, bottom 400, all edges exclusive.
const ClickCase click_cases[] = {
    {"inside", left_press(150, 250), true},
    {"just inside the top-left corner", left_press(101, 201), true},
    {"just inside the bottom-right corner", left_press(299, 399), true},
    {"on the left edge", left_press(100, 250), false},
    {"on the right edge", left_press(300, 250), false},
    {"on the top edge", left_press(150, 200), false},
    {"on the bottom edge", left_press(150, 400), false},
    {"left of the rectangle", left_press(-5, 250), false},
    {"below the rectangle", left_press(150, 401), false},
    {"right button", with_button(left_press(150, 250), SDL_BUTTON_RIGHT), false},
    {"middle button", with_button(left_press(150, 250), SDL_BUTTON_MIDDLE), false},
    {"release", with_type(left_press(150, 250), SDL_MOUSEBUTTONUP), false},
    {"motion", with_type(left_press(150, 250), SDL_MOUSEMOTION), false},
    {"close request", with_type(left_press(150, 250), SDL_QUIT), false},
    {"consumed press", with_type(left_press(150, 250), 0), false},
};

} // namespace

TEST(ClickTest, CountsOnlyLeftPressesStrictlyInsideTheRectangle) {
    for (const ClickCase& c : click_cases) {
        // MouseClickCoord takes just the rectangle; the event it judges is the global e.
        e = c.event;
        EXPECT_EQ(MouseClickCoord(100, 200, 300, 400), c.counts) << c.name;
    }
}

TEST(ClickTest, ChangesNothingInTheEventRecord) {
    e = left_press(150, 250);
    const SDL_Event before = e;
    ASSERT_TRUE(MouseClickCoord(100, 200, 300, 400));
    // SDL_Event is a union, so its raw bytes are compared and a change in any member would show.
    EXPECT_EQ(SDL_memcmp(&before, &e, sizeof e), 0);
}

TEST(ClickTest, ComparesCoordinatesSigned) {
    e = left_press(-10, -10);
    // -10 lies strictly between -20 and 0. Read as unsigned, the coordinates would be huge and
    // this press would be missed.
    EXPECT_TRUE(MouseClickCoord(-20, -20, 0, 0));
    EXPECT_FALSE(MouseClickCoord(0, 0, 100, 100));
}

class DrainTest : public GameTest {};

TEST_F(DrainTest, KeepsTheLastEventTaken) {
    push_press(10, 10);
    push_motion(20, 20);
    push_press(30, 40, SDL_BUTTON_LEFT);
    // One drain takes all three events, and each later one replaces the record, so the second
    // press is what remains.
    drain_events();
    EXPECT_EQ(e.type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(e.button.x, 30);
    EXPECT_EQ(e.button.y, 40);
    EXPECT_FALSE(end_game);
}

TEST_F(DrainTest, LeavesTheRecordAsItWasWhenTheQueueIsEmpty) {
    push_press(30, 40);
    drain_events();
    drain_events(); // nothing queued: SDL must not overwrite the press with its own sentinel
    EXPECT_EQ(e.type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(e.button.x, 30);
    EXPECT_EQ(e.button.y, 40);
}

TEST_F(DrainTest, CloseRequestSetsTheQuitFlagEvenWhenOtherEventsFollow) {
    push_quit();
    push_press(30, 40);
    drain_events();
    // The press has overwritten the close request in e, so the flag is the one trace left of it
    // and has to be set while the queue is being emptied.
    EXPECT_TRUE(end_game);
    EXPECT_EQ(e.type, SDL_MOUSEBUTTONDOWN);
}

TEST_F(DrainTest, PressFollowedOnlyByItsReleaseAndMotionStaysWithItsOwnPosition) {
    push_press(300, 300);
    push_motion(310, 320);
    push_release(312, 322);
    push_motion(330, 340);
    // A quick click can arrive whole within one drain. If the release or a motion replaced the
    // press, the click would be lost before anything could test it.
    drain_events();
    EXPECT_EQ(e.type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(e.button.x, 300);
    EXPECT_EQ(e.button.y, 300);
    EXPECT_TRUE(MouseClickCoord(260, 240, 465, 348));
}

TEST_F(DrainTest, PressFromAnEarlierDrainGivesWayToItsRelease) {
    push_press(100, 100); // on no button: stays unused in e
    drain_events();
    // The press is kept over its release just within a single drain. Here they come in separate
    // drains, so the old press is replaced and cannot act on a later screen.
    push_release(100, 100);
    drain_events();
    EXPECT_EQ(e.type, SDL_MOUSEBUTTONUP);
}

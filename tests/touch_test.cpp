// A finger on a touch screen: SDL's own events for it go through SDL's real queue, the drain
// and the passes of the main loop, and a tap acts exactly as a left press and release would.
#include "support.h"

namespace {

struct TapCase {
    const char* name;
    int screen_before;
    std::vector<Touch> drains; // what each pass's drain finds queued
    int screen_after;
};

// The menu's Play button spans 260 < x < 465, 240 < y < 348; Help 260 < x < 466,
// 360 < y < 463; help's Back 20 < x < 190, 510 < y < 580.
const TapCase tap_cases[] = {
    {"a tap on Play, down and up in passes of their own",
     SCREEN_MENU,
     {finger_down(300, 300), finger_up(300, 300)},
     SCREEN_GAME},
    {"a tap just inside Play's top-left corner",
     SCREEN_MENU,
     {finger_down(261, 241), finger_up(261, 241)},
     SCREEN_GAME},
    {"a tap on Play's left edge",
     SCREEN_MENU,
     {finger_down(260, 300), finger_up(260, 300)},
     SCREEN_MENU},
    {"a tap on Help", SCREEN_MENU, {finger_down(300, 400), finger_up(300, 400)}, SCREEN_HELP},
    {"a tap on Back", SCREEN_HELP, {finger_down(100, 540), finger_up(100, 540)}, SCREEN_MENU},
    {"a tap on help's picture away from Back",
     SCREEN_HELP,
     {finger_down(400, 300), finger_up(400, 300)},
     SCREEN_HELP},
    {"a finger that moves before the drain takes its press",
     SCREEN_MENU,
     {finger_down(300, 300) + finger_moved(304, 303), finger_up(304, 303)},
     SCREEN_GAME},
    {"a second finger going down after the first one's press",
     SCREEN_MENU,
     {finger_down(300, 300) + finger_down(600, 100, 2), finger_up(300, 300)},
     SCREEN_GAME},
    {"a second finger alone, on Play",
     SCREEN_MENU,
     {finger_down(300, 300, 2), finger_up(300, 300, 2)},
     SCREEN_MENU},
    // As with a mouse click whose press and release one drain takes, the press counts.
    {"a tap so quick that one drain takes it whole",
     SCREEN_MENU,
     {finger_down(300, 300) + finger_up(300, 300)},
     SCREEN_GAME},
    {"a quick tap on help's picture away from Back",
     SCREEN_HELP,
     {finger_down(400, 300) + finger_up(400, 300)},
     SCREEN_HELP},
    // The mouse's own motion after a press leaves the press in place too.
    {"a mouse press on Play, then a mouse motion, in one drain",
     SCREEN_MENU,
     {{left_press(300, 300), mouse_motion(310, 310)}},
     SCREEN_GAME},
};

bool is_finger_event(Uint32 type) {
    return type == SDL_FINGERDOWN || type == SDL_FINGERUP || type == SDL_FINGERMOTION;
}

} // namespace

class TouchTest : public GameTest {};

TEST_F(TouchTest, ATapActsAsALeftPressAndRelease) {
    for (const TapCase& c : tap_cases) {
        SCOPED_TRACE(c.name);
        start_new_run();
        status_joc = c.screen_before;
        for (const Touch& drain : c.drains) {
            push_all(drain);
            run_pass();
            EXPECT_FALSE(is_finger_event(e.type)) << "a finger event stands in e";
        }
        EXPECT_EQ(status_joc, c.screen_after);
        EXPECT_FALSE(end_game);
        // Play's press lies in peg 1's region too, and must not also lift a ring.
        EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

TEST_F(TouchTest, TheFingerGoingDownIsThePressAndTheBoardIsDrawnInThatPass) {
    push_all(finger_down(270, 300));
    run_pass();
    EXPECT_EQ(status_joc, SCREEN_GAME);
    EXPECT_EQ(e.type, 0u); // the press, used up
    EXPECT_GT(find_colour(BOARD_COLOUR).count, 0);
    push_all(finger_up(270, 300));
    run_pass();
    EXPECT_EQ(e.type, Uint32{SDL_MOUSEBUTTONUP}); // the release stays; no finger event
    EXPECT_EQ(e.button.which, SDL_TOUCH_MOUSEID);
}

TEST_F(TouchTest, ATapOnExitEndsTheMainLoop) {
    // The close request first, so that the loop ends after one pass whatever the tap does.
    push_quit();
    push_all(finger_down(300, 550));
    main_loop();
    EXPECT_EQ(status_joc, SCREEN_QUIT);
}

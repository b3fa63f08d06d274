// Loading the pictures, the copy operation and the board frame, checked on the window's pixels.
#include "support.h"

#include <algorithm>
#include <climits>

namespace {

// Finds the ring on the window by its own colour, so the box covers what is visible of it and not
// where it was meant to go.
SDL_Rect box_of_ring(int ring) {
    return find_colour(RING_COLOURS[ring]).box;
}

void expect_box(const SDL_Rect& box, int x, int y, int w, int h, const std::string& what) {
    EXPECT_EQ(box.x, x) << what;
    EXPECT_EQ(box.y, y) << what;
    EXPECT_EQ(box.w, w) << what;
    EXPECT_EQ(box.h, h) << what;
}

} // namespace

class DrawingTest : public GameTest {};

TEST_F(DrawingTest, StartingBoardStacksFiveRingsUpFromTheBaseLineOnPegOne) {
    afisare_joc(0, 0);
    // Widths 180, 150, 120, 90, 60 and heights 30, 28, 26, 24, 22 on the peg at x 150.
    expect_box(box_of_ring(1), 60, 510, 180, 30, "ring 1");
    // A ring is centred on its peg by half its width and raised by the heights up to and including
    // its own: 150 - 150 / 2 = 75 and 540 - 30 - 28 = 482.
    expect_box(box_of_ring(2), 75, 482, 150, 28, "ring 2");
    expect_box(box_of_ring(3), 90, 456, 120, 26, "ring 3");
    expect_box(box_of_ring(4), 105, 432, 90, 24, "ring 4");
    expect_box(box_of_ring(5), 120, 410, 60, 22, "ring 5");
    for (int r = 1; r <= RING_COUNT; ++r) {
        // A count equal to the area of the box means that the ring is solid and no other ring
        // covers part of it.
        EXPECT_EQ(find_colour(RING_COLOURS[r]).count, box_of_ring(r).w * box_of_ring(r).h) << r;
    }
    EXPECT_EQ(pixel_at(400, 539), BOARD_COLOUR);
    EXPECT_EQ(pixel_at(620, 539), BOARD_COLOUR);
}

TEST_F(DrawingTest, WorkedExampleWithTheLiftedRingOverItsSourcePeg) {
    start_new_run({150, 400, 620, 200, 30, 151, 25, 20, 10, 20, 10, 20, 10});
    // Rings 3 to 5 are left off the pegs, so the frame shows just the two that the example works
    // out.
    arrange({1, 2}, {}, {});
    afisare_joc(0, 0);
    expect_box(box_of_ring(1), 50, 510, 200, 30, "ring 1");
    expect_box(box_of_ring(2), 75, 485, 151, 25, "ring 2, 151 / 2 = 75");

    lift_ring(1);
    // The arguments name the source peg and the lifted ring. Ring 2 keeps its x of 75 and moves up
    // to the fixed height of 100.
    afisare_joc(1, 2);
    expect_box(box_of_ring(2), 75, 100, 151, 25, "lifted ring 2");
    expect_box(box_of_ring(1), 50, 510, 200, 30, "ring 1");
}

TEST_F(DrawingTest, NoRingHoversWhenNoneIsLifted) {
    // Source peg 0 means that no ring is lifted, so the 4 must be ignored. A second ring 4 in the
    // air would stretch the box up to y = 100.
    afisare_joc(0, 4);
    expect_box(box_of_ring(4), 105, 432, 90, 24, "ring 4 only in its stack");
}

TEST_F(DrawingTest, LiftedRingHoversOverItsSourcePegWhateverIsBelow) {
    // Ring 5 is taken out of the stacks so that its colour can come from the hovering copy alone.
    arrange({1, 2, 3, 4}, {}, {});
    afisare_joc(2, 5); // as if ring 5 had come from peg 2
    expect_box(box_of_ring(5), 400 - 30, 100, 60, 22, "ring 5 over peg 2");
}

TEST_F(DrawingTest, HalvingANegativeWidthTruncatesTowardZero) {
    // The first list gives the lengths, the second the sizes of the pictures, which are separate
    // because no picture can be -151 pixels wide. Rounding down would give -76 and put the ring at
    // 476 instead of 475.
    start_new_run({150, 400, 620, 180, 30, 150, 28, 120, 26, 90, 24, -151, 22},
                  {150, 400, 620, 180, 30, 150, 28, 120, 26, 90, 24, 20, 22});
    arrange({1, 2, 3, 4}, {5}, {});
    afisare_joc(0, 0);
    // -151 / 2 is -75, so the picture lands 75 pixels right of the peg's line.
    expect_box(box_of_ring(5), 400 + 75, 540 - 22, 20, 22, "ring 5");
}

TEST_F(DrawingTest, RingWithoutAPictureStillRaisesItsStack) {
    SDL_FreeSurface(inel[2].imag);
    // The slot is cleared after the free, since drawing would otherwise use released memory.
    inel[2].imag = nullptr;
    afisare_joc(0, 0);
    EXPECT_EQ(find_colour(RING_COLOURS[2]).count, 0);
    // The missing ring still counts with its height: 540 - 30 - 28 - 26 = 456.
    expect_box(box_of_ring(3), 90, 456, 120, 26, "ring 3 keeps its place");
}

TEST_F(DrawingTest, RingPartlyOutsideTheWindowIsCutAtTheEdge) {
    start_new_run({10, 400, 790, 180, 30, 150, 28, 120, 26, 90, 24, 60, 22});
    // Ring 1 starts at 10 - 90 = -80 and keeps 100 of its 180 pixels; ring 2 starts at 790 - 75 =
    // 715 and keeps 85 of its 150.
    arrange({1}, {}, {2});
    afisare_joc(0, 0);
    expect_box(box_of_ring(1), 0, 510, 100, 30, "ring 1 from x = -80");
    expect_box(box_of_ring(2), 715, 512, 85, 28, "ring 2 up to x = 865");
}

TEST_F(DrawingTest, ExtremeSizesNeitherOverflowNorMisplaceTheRingsThatFit) {
    // Heights INT_MAX and INT_MIN cancel out but for one pixel: ring 1 lands far above the
    // window, and rings 2 and 3 stand one pixel lower than they would on the bare base line.
    start_new_run({400, INT_MAX, INT_MIN, 100, INT_MAX, 80, INT_MIN, 60, 20, 40, 20, 20, 20},
                  {400, 400, 400, 100, 30, 80, 30, 60, 20, 40, 20, 20, 20});
    arrange({1, 2, 3}, {4}, {5});
    afisare_joc(0, 0);
    EXPECT_EQ(find_colour(RING_COLOURS[1]).count, 0); // its top at 540 - INT_MAX
    // 540 - INT_MAX - INT_MIN is 541. The intermediate sums do not fit an int, so the heights must
    // be added up in a wider type.
    expect_box(box_of_ring(2), 360, 541, 80, 30, "ring 2, its top at 540 - INT_MAX - INT_MIN");
    expect_box(box_of_ring(3), 370, 521, 60, 20, "ring 3");
    EXPECT_EQ(find_colour(RING_COLOURS[4]).count, 0); // peg 2 at x = INT_MAX
    EXPECT_EQ(find_colour(RING_COLOURS[5]).count, 0); // peg 3 at x = INT_MIN
    // Lifts ring 4 over peg 2, whose x is INT_MAX, to cover the hovering position as well.
    afisare_joc(2, 4);
    EXPECT_EQ(find_colour(RING_COLOURS[4]).count, 0);
}

TEST_F(DrawingTest, CopyWhollyOutsideTheWindowDrawsNothingEvenAtTheIntLimits) {
    // A colour that no picture uses, so a single pixel drawn by mistake lowers the count.
    fill_screen({1, 2, 3});
    const SDL_Point outside[] = {
        {INT_MIN, 0},       {INT_MAX, 0},       {0, INT_MIN},       {0, INT_MAX},
        {-800, 0},          {800, 0},           {0, -600},          {0, 600},
        {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MAX - 1, INT_MIN + 1},
    };
    for (const SDL_Point& at : outside) {
        apply_surface(at.x, at.y, background_joc, screen, nullptr);
    }
    EXPECT_EQ(find_colour({1, 2, 3}).count, WINDOW_WIDTH * WINDOW_HEIGHT);
    // At x = -799 just the last column of the 800 wide picture falls on the window, and at y = 599
    // just its first row.
    apply_surface(-799, 599, background_joc, screen, nullptr); // one pixel inside
    EXPECT_EQ(find_colour(BOARD_COLOUR).count, 1);
    EXPECT_EQ(pixel_at(0, 599), BOARD_COLOUR);
}

TEST_F(DrawingTest, CopyOfAnEmptyPictureDrawsNothing) {
    fill_screen({1, 2, 3});
    apply_surface(0, 0, nullptr, screen, nullptr);
    EXPECT_EQ(find_colour({1, 2, 3}).count, WINDOW_WIDTH * WINDOW_HEIGHT);
}

TEST_F(DrawingTest, MissingBoardPictureLeavesThePreviousPixelsUnderTheRings) {
    SDL_FreeSurface(background_joc);
    background_joc = nullptr;
    fill_screen({1, 2, 3});
    afisare_joc(0, 0);
    // A point clear of the rings, where nothing but the board picture would have painted.
    EXPECT_EQ(pixel_at(400, 300), (Colour{1, 2, 3}));
    EXPECT_GT(find_colour(RING_COLOURS[1]).count, 0);
}

TEST_F(DrawingTest, FrameDoesNotDependOnTheStackTops) {
    // Both tops are set to false values. The rings must still land correctly, because the frame
    // adds up the heights itself.
    turn[1].y_turn = 7;
    turn[2].y_turn = INT_MIN;
    afisare_joc(0, 0);
    expect_box(box_of_ring(1), 60, 510, 180, 30, "ring 1");
}

class PicturesTest : public GameTest {};

TEST_F(PicturesTest, EveryPictureIsLoadedInTheWindowSurfaceFormat) {
    SDL_Surface* const slots[] = {backgroud_menu, help,         background_joc,
                                  game_over,      inel[1].imag, inel[2].imag,
                                  inel[3].imag,   inel[4].imag, inel[5].imag};
    for (SDL_Surface* picture : slots) {
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->format->format, screen->format->format);
    }
    // Rings count from 1, so entry 0 has no picture.
    EXPECT_EQ(inel[0].imag, nullptr);
    EXPECT_EQ(background_joc->w, WINDOW_WIDTH);
    EXPECT_EQ(inel[1].imag->w, 180);
}

TEST_F(PicturesTest, MissingPictureLeavesItsSlotEmptyLoadsTheRestAndNamesTheFile) {
    reset_game_state();
    write_pictures(DEFAULT_LENGTHS);
    remove_file("inel_3.png");
    // Two kinds of failure in one load, an absent file and one with the wrong content; neither may
    // stop the pictures after it.
    write_text_file("help.png", "not a picture");
    testing::internal::CaptureStderr();
    incarca_imagini();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(inel[3].imag, nullptr);
    EXPECT_EQ(help, nullptr);
    for (SDL_Surface* picture : {backgroud_menu, background_joc, game_over, inel[1].imag,
                                 inel[2].imag, inel[4].imag, inel[5].imag}) {
        EXPECT_NE(picture, nullptr);
    }
    EXPECT_NE(message.find("inel_3.png"), std::string::npos) << message;
    EXPECT_NE(message.find("help.png"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2) << message;
}

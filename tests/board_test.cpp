// The lengths file, the set-up, the peg emptying, the win test and the placement rule.
#include "support.h"

#include <algorithm>
#include <climits>

namespace {

// The thirteen stored values, in file order.
std::vector<int> stored_lengths() {
    // Peg positions come first, then the width and height of each ring in turn, so a vector from
    // here compares directly with the numbers in a lengths file.
    std::vector<int> values;
    for (int p = 1; p <= PEG_COUNT; ++p) {
        values.push_back(turn[p].x_turn);
    }
    for (int r = 1; r <= RING_COUNT; ++r) {
        values.push_back(inel[r].lungime);
        values.push_back(inel[r].latime);
    }
    return values;
}

void set_up_from(const std::string& text) {
    // The order counts: the text must be on disk before the file is reopened, and the file must be
    // open before initializare_joc takes its numbers from it.
    reset_game_state();
    write_text_file("lungimi.in", text);
    reopen_lengths_file();
    initializare_joc();
}

struct LengthsCase {
    const char* name;
    std::string text;
    std::vector<int> values;
};

const std::vector<int> D = DEFAULT_LENGTHS;

// After the first number that cannot be read, the remaining values are expected to be 0. In "150
// 400.5 620 180 30" the second read takes 400, the third meets ".5" and fails, so eleven zeros
// follow although more digits are in the text.
const LengthsCase lengths_cases[] = {
    {"one per line", "150\n400\n620\n180\n30\n150\n28\n120\n26\n90\n24\n60\n22\n", D},
    {"one line", "150 400 620 180 30 150 28 120 26 90 24 60 22", D},
    {"tabs, blank lines and CRLF",
     "\t150\t400 620\r\n\r\n180 30\n150 28  120 26\r\n90 24 60 22\r\n", D},
    {"a fourteenth number and text after the thirteenth",
     "150 400 620 180 30 150 28 120 26 90 24 60 22 999 and more", D},
    {"signs",
     "+150 -400 620 180 30 150 28 120 26 90 24 60 -22",
     {150, -400, 620, 180, 30, 150, 28, 120, 26, 90, 24, 60, -22}},
    {"seven numbers",
     "150 400 620 180 30 150 28",
     {150, 400, 620, 180, 30, 150, 28, 0, 0, 0, 0, 0, 0}},
    {"empty file", "", std::vector<int>(13, 0)},
    {"a fraction stops the reading after its integer part",
     "150 400.5 620 180 30",
     {150, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"a number glued to text", "150 400x 620", {150, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"a byte-order mark",
     "\xEF\xBB\xBF"
     "150 400 620 180 30 150 28 120 26 90 24 60 22",
     std::vector<int>(13, 0)},
    {"a word", "150 four 620", {150, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"the int32 limits",
     "-2147483648 2147483647 0 1 1 1 1 1 1 1 1 1 1",
     {INT_MIN, INT_MAX, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"too large is stored as INT_MAX and stops the reading",
     "150 2147483648 620 180",
     {150, INT_MAX, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"too small is stored as INT_MIN and stops the reading",
     "-99999999999 400",
     {INT_MIN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

} // namespace

class LengthsFileTest : public GameTest {};

TEST_F(LengthsFileTest, ReadsThirteenIntegersInAnyLayout) {
    for (const LengthsCase& c : lengths_cases) {
        set_up_from(c.text);
        EXPECT_EQ(stored_lengths(), c.values) << c.name;
        // Whatever the file held, the five rings stand on peg 1.
        EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5})) << c.name;
    }
}

TEST_F(LengthsFileTest, MissingFileGivesZeroSizesAndSaysSo) {
    reset_game_state();
    remove_file("lungimi.in");
    reopen_lengths_file();
    // The capture has to begin before the set-up, because that is the call expected to report the
    // missing file.
    testing::internal::CaptureStderr();
    initializare_joc();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stored_lengths(), std::vector<int>(13, 0));
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    // With all heights 0 the five rings raise nothing, so the top stays on the base line.
    EXPECT_EQ(turn[1].y_turn, 540);
    EXPECT_NE(message.find("lungimi.in"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

TEST_F(LengthsFileTest, PresentFileIsReadSilently) {
    reset_game_state();
    // No text is written in this test: it reads the lungimi.in that is already in place.
    reopen_lengths_file();
    testing::internal::CaptureStderr();
    initializare_joc();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LengthsFileTest, IsReadOnlyByTheFirstSetUp) {
    write_lengths({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    reopen_lengths_file();
    // This flag marks a later round. The file now holds 1 to 13 and is open again, so any of those
    // numbers in the result would show that the set-up had read it a second time.
    played_once = true;
    empty_pegs();
    initializare_joc();
    EXPECT_EQ(stored_lengths(), DEFAULT_LENGTHS);
}

class SetUpTest : public GameTest {};

TEST_F(SetUpTest, StacksRingsOneToFiveOnPegOne) {
    EXPECT_EQ(turn[1].nr_inel, 5);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    // The top is the base line less all five heights: 540 - 130 = 410.
    EXPECT_EQ(turn[1].y_turn, 540 - (30 + 28 + 26 + 24 + 22));
    for (int peg : {2, 3}) {
        EXPECT_EQ(turn[peg].nr_inel, 0) << peg;
        EXPECT_EQ(turn[peg].y_turn, 540) << peg;
    }
    EXPECT_EQ(stored_lengths(), DEFAULT_LENGTHS);
}

TEST_F(SetUpTest, EmptyingClearsStacksAndCountsOnly) {
    SDL_Surface* const ring_picture = inel[3].imag;
    // Moves ring 5 to peg 2, so that two pegs hold rings and the emptying has more than the
    // starting stack to clear.
    drop_ring(lift_ring(1), 2);
    empty_pegs();
    for (int peg = 1; peg <= PEG_COUNT; ++peg) {
        EXPECT_EQ(turn[peg].nr_inel, 0) << peg;
        // Goes through all five slots instead of stopping at nr_inel, which is 0 by now and would
        // hide a ring number left behind.
        for (int k = 1; k <= RING_COUNT; ++k) {
            EXPECT_EQ(turn[peg].V[k], 0) << peg << " slot " << k;
        }
    }
    EXPECT_EQ(turn[2].y_turn, 540 - 22); // left for the set-up to reset
    EXPECT_EQ(stored_lengths(), DEFAULT_LENGTHS);
    EXPECT_EQ(inel[3].imag, ring_picture);
}

TEST_F(SetUpTest, SaturatesTheStackTopForExtremeHeights) {
    // The heights are the fifth, seventh, ninth, eleventh and thirteenth numbers of the text. The
    // next text gives 540 + 2147483648 = 2147484188, just above INT_MAX, and the last one 540 +
    // 2147483648 - 2147483647 = 541.
    set_up_from("0 0 0 1 2147483647 1 2147483647 1 0 1 0 1 0");
    EXPECT_EQ(turn[1].y_turn, INT_MIN); // 540 - 2 * INT_MAX does not fit
    set_up_from("0 0 0 1 -2147483648 1 0 1 0 1 0 1 0");
    EXPECT_EQ(turn[1].y_turn, INT_MAX);
    // 540 - INT_MIN alone does not fit, but the whole stack does: saturate the sum, not each step.
    set_up_from("0 0 0 1 -2147483648 1 2147483647 1 0 1 0 1 0");
    EXPECT_EQ(turn[1].y_turn, 541);
}

namespace {

// The counts need not add up to five: four rings on a peg with the fifth on none is the state
// during a move, and it must not count as won.
struct WinCase {
    int on_peg1, on_peg2, on_peg3;
    bool won;
};

const WinCase win_cases[] = {
    {5, 0, 0, false}, {0, 5, 0, true},  {0, 0, 5, true},  {1, 4, 0, false},
    {0, 4, 0, false}, {0, 0, 4, false}, {2, 1, 2, false},
};

} // namespace

TEST(WinTest, HoldsWhenPegTwoOrThreeHoldsAllFiveRings) {
    for (const WinCase& c : win_cases) {
        // Just the counts are set and the slots are left alone, so the expected result has to
        // follow from nr_inel.
        turn[1].nr_inel = c.on_peg1;
        turn[2].nr_inel = c.on_peg2;
        turn[3].nr_inel = c.on_peg3;
        EXPECT_EQ(game_won(), c.won) << c.on_peg1 << " " << c.on_peg2 << " " << c.on_peg3;
    }
    // This test has no fixture to restore the globals, so it empties the pegs itself before other
    // tests use them.
    for (turnuri& peg : turn) {
        peg = turnuri{};
    }
}

namespace {

struct PlacementCase {
    const char* name;
    int lifted_width;
    std::vector<int> target_widths; // bottom to top; empty for an empty peg
    bool allowed;
};

// The row with -5 on 0 guards the signed comparison: taken as unsigned, -5 would be a huge width
// and the move would be refused. Equal widths are refused, also when both are 0.
const PlacementCase placement_cases[] = {
    {"empty peg", 500, {}, true},
    {"narrower than the top ring", 40, {90, 60}, true},
    {"equal to the top ring", 60, {90, 60}, false},
    {"wider than the top ring", 70, {90, 60}, false},
    {"only the top ring counts", 70, {50, 80}, true},
    {"signed comparison", -5, {0}, true},
    {"zero widths", 0, {0}, false},
    {"extremes", INT_MIN, {INT_MAX}, true},
    {"extremes reversed", INT_MAX, {INT_MIN}, false},
};

} // namespace

TEST(PlacementRuleTest, RingGoesOnlyOntoAnEmptyPegOrAStrictlyWiderRing) {
    for (const PlacementCase& c : placement_cases) {
        // Widths from the row before would otherwise remain in the ring table.
        for (inele& ring : inel) {
            ring = inele{};
        }
        turn[2] = turnuri{};
        // Ring 5 plays the lifted ring while the target stack numbers its rings from 1, so a row
        // may list at most four widths before the two collide.
        inel[5].lungime = c.lifted_width;
        int ring = 1;
        for (int width : c.target_widths) {
            inel[ring].lungime = width;
            // Slots count from 1, hence the increment before the index. Widths {90, 60} give V[1]
            // = 1, V[2] = 2 and nr_inel = 2, with the 60 on top.
            turn[2].V[++turn[2].nr_inel] = ring++;
        }
        EXPECT_EQ(placement_allowed(5, 2), c.allowed) << c.name;
    }
    for (inele& ring : inel) {
        ring = inele{};
    }
    turn[2] = turnuri{};
}

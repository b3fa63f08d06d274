// The board: rings, pegs, the lengths file, the set-up, the win test and the moves.
#include "game.h"

#include <cstdio>
#include <limits>

inele inel[RING_COUNT + 1];
turnuri turn[PEG_COUNT + 1];
bool played_once = false;
std::ifstream fin("lungimi.in");

const PegRegion peg_regions[PEG_COUNT + 1] = {
    {0, 0, 0, 0},
    {20, 150, 280, 540},
    {300, 150, 500, 540},
    {520, 150, 720, 540},
};

namespace {

// One integer of the lengths file. After the first token that is not a number, or a number
// out of range (stored as the nearest int32), the stream stays failed and later slots keep 0.
void read_length(int32_t& slot) {
    fin >> slot;
}

} // namespace

int32_t saturate_to_int32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

int32_t stack_top_y(int peg) {
    // Summed wide: five heights of any int32 value fit easily in 64 bits.
    int64_t top = BASE_LINE_Y;
    for (int k = 1; k <= turn[peg].nr_inel; ++k) {
        top -= inel[turn[peg].V[k]].latime;
    }
    return saturate_to_int32(top);
}

void initializare_joc() {
    // The sizes are read once per run; later games reuse them.
    const bool read_file = !played_once;
    if (read_file && !fin.is_open()) {
        std::fprintf(stderr, "kelvra: cannot open lungimi.in; pegs and rings get zero sizes\n");
    }
    for (int p = 1; p <= PEG_COUNT; ++p) {
        if (read_file) {
            read_length(turn[p].x_turn);
        }
        turn[p].y_turn = BASE_LINE_Y;
    }
    for (int r = 1; r <= RING_COUNT; ++r) {
        if (read_file) {
            read_length(inel[r].lungime);
            read_length(inel[r].latime);
        }
        turn[1].nr_inel += 1;
        turn[1].V[turn[1].nr_inel] = r;
        turn[1].y_turn = stack_top_y(1);
    }
}

void empty_pegs() {
    for (int p = 1; p <= PEG_COUNT; ++p) {
        for (int k = 1; k <= RING_COUNT; ++k) {
            turn[p].V[k] = 0;
        }
        turn[p].nr_inel = 0;
    }
}

// Peg 1 is not tested: five rings there is the starting position.
bool game_won() {
    return turn[2].nr_inel == RING_COUNT || turn[3].nr_inel == RING_COUNT;
}

// An empty peg, or a strictly wider top ring; equal widths are refused, heights play no part.
bool placement_allowed(int ring, int peg) {
    const turnuri& target = turn[peg];
    return target.nr_inel == 0 || inel[ring].lungime < inel[target.V[target.nr_inel]].lungime;
}

int lift_ring(int peg) {
    const int ring = turn[peg].V[turn[peg].nr_inel];
    turn[peg].nr_inel -= 1; // the slot keeps the number; slots above the count mean nothing
    turn[peg].y_turn = stack_top_y(peg);
    return ring;
}

void drop_ring(int ring, int peg) {
    turn[peg].nr_inel += 1;
    turn[peg].V[turn[peg].nr_inel] = ring;
    turn[peg].y_turn = stack_top_y(peg);
}

void selectare_inel() {
    for (int p = 1; p <= PEG_COUNT; ++p) {
        const PegRegion& region = peg_regions[p];
        if (MouseClickCoord(region.left, region.top, region.right, region.bottom)) {
            // Used before the move starts, so the lifting press never drops the ring too.
            // A press on an empty peg is used up and lifts nothing.
            consume_press();
            if (turn[p].nr_inel > 0) {
                mutare(p);
                // One move per pass. After a close request the wait leaves its last press
                // in e; testing on would lift a second ring.
                return;
            }
        }
    }
}

void mutare(int i) {
    present_window();
    const int num_inel = lift_ring(i);
    afisare_joc(i, num_inel);

    // Waits in place of the main loop; the window keeps the frame drawn at the lift.
    while (!end_game) {
        drain_events();
        // A valid drop that the drain kept counts even beside a close request.
        for (int d = 1; d <= PEG_COUNT; ++d) {
            const PegRegion& region = peg_regions[d];
            if (MouseClickCoord(region.left, region.top, region.right, region.bottom) &&
                placement_allowed(num_inel, d)) {
                consume_press();
                drop_ring(num_inel, d);
                return;
            }
        }
    }
    // Closed while lifted: the ring stays in the air until the program ends.
}

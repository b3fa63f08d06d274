/*
 * Compares the global screen code, pegs and rings with the rules of the board and returns the
 * first fault as text, or an empty string. Each peg is walked from bottom to top, adding up ring
 * heights and counting how often a ring appears; the totals over the pegs are judged after that
 * walk. The order matters: a peg's ring count is tested before its slots are read, and a ring
 * number before it is used as an index.
 */
#include "board_check.h"

#include "game.h"

#include <cstdint>
#include <limits>

namespace {

std::string peg_text(int peg) {
    return "peg " + std::to_string(peg) + ": ";
}

// Computed here rather than with the game's own helpers, so that a fault in them shows.
int64_t clamp_to_int32(int64_t value) {
    const int64_t low = std::numeric_limits<int32_t>::min();
    const int64_t high = std::numeric_limits<int32_t>::max();
    return value < low ? low : value > high ? high : value;
}

// Widths pairwise different and narrowing from ring 1 to ring 5: the data of a playable board.
bool widths_narrow_upward() {
    for (int r = 1; r < RING_COUNT; ++r) {
        if (!(inel[r].lungime > inel[r + 1].lungime)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string board_fault(bool ring_may_be_lifted) {
    if (status_joc < SCREEN_MENU || status_joc > SCREEN_QUIT) {
        return "screen code " + std::to_string(status_joc);
    }
    int seen[RING_COUNT + 1] = {};
    int standing = 0;
    const bool ordered = widths_narrow_upward();
    for (int p = 1; p <= PEG_COUNT; ++p) {
        const turnuri& peg = turn[p];
        if (peg.nr_inel < 0 || peg.nr_inel > RING_COUNT) {
            return peg_text(p) + "holds " + std::to_string(peg.nr_inel) + " rings";
        }
        int64_t top = BASE_LINE_Y;
        for (int k = 1; k <= peg.nr_inel; ++k) {
            const int ring = peg.V[k];
            if (ring < 1 || ring > RING_COUNT) {
                return peg_text(p) + "slot " + std::to_string(k) + " holds " + std::to_string(ring);
            }
            seen[ring] += 1;
            top -= inel[ring].latime;
            // The slot below passed its range test one turn earlier, so it can index the ring
            // table here.
            if (ordered && k > 1 && !(inel[ring].lungime < inel[peg.V[k - 1]].lungime)) {
                return peg_text(p) + "ring " + std::to_string(ring) + " stands on ring " +
                       std::to_string(peg.V[k - 1]) + ", which is not wider";
            }
        }
        standing += peg.nr_inel;
        // The sum is clamped once, after the whole stack, so a huge height and a huge negative one
        // cancel first.
        if (int64_t{peg.y_turn} != clamp_to_int32(top)) {
            return peg_text(p) + "top at " + std::to_string(peg.y_turn) + ", the rings say " +
                   std::to_string(clamp_to_int32(top));
        }
    }
    for (int r = 1; r <= RING_COUNT; ++r) {
        if (seen[r] > 1) {
            return "ring " + std::to_string(r) + " stands " + std::to_string(seen[r]) + " times";
        }
    }
    // No ring repeats at this point, so a total of RING_COUNT means that every ring stands exactly
    // once.
    if (standing != RING_COUNT && !(ring_may_be_lifted && standing == RING_COUNT - 1)) {
        return std::to_string(standing) + " rings stand on the pegs";
    }
    if (standing == RING_COUNT - 1 && status_joc != SCREEN_GAME) {
        return "a ring is in the air outside the game screen";
    }
    return {};
}

// The board's rules written out on their own, for the long random runs: after every pass of the
// main loop and every drain of the event queue, the rings, stacks and screen code must still
// describe a possible game.
#pragma once

#include <string>

// What is wrong with the board, or an empty string when nothing is. `ring_may_be_lifted` says
// whether one ring may be out of every stack: true inside a move, and after a close request
// that came while a ring was lifted.
std::string board_fault(bool ring_may_be_lifted);

// A stand-in for SDL's event source, linked only into the scripted tests: each drain of the
// game takes exactly the events scripted for it, so a test can say what arrives while a ring
// is lifted. Once the script runs out, every drain takes one close request, so no test hangs.
#pragma once

#include <SDL.h>

#include <functional>
#include <vector>

using Drain = std::vector<SDL_Event>;

void script_drains(std::vector<Drain> drains);
// How many scripted drains have ended so far.
int drains_taken();
// True when every scripted drain has been taken.
bool script_done();
// Once the fixed script runs out, asks `next` for each further drain, at the moment the game
// starts that drain (so between two of its steps, with the board at rest or a ring lifted).
// The close requests begin once `next` returns false. script_drains drops the supplier.
void supply_drains(std::function<bool(Drain&)> next);

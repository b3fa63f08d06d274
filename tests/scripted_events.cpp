/*
 * Feeds the game scripted events through a replaced SDL_PollEvent: each call hands out one event,
 * and a 0 ends the drain and moves to the next. Past the script's end the supplier may append a
 * drain; otherwise a close request and a 0 alternate. Set the supplier after script_drains, which
 * clears it.
 */
#include "scripted_events.h"

#include <utility>

namespace {

std::vector<Drain> script;
size_t drain_index = 0;
size_t event_index = 0;
bool handed_quit = false;
std::function<bool(Drain&)> supplier;

} // namespace

void script_drains(std::vector<Drain> drains) {
    script = std::move(drains);
    drain_index = 0;
    event_index = 0;
    handed_quit = false;
    supplier = nullptr;
}

void supply_drains(std::function<bool(Drain&)> next) {
    supplier = std::move(next);
}

int drains_taken() {
    return int(drain_index);
}

bool script_done() {
    return drain_index >= script.size();
}

// Replaces SDL's own for every call made by the game in this test program.
int SDL_PollEvent(SDL_Event* event) {
    // handed_quit is true between a close request and the 0 that ends its drain, so the supplier
    // is asked only as a drain starts.
    if (drain_index == script.size() && event_index == 0 && !handed_quit && supplier) {
        Drain next;
        if (supplier(next)) {
            script.push_back(std::move(next));
        } else {
            supplier = nullptr;
        }
    }
    if (drain_index < script.size()) {
        const Drain& drain = script[drain_index];
        if (event_index < drain.size()) {
            *event = drain[event_index++];
            return 1;
        }
        ++drain_index;
        event_index = 0;
    } else if (!handed_quit) {
        handed_quit = true;
        *event = SDL_Event{};
        event->type = SDL_QUIT;
        return 1;
    } else {
        handed_quit = false;
    }
    // Like SDL since 2.0.18, an empty queue scribbles over the caller's record.
    *event = SDL_Event{};
    event->type = SDL_POLLSENTINEL;
    return 0;
}

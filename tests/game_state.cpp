/*
 * Each pointer is nulled after its surface is freed, so a repeated call frees nothing twice:
 * SDL_FreeSurface ignores null.
 */
#include "game_state.h"

#include "game.h"

void free_pictures_and_clear_tables() {
    for (SDL_Surface** slot : {&backgroud_menu, &help, &background_joc, &game_over}) {
        SDL_FreeSurface(*slot);
        *slot = nullptr;
    }
    for (inele& ring : inel) {
        SDL_FreeSurface(ring.imag);
        ring = inele{};
    }
    for (turnuri& peg : turn) {
        peg = turnuri{};
    }
}

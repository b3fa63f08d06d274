// The nine pictures, the one copy operation and the drawing of the board.
#include "game.h"

#include <SDL_image.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

SDL_Surface* backgroud_menu = nullptr;
SDL_Surface* help = nullptr;
SDL_Surface* background_joc = nullptr;
SDL_Surface* game_over = nullptr;

SDL_Surface* loadSurface(std::string path) {
    SDL_Surface* loadedSurface = IMG_Load(path.c_str());
    if (loadedSurface == nullptr) {
        // A game started from the wrong folder shows a black window; say why.
        std::fprintf(stderr, "kelvra: cannot load %s: %s\n", path.c_str(), IMG_GetError());
        return nullptr;
    }
    // Converted once here, so that every frame copies between like formats.
    SDL_Surface* optimizedSurface = SDL_ConvertSurface(loadedSurface, screen->format, 0);
    SDL_FreeSurface(loadedSurface);
    return optimizedSurface;
}

void incarca_imagini() {
    backgroud_menu = loadSurface("background.png");
    help = loadSurface("help.png");
    background_joc = loadSurface("background_joc2.png");
    game_over = loadSurface("game_over.png");
    inel[1].imag = loadSurface("inel_1.png");
    inel[2].imag = loadSurface("inel_2.png");
    inel[3].imag = loadSurface("inel_3.png");
    inel[4].imag = loadSurface("inel_4.png");
    inel[5].imag = loadSurface("inel_5.png");
}

void apply_surface(int x, int y, SDL_Surface* source, SDL_Surface* destination, SDL_Rect* clip) {
    if (source == nullptr || destination == nullptr) {
        return; // an empty picture draws nothing
    }
    // A picture wholly outside the destination draws nothing. Skipping it here keeps SDL's
    // clipping arithmetic away from positions near the int range, where it would overflow.
    const SDL_Rect& bounds = destination->clip_rect;
    const int64_t width = clip != nullptr ? clip->w : source->w;
    const int64_t height = clip != nullptr ? clip->h : source->h;
    if (int64_t{x} >= int64_t{bounds.x} + bounds.w || int64_t{x} + width <= bounds.x ||
        int64_t{y} >= int64_t{bounds.y} + bounds.h || int64_t{y} + height <= bounds.y) {
        return;
    }
    SDL_Rect offset; // only x and y matter: a blit's destination gives just the position
    offset.x = x;
    offset.y = y;
    SDL_UpperBlit(source, clip, destination, &offset);
}

void present_window() {
    SDL_UpdateWindowSurface(window);
#ifdef _WIN32
    // Windows: SDL copies the frame into the window with a GDI BitBlt, which Windows may keep
    // in the thread's GDI batch, and Wine keeps in the window's own buffer, until the thread
    // next looks at its messages. The game shows its winning board and its game-over picture
    // and then waits without looking, so neither would reach the screen. Hand the batch over,
    // and look at the message queue without waiting and without taking anything from it: the
    // events stay queued for the game's next drain.
    GdiFlush();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
#endif
}

namespace {

// A ring is centred by the width from the lengths file, not by its picture's own width.
// The halving truncates toward zero.
int ring_left(int peg, int ring) {
    return saturate_to_int32(int64_t{turn[peg].x_turn} - inel[ring].lungime / 2);
}

} // namespace

void afisare_joc(int i, int num_inel) {
    apply_surface(0, 0, background_joc, screen, nullptr);
    for (int p = 1; p <= PEG_COUNT; ++p) {
        // Each stack is rebuilt up from the base line on every frame; y_turn is not used.
        int64_t lat_turn = BASE_LINE_Y;
        for (int k = 1; k <= turn[p].nr_inel; ++k) {
            const int r = turn[p].V[k];
            lat_turn -= inel[r].latime;
            // A ring without a picture still takes up its height.
            apply_surface(ring_left(p, r), saturate_to_int32(lat_turn), inel[r].imag, screen,
                          nullptr);
        }
    }
    if (i != 0) {
        // The lifted ring hovers over the peg it came from, above everything else.
        apply_surface(ring_left(i, num_inel), LIFTED_RING_Y, inel[num_inel].imag, screen, nullptr);
    }
    present_window();
}

// Shared state of the game: the event record, the screen code, the window, the board tables
// and the pictures. Everything lives for the whole run and is touched from the main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <fstream>
#include <string>

// Screen codes held in status_joc.
enum : int {
    SCREEN_MENU = 1,
    SCREEN_HELP = 2,
    SCREEN_GAME = 3,
    SCREEN_GAME_OVER = 4,
    SCREEN_QUIT = 5,
};

constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 600;
constexpr int BASE_LINE_Y = 540;   // bottom edge of every peg's bottom ring
constexpr int LIFTED_RING_Y = 100; // top edge of the ring in the air
constexpr int RING_COUNT = 5;
constexpr int PEG_COUNT = 3;

// ---- screens and main loop (main.cpp; start-up in startup.cpp) ----

extern SDL_Event e; // the event the last drain kept; type 0 once a step has used the press
extern int status_joc;
extern bool end_game;
extern SDL_Window* window;
extern SDL_Surface* screen;

// Starts SDL and opens the window, named and with its icon; exits with status 1 when it cannot,
// or when there is no display to show it on.
void init();
#ifdef KELVRA_WINDOW_ICON
// The game's icon, embedded from platforms/debian/kelvra.png; null if it cannot be decoded.
extern const unsigned char window_icon_png[];
extern const size_t window_icon_png_size;
SDL_Surface* window_icon();
#endif
// Takes every queued event, keeping the last one in e, or a left press that only its own release
// and pointer motion follow; a close request sets end_game.
void drain_events();
// Waits ms (SDL_Delay; a sleep in the browser), then drops the presses and releases made meanwhile.
void wait_unheard(Uint32 ms);
// True when e is a left press strictly inside the open rectangle with edges x < px < w, y < py < h.
bool MouseClickCoord(int x, int y, int w, int h);
// Marks the press in e as used, so that no later test sees it.
void consume_press();
void run_pass();
void main_loop();

// ---- fixed screens (screens.cpp) ----

void meniu();
void ajutor();
void joc_over();

// ---- puzzle (puzzle.cpp) ----

struct inele {
    int32_t lungime; // width in pixels
    int32_t latime;  // height in pixels
    SDL_Surface* imag;
};

struct turnuri {
    int32_t x_turn;            // x of the peg's centre line
    int32_t y_turn;            // top of the stack: base line minus the heights on the peg
    int32_t V[RING_COUNT + 1]; // ring numbers bottom to top in slots 1..nr_inel; slot 0 unused
    int32_t nr_inel;
};

extern inele inel[RING_COUNT + 1];  // entry 0 unused
extern turnuri turn[PEG_COUNT + 1]; // entry 0 unused
extern bool played_once;
extern std::ifstream fin; // the lengths file, opened before the game starts

// A peg's open click region, the same for lifting and dropping.
struct PegRegion {
    int left, top, right, bottom;
};
extern const PegRegion peg_regions[PEG_COUNT + 1]; // entry 0 unused

void initializare_joc();
void empty_pegs();
bool game_won();
bool placement_allowed(int ring, int peg);
int lift_ring(int peg);
void drop_ring(int ring, int peg);
// 540 minus the heights standing on the peg, saturated to the int32 range.
int32_t stack_top_y(int peg);
int32_t saturate_to_int32(int64_t value);
void selectare_inel();
void mutare(int i);

// ---- pictures and drawing (drawing.cpp) ----

extern SDL_Surface* backgroud_menu;
extern SDL_Surface* help;
extern SDL_Surface* background_joc;
extern SDL_Surface* game_over;

void incarca_imagini();
SDL_Surface* loadSurface(std::string path);
void apply_surface(int x, int y, SDL_Surface* source, SDL_Surface* destination, SDL_Rect* clip);
void present_window();
#ifdef __EMSCRIPTEN__
// The browser: a present has given the canvas a new frame since the drain last waited.
extern bool new_frame_shown;
#endif
void afisare_joc(int i, int num_inel);

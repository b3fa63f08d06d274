// The entry, the event drain, the click test and the main loop.
#include "game.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Hands the page back to the browser until the display's next frame, and resumes the game
// there (platforms/web/next_frame.js, with Asyncify): one pass of the loop per frame shown,
// rather than as many as the browser's timers allow.
// With quiet set (no input, and no new frame shown since the last wait), the wait lasts until the
// player does something the page hears, or a quarter of a second: a screen at rest costs next to
// nothing, and a press still acts at the next frame.
extern "C" void wait_for_next_frame(bool quiet);
#endif

SDL_Event e{};
int status_joc = SCREEN_MENU;
bool end_game = false;
SDL_Window* window = nullptr;
SDL_Surface* screen = nullptr;

namespace {

// SDL turns a finger into the mouse on every platform that reports touch (X11, Wayland,
// Windows, the browser): for a finger going down it queues a motion, a left press and then the
// finger event itself, all at once. The game plays with the mouse, so a touch event must never
// take the place of the press in e; neither may the motions SDL makes from a finger that
// moves, which would rub out the press a tap has just made. A second finger makes no mouse
// events at all.
bool is_touch_only(const SDL_Event& event) {
    switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_DOLLARGESTURE:
    case SDL_DOLLARRECORD:
    case SDL_MULTIGESTURE:
        return true;
    case SDL_MOUSEMOTION:
        return event.motion.which == SDL_TOUCH_MOUSEID;
    default:
        return false;
    }
}

// A click whose release comes at once is a click too: assistive tools (dwell clicking, switch
// access), a touchpad's tap, remote desktops and a busy machine all hand the game a press and
// its release together, and a quick tap does the same. So a left press taken in a drain stays
// in e while what follows it is only its own release and pointer motion, or what the system
// says of the window itself: a press made as the window comes to the front or goes behind
// another is followed by the focus, exposure and keymap news, and on Windows by the input
// method's emptied composition (at once on Windows; on X11 once the focus has settled, which a
// busy machine may hand over in the same drain). Any other event, a later press included,
// takes its place as before.
bool leaves_press_in_place(const SDL_Event& press, const SDL_Event& later) {
    if (later.type == SDL_MOUSEMOTION || later.type == SDL_WINDOWEVENT ||
        later.type == SDL_KEYMAPCHANGED || later.type == SDL_TEXTEDITING) {
        return true;
    }
    return later.type == SDL_MOUSEBUTTONUP && later.button.button == press.button.button &&
           later.button.which == press.button.which;
}

} // namespace

void drain_events() {
    // SDL_PollEvent writes an internal sentinel into its record when the queue is empty,
    // so poll into a local and copy: e must keep the last real event.
    SDL_Event taken;
    [[maybe_unused]] bool took_any = false; // read by the browser build only
    bool press_taken = false;               // e is a left press from this drain
    while (SDL_PollEvent(&taken) != 0) {
        took_any = true;
        if (taken.type == SDL_QUIT) {
            end_game = true;
        }
        if (is_touch_only(taken) || (press_taken && leaves_press_in_place(e, taken))) {
            continue;
        }
        e = taken;
        press_taken = e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT;
    }
#ifdef __EMSCRIPTEN__
    // In a browser, input arrives only while the page has control, and SDL_PollEvent never
    // hands it back: a loop that only polls, as the wait with a lifted ring does, would hold
    // the page for good. An empty queue is the moment to let the browser run until the
    // display can show the next frame; a press that comes meanwhile is taken by the next drain.
    if (!took_any) {
        wait_for_next_frame(!new_frame_shown);
        new_frame_shown = false;
    }
#endif
}

bool MouseClickCoord(int x, int y, int w, int h) {
    return e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && x < e.button.x &&
           e.button.x < w && y < e.button.y && e.button.y < h;
}

void consume_press() {
    e.type = 0;
}

void wait_unheard(Uint32 ms) {
#ifdef __EMSCRIPTEN__
    // The browser: SDL is told not to hand the page back (init), and its SDL_Delay would spin.
    emscripten_sleep(ms);
#else
    SDL_Delay(ms);
#endif
    // A click made meanwhile was made on a screen that was not listening and must not act on
    // the next one. Whatever the system holds for the window is pumped into the queue and its
    // presses and releases dropped; a close request stays. On the desktop the events wait in
    // the system's queue until this pump; in a browser the sleep lets the page run, and SDL's
    // handlers have queued them already.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
}

void run_pass() {
    drain_events();
    // Separate tests, not a choice of one: a code set by an earlier step is acted on later in
    // the same pass (Play draws the board at once, Exit quits at once, a win shows game over).
    if (status_joc == SCREEN_MENU) {
        meniu();
    }
    if (status_joc == SCREEN_HELP) {
        ajutor();
    }
    if (status_joc == SCREEN_GAME) {
        selectare_inel();
        afisare_joc(0, 0);
        if (game_won()) {
            status_joc = SCREEN_GAME_OVER;
            wait_unheard(500); // the winning board stays in view
        }
    }
    if (status_joc == SCREEN_GAME_OVER) {
        joc_over();
        empty_pegs();
        initializare_joc();
    }
    if (status_joc == SCREEN_QUIT) {
        end_game = true;
    }
}

void main_loop() {
    while (!end_game) {
        run_pass();
    }
}

#ifndef KELVRA_NO_ENTRY
// SDL.h renames this to SDL_main where SDL takes over the process entry.
int main(int argc, char** args) {
    (void)argc;
    (void)args;
    init();
    incarca_imagini();
    initializare_joc();
    main_loop();
    return 0;
}
#endif

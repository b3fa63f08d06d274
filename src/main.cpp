// Entry, window start-up, the event drain, the click test and the main loop.
#include "game.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

SDL_Event e{};
int status_joc = SCREEN_MENU;
bool end_game = false;
SDL_Window* window = nullptr;
SDL_Surface* screen = nullptr;

namespace {

[[noreturn]] void fail_start(const char* what) {
    std::fprintf(stderr, "kelvra: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

// SDL_VIDEODRIVER, from the environment or a hint: a comma-separated list of drivers to try.
bool player_asked_for_driver(const char* driver) {
    const char* asked = SDL_GetHint("SDL_VIDEODRIVER");
    if (asked == nullptr) {
        return false;
    }
    const size_t length = SDL_strlen(driver);
    for (const char* name = asked;; ++name) {
        const char* end = SDL_strchr(name, ',');
        const size_t name_length = end != nullptr ? size_t(end - name) : SDL_strlen(name);
        if (name_length == length && SDL_strncasecmp(name, driver, length) == 0) {
            return true;
        }
        if (end == nullptr) {
            return false;
        }
        name = end;
    }
}

bool player_asked_for_any_driver() {
    const char* asked = SDL_GetHint("SDL_VIDEODRIVER");
    return asked != nullptr && *asked != '\0';
}

// Without a display SDL settles on a driver that draws nowhere, and the game would run on unseen
// at full speed until killed: say so and stop, unless the player asked for that driver.
[[noreturn]] void fail_no_display(const char* why) {
    std::fprintf(stderr,
                 "kelvra: no window can be shown (%s): set DISPLAY to an X display such as :0, "
                 "or WAYLAND_DISPLAY to a Wayland one\n",
                 why);
    std::exit(1);
}

void check_for_a_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return;
    }
    const bool draws_nowhere =
        SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
    if (draws_nowhere && !player_asked_for_driver(driver)) {
        const std::string why =
            std::string("SDL found no display and chose its ") + driver + " driver";
        fail_no_display(why.c_str());
    }
}

// The desktop ties a window to the game's menu entry and icon by its class on X11 and its app_id
// on Wayland, which must be the desktop file's id. Set here, not in the launcher, so that the
// bare program from a build folder gets it too. SDL 2 reads these from the environment only;
// SDL 3 (through sdl2-compat) reads SDL_APP_ID, a hint, which a value in the environment
// overrides. A player who names the window through either variable gets that name alone: on
// Wayland SDL 2 falls back on the X11 one, and sdl2-compat hands either to SDL 3 its own way.
void name_the_game() {
    if (SDL_getenv("SDL_VIDEO_X11_WMCLASS") != nullptr ||
        SDL_getenv("SDL_VIDEO_WAYLAND_WMCLASS") != nullptr) {
        return;
    }
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", KELVRA_APP_ID, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", KELVRA_APP_ID, 0);
    SDL_SetHintWithPriority("SDL_APP_ID", KELVRA_APP_ID, SDL_HINT_DEFAULT);
}

void set_window_icon() {
#ifdef KELVRA_WINDOW_ICON
    SDL_Surface* icon = window_icon();
    if (icon == nullptr) {
        std::fprintf(stderr, "kelvra: the window's icon could not be decoded: %s\n",
                     IMG_GetError());
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
#endif
}

} // namespace

#ifdef KELVRA_WINDOW_ICON
SDL_Surface* window_icon() {
    return IMG_Load_RW(SDL_RWFromConstMem(window_icon_png, int(window_icon_png_size)), 1);
}
#endif

void init() {
    name_the_game();
    // The game is played by clicks alone: the click that brings its window to the front is a
    // press like any other, where SDL would swallow it (always on Windows, on X11 within 10 ms
    // of the focus). A default only: a player's own SDL_MOUSE_FOCUS_CLICKTHROUGH wins.
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_DEFAULT);
    // The full set first; the game needs neither sound nor joysticks, so a machine without
    // them still plays with video, events and the timer alone.
    const Uint32 all = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK |
                       SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    if (SDL_Init(all) != 0 && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        if (!player_asked_for_any_driver()) {
            fail_no_display(SDL_GetError()); // SDL 3 finds no driver at all where SDL 2 falls back
        }
        fail_start("SDL could not start");
    }
    check_for_a_display();
    // On X11, draw straight into X's shared-memory framebuffer: SDL's default would back the
    // window with an OpenGL texture, which costs ~90 MB and recreates the window (a flash).
    // Wayland has no such framebuffer, so other drivers keep SDL's choice; a player's own
    // SDL_FRAMEBUFFER_ACCELERATION setting still wins over this one.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && SDL_strcmp(driver, "x11") == 0) {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    }
    window = SDL_CreateWindow("Kelvra - Morsela si Ivu", 10, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                              WINDOW_HEIGHT, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        fail_start("the window could not be created");
    }
    screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) {
        fail_start("the window surface could not be created");
    }
    // After the surface: SDL may make the window anew for it (an OpenGL-backed surface).
    set_window_icon();
    present_window();
}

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

} // namespace

void drain_events() {
    // SDL_PollEvent writes an internal sentinel into its record when the queue is empty,
    // so poll into a local and copy: e must keep the last real event.
    SDL_Event taken;
    [[maybe_unused]] bool took_any = false; // read by the browser build only
    while (SDL_PollEvent(&taken) != 0) {
        took_any = true;
        if (is_touch_only(taken)) {
            continue;
        }
        e = taken;
        if (e.type == SDL_QUIT) {
            end_game = true;
        }
    }
#ifdef __EMSCRIPTEN__
    // In a browser, input arrives only while the page has control, and SDL_PollEvent never
    // hands it back: a loop that only polls, as the wait with a lifted ring does, would hold
    // the page for good. An empty queue is the moment to let the browser run (Asyncify).
    if (!took_any) {
        emscripten_sleep(0);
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
            SDL_Delay(500); // the winning board stays in view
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

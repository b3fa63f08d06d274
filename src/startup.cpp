// Start-up on a desktop: SDL and the window, with what a desktop needs of them (the window's
// name and icon, a clear word where no window can be shown, the video driver's framebuffer, the
// click that focuses the window).
#include "game.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail_start(const char* what) {
    std::fprintf(stderr, "kelvra: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

// The list of video drivers the game gave SDL itself, if it did (leave_out_unreachable_wayland).
std::string drivers_the_game_chose;

// SDL_VIDEODRIVER, from the environment or a hint, unless the game set it: a comma-separated
// list of drivers to try.
const char* drivers_asked_for() {
    const char* asked = SDL_GetHint("SDL_VIDEODRIVER");
    return asked != nullptr && drivers_the_game_chose != asked ? asked : nullptr;
}

bool player_asked_for_driver(const char* driver) {
    const char* asked = drivers_asked_for();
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
    const char* asked = drivers_asked_for();
    return asked != nullptr && *asked != '\0';
}

bool draws_nowhere(const char* driver) {
    return SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
           SDL_strcmp(driver, "evdev") == 0;
}

// On Linux SDL tries its Wayland driver even where there is no Wayland display to connect to
// (no WAYLAND_SOCKET handed down, no WAYLAND_DISPLAY naming a socket by its path, no
// XDG_RUNTIME_DIR to find one in), and libwayland then prints "error: XDG_RUNTIME_DIR is
// invalid or not set in the environment." beside the game's own word: SDL 2 where no X display
// answers, SDL 3 always, as it tries Wayland before X11. There SDL gets its other drivers that
// can show a window, in its own order. A player's own SDL_VIDEODRIVER wins over this list.
void leave_out_unreachable_wayland() {
    const char* socket = SDL_getenv("WAYLAND_SOCKET");
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    const char* runtime_dir = SDL_getenv("XDG_RUNTIME_DIR");
    const bool reachable = (socket != nullptr && *socket != '\0') ||
                           (display != nullptr && display[0] == '/') ||
                           (runtime_dir != nullptr && runtime_dir[0] == '/');
    if (reachable || player_asked_for_any_driver()) {
        return;
    }
    std::string others;
    bool has_wayland = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (SDL_strcmp(driver, "wayland") == 0) {
            has_wayland = true;
        } else if (!draws_nowhere(driver)) {
            others += (others.empty() ? "" : ",") + std::string(driver);
        }
    }
    if (has_wayland && !others.empty()) {
        drivers_the_game_chose = others;
        SDL_SetHintWithPriority("SDL_VIDEODRIVER", others.c_str(), SDL_HINT_DEFAULT);
    }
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
    if (draws_nowhere(driver) && !player_asked_for_driver(driver)) {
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
    leave_out_unreachable_wayland();
#ifdef __EMSCRIPTEN__
    // The browser: the game hands the page back itself, at each frame (drain_events) and for its
    // timed waits (wait_unheard). SDL would also do it inside a present and SDL_Delay, from a
    // call through a function pointer, which would make Asyncify instrument every function that
    // calls through one: most of SDL, at a cost in size and in each pass's time.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
#endif
    // The full set first; the game needs neither sound nor joysticks, so a machine without
    // them still plays with video, events and the timer alone.
    const Uint32 all = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK |
                       SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    if (SDL_Init(all) != 0 && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        if (!drivers_the_game_chose.empty()) {
            std::string drivers;
            for (const char c : drivers_the_game_chose) {
                drivers += c == ',' ? std::string(", ") : std::string(1, c);
            }
            const std::string why = "SDL found no display for its " + drivers + " drivers";
            fail_no_display(why.c_str());
        }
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

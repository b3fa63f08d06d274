// Start-up: the window, and what happens when SDL or the window cannot start.
#include "support.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status;
    std::string output;
};

// Runs the built game with its error output captured; the game reads no input.
Outcome run_game_binary(const std::string& environment) {
    const std::string command = environment + " '" KELVRA_GAME_BINARY "' 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{-1, ""};
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        outcome.output += buffer;
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace

TEST(StartUpTest, WindowIsTitledSizedAndPlacedAsTheGameWants) {
    start_game_once();
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Kelvra - Morsela si Ivu");
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(x, 10);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    EXPECT_EQ(y, display.y + (display.h - 600) / 2);
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 800);
    EXPECT_EQ(screen->h, 600);
}

TEST(StartUpTest, GameThatCannotStartSdlSaysWhyAndExitsWithStatusOne) {
    const Outcome outcome = run_game_binary("SDL_VIDEODRIVER=no-such-driver");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("SDL could not start"), std::string::npos) << outcome.output;
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
}

TEST(StartUpTest, InitWithoutSoundStartsWithVideoEventsAndTimerAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            init();
            const bool ready = screen != nullptr &&
                               SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) ==
                                   (SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
            std::fprintf(stderr, ready ? "started\n" : "not started\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^started\n$");
}

TEST(StartUpTest, InitWithoutVideoSaysWhyAndExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            init();
        },
        testing::ExitedWithCode(1), "^kelvra: SDL could not start: .+\n$");
}

// ---- where no window can be shown ----

namespace {

// An empty folder of the player's own, as a desktop session gives in XDG_RUNTIME_DIR: no
// Wayland socket in it, and none of libwayland's complaints about a missing one.
std::string empty_runtime_dir() {
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/kelvra-runtime-XXXXXX";
        if (mkdtemp(name) != nullptr) {
            dir = name;
        }
    }
    return dir;
}

// No display, and no driver asked for: SDL 3 (under sdl2-compat) spells the variable
// SDL_VIDEO_DRIVER, and sdl2-compat copies the test's SDL_VIDEODRIVER=dummy into it.
const char* const NO_DISPLAY =
    "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_VIDEO_DRIVER";

// The game started with no display to reach: what the player set, on top of nothing; with a
// runtime folder as a desktop session gives, or without one, as a service or a bare login has.
std::string without_a_display(const std::string& settings, bool runtime_folder) {
    const std::string folder =
        runtime_folder ? " XDG_RUNTIME_DIR='" + empty_runtime_dir() + "' " : " -u XDG_RUNTIME_DIR ";
    return std::string(NO_DISPLAY) + folder + settings;
}

// An X display number that no server can take while the test runs: the first one from :77 up
// without a socket, held by an X lock file of this process's own, which every X server (Xvfb
// choosing its number with -displayfd among them) honours while this process lives. Another
// run's X servers may come and go on the machine meanwhile.
class ReservedDisplay {
  public:
    ReservedDisplay() {
        for (int number = 77; number < 1077 && name_.empty(); ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0) {
                continue;
            }
            char pid[16];
            const int length = std::snprintf(pid, sizeof pid, "%10ld\n", long(getpid()));
            const bool written = write(fd, pid, size_t(length)) == length;
            close(fd);
            struct stat seen {};
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (!written || stat(socket.c_str(), &seen) == 0) {
                unlink(lock.c_str());
                continue;
            }
            lock_ = lock;
            name_ = ":" + std::to_string(number);
        }
    }
    ~ReservedDisplay() {
        if (!lock_.empty()) {
            unlink(lock_.c_str());
        }
    }
    ReservedDisplay(const ReservedDisplay&) = delete;
    ReservedDisplay& operator=(const ReservedDisplay&) = delete;
    const std::string& name() const { return name_; }

  private:
    std::string lock_;
    std::string name_;
};

struct NoDisplayCase {
    const char* what;
    std::string settings;
    bool runtime_folder;
};

int count_lines(const std::string& text, const std::string& start) {
    int count = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        count += line.rfind(start, 0) == 0 ? 1 : 0;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

} // namespace

TEST(NoDisplayTest, GameWithNoDisplayToReachSaysSoOnceAndExitsWithStatusOne) {
    ASSERT_FALSE(empty_runtime_dir().empty());
    const ReservedDisplay absent;
    ASSERT_FALSE(absent.name().empty()) << "no X display number could be held free";
    const std::string display = "DISPLAY=" + absent.name();
    // Without a runtime folder libwayland would say "XDG_RUNTIME_DIR is invalid or not set"
    // while SDL tried Wayland; a WAYLAND_DISPLAY given by its path needs no such folder.
    const NoDisplayCase cases[] = {
        {"neither DISPLAY nor WAYLAND_DISPLAY", "", true},
        {"DISPLAY naming a display that does not exist", display, true},
        {"WAYLAND_DISPLAY naming a socket that does not exist",
         "WAYLAND_DISPLAY=kelvra-no-such-socket", true},
        {"both, neither reachable", display + " WAYLAND_DISPLAY=kelvra-no-such-socket", true},
        {"no runtime folder, no display", "", false},
        {"no runtime folder, DISPLAY naming a display that does not exist", display, false},
        {"no runtime folder, WAYLAND_DISPLAY naming a socket to look for in it",
         "WAYLAND_DISPLAY=kelvra-no-such-socket", false},
        {"no runtime folder, WAYLAND_DISPLAY naming a socket by a path that does not exist",
         "WAYLAND_DISPLAY=/tmp/kelvra-no-such-socket", false},
    };
    for (const NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A game that runs on unseen is ended by timeout, with status 124.
        const Outcome outcome =
            run_game_binary(without_a_display(c.settings + " timeout 20", c.runtime_folder));
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        // The game's own line, and nothing else.
        const std::string line = "kelvra: no window can be shown";
        EXPECT_EQ(count_lines(outcome.output, line), 1) << outcome.output;
        EXPECT_EQ(count_lines(outcome.output, ""), 1) << outcome.output;
        EXPECT_NE(outcome.output.find("DISPLAY"), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find("WAYLAND_DISPLAY"), std::string::npos) << outcome.output;
    }
}

TEST(NoDisplayTest, DriverThatDrawsNowhereAskedForOnPurposeStillRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct AskedCase {
        const char* environment; // SDL_VIDEODRIVER in the environment, or null
        const char* hint;        // SDL_VIDEODRIVER set as a hint, or null
        const char* driver;      // what SDL must run on
    };
    const AskedCase cases[] = {
        {"dummy", nullptr, "dummy"},
        {"offscreen", nullptr, "offscreen"},
        {nullptr, "dummy", "dummy"},
    };
    for (const AskedCase& c : cases) {
        SCOPED_TRACE(c.environment != nullptr ? c.environment : c.hint);
        EXPECT_EXIT(
            {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEO_DRIVER");
                setenv("XDG_RUNTIME_DIR", empty_runtime_dir().c_str(), 1);
                if (c.environment != nullptr) {
                    setenv("SDL_VIDEODRIVER", c.environment, 1);
                } else {
                    unsetenv("SDL_VIDEODRIVER");
                    SDL_SetHint("SDL_VIDEODRIVER", c.hint);
                }
                init();
                std::fprintf(stderr, "started on %s\n", SDL_GetCurrentVideoDriver());
                std::exit(screen != nullptr ? 0 : 2);
            },
            testing::ExitedWithCode(0), std::string("^started on ") + c.driver + "\n$");
    }
}

// ---- the window's name and icon ----

TEST(WindowIconTest, IconCarriedInTheProgramIsThePackagedIcon) {
    start_game_once();
    SDL_Surface* carried = window_icon();
    ASSERT_NE(carried, nullptr) << IMG_GetError();
    SDL_Surface* packaged = IMG_Load(KELVRA_ICON_FILE);
    ASSERT_NE(packaged, nullptr) << IMG_GetError();
    SDL_Surface* a = SDL_ConvertSurfaceFormat(carried, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_Surface* b = SDL_ConvertSurfaceFormat(packaged, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_GE(a->w, 64);
    EXPECT_EQ(a->w, a->h);
    ASSERT_EQ(std::make_pair(a->w, a->h), std::make_pair(b->w, b->h));
    // Rounded corners: the icon has transparent pixels, which a picture without alpha would not.
    EXPECT_EQ(static_cast<const Uint8*>(a->pixels)[3], 0);
    for (int y = 0; y < a->h; ++y) {
        const auto* row_a = static_cast<const Uint8*>(a->pixels) + y * a->pitch;
        const auto* row_b = static_cast<const Uint8*>(b->pixels) + y * b->pitch;
        ASSERT_TRUE(std::equal(row_a, row_a + 4 * a->w, row_b)) << "row " << y;
    }
    for (SDL_Surface* surface : {carried, packaged, a, b}) {
        SDL_FreeSurface(surface);
    }
}

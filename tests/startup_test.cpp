// Start-up: the window, and what happens when SDL or the window cannot start.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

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

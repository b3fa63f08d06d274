// Every press acts, whenever its release comes: a click whose press and release one drain takes
// acts as a held one, on the screens and on the board, while clicks made as the game waits after
// a win go unheard. The events go through SDL's own queue and its own SDL_PollEvent; this
// program only decides when each batch of them arrives: at the start of a drain, or while the
// game waits.
#include "support.h"

#include <dlfcn.h>

#include <initializer_list>
#include <map>
#include <vector>

namespace {

using Batch = std::vector<SDL_Event>;

// What arrives at the start of each drain of the game, one batch per drain, and what arrives
// during each wait, by its length in milliseconds.
std::vector<Batch> arriving;
size_t next_batch = 0;
std::map<Uint32, Batch> arriving_while_waiting;
bool at_drain_start = true;
bool ran_out = false;

void queue_all(const Batch& batch) {
    for (SDL_Event event : batch) {
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
}

template <typename Function> Function sdl_own(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Both stand in for SDL's own for the game's calls in this program, and hand over to them.
int SDL_PollEvent(SDL_Event* event) {
    static const auto poll = sdl_own<int (*)(SDL_Event*)>("SDL_PollEvent");
    if (at_drain_start) {
        if (next_batch < arriving.size()) {
            queue_all(arriving[next_batch++]);
        } else if (!arriving.empty() && !ran_out) {
            // A drain nobody planned for (a ring still lifted): close, so that the test ends.
            ran_out = true;
            queue_all({quit_event()});
        }
    }
    const int taken = poll(event);
    at_drain_start = taken == 0;
    return taken;
}

void SDL_Delay(Uint32 ms) {
    static const auto delay = sdl_own<void (*)(Uint32)>("SDL_Delay");
    const auto waiting = arriving_while_waiting.find(ms);
    if (waiting != arriving_while_waiting.end()) {
        queue_all(waiting->second);
        arriving_while_waiting.erase(waiting);
    }
    delay(ms);
}

namespace {

constexpr int WIN_WAIT_MS = 500;
constexpr int GAME_OVER_MS = 2000;

// The menu's Play, Help and Exit, help's Back, and a point on no button of either screen.
constexpr SDL_Point PLAY{300, 300};
constexpr SDL_Point HELP{300, 400};
constexpr SDL_Point EXIT{300, 550};
constexpr SDL_Point BACK{100, 540};
constexpr SDL_Point NOWHERE{100, 100};
constexpr SDL_Point PLAY_OVER_PEG_1{270, 300};

SDL_Point peg(int number) {
    return {peg_x(number), FIXTURE_PEG_Y};
}

Batch press(SDL_Point at, Uint8 button = SDL_BUTTON_LEFT) {
    return {button_press(at.x, at.y, button)};
}

Batch release(SDL_Point at, Uint8 button = SDL_BUTTON_LEFT) {
    return {button_release(at.x, at.y, button)};
}

Batch motion(SDL_Point to) {
    return {mouse_motion(to.x, to.y)};
}

// What the system says of the window as it comes to the front or goes behind another.
Batch window_news(std::initializer_list<SDL_WindowEventID> what) {
    Batch batch;
    for (const SDL_WindowEventID id : what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = Uint8(id);
        batch.push_back(event);
    }
    SDL_Event keymap{};
    keymap.type = SDL_KEYMAPCHANGED;
    batch.push_back(keymap);
    // Windows' input method, its composition emptied with each change of focus. sdl2-compat
    // (SDL 2.32.50 and on) cannot carry a pushed one: it hands SDL 3 no text and copies from
    // that, so there the news goes without it.
    SDL_version linked;
    SDL_GetVersion(&linked);
    if (!(linked.major == 2 && linked.minor == 32 && linked.patch >= 50)) {
        SDL_Event composition{};
        composition.type = SDL_TEXTEDITING;
        batch.push_back(composition);
    }
    return batch;
}

const Batch BROUGHT_TO_FRONT =
    window_news({SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_EXPOSED});
const Batch SENT_BEHIND = window_news({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_LEAVE});

Batch key_press() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_SPACE;
    event.key.keysym.sym = SDLK_SPACE;
    return {event};
}

// A press and its release with nothing between them, as assistive tools and taps send them.
Batch click(SDL_Point at, Uint8 button = SDL_BUTTON_LEFT) {
    return press(at, button) + release(at, button);
}

const Batch CLOSE = {quit_event()};

using Stacks = std::vector<std::vector<int>>;
const Stacks START = {{1, 2, 3, 4, 5}, {}, {}};
// Ring 5 is the last one to move: one click lifts it, one on peg 3 wins.
const Stacks ONE_MOVE_FROM_A_WIN = {{5}, {}, {1, 2, 3, 4}};

struct PressCase {
    const char* name;
    int screen_before;
    Stacks board_before;
    std::vector<Batch> drains; // each drain's batch, the pass's first, a lifted ring's next
    Batch during_win_wait;
    Batch during_game_over;
    int screen_after;
    bool closed;
    Stacks board_after;
};

const PressCase press_cases[] = {
    {"a click on Play", SCREEN_MENU, START, {click(PLAY)}, {}, {}, SCREEN_GAME, false, START},
    {"a click on Help", SCREEN_MENU, START, {click(HELP)}, {}, {}, SCREEN_HELP, false, START},
    {"a click on Back", SCREEN_HELP, START, {click(BACK)}, {}, {}, SCREEN_MENU, false, START},
    {"a click on Exit", SCREEN_MENU, START, {click(EXIT)}, {}, {}, SCREEN_QUIT, true, START},
    {"a click on no button",
     SCREEN_MENU,
     START,
     {click(NOWHERE)},
     {},
     {},
     SCREEN_MENU,
     false,
     START},
    {"a click on Help with motion before and after the release",
     SCREEN_MENU,
     START,
     {press(HELP) + motion(EXIT) + release(EXIT) + motion(PLAY)},
     {},
     {},
     SCREEN_HELP,
     false,
     START},
    {"a click on Exit, then a click on Help: the later press acts",
     SCREEN_MENU,
     START,
     {click(EXIT) + click(HELP)},
     {},
     {},
     SCREEN_HELP,
     false,
     START},
    {"a click on Exit, then a press on no button",
     SCREEN_MENU,
     START,
     {click(EXIT) + press(NOWHERE)},
     {},
     {},
     SCREEN_MENU,
     false,
     START},
    {"a press on Help that brings the window to the front, its news, then its release",
     SCREEN_MENU,
     START,
     {press(HELP) + BROUGHT_TO_FRONT + release(HELP)},
     {},
     {},
     SCREEN_HELP,
     false,
     START},
    {"a click on Play just as another window takes the focus",
     SCREEN_MENU,
     START,
     {click(PLAY) + SENT_BEHIND},
     {},
     {},
     SCREEN_GAME,
     false,
     START},
    {"a click on Help, then a key press: the key takes its place",
     SCREEN_MENU,
     START,
     {click(HELP) + key_press()},
     {},
     {},
     SCREEN_MENU,
     false,
     START},
    {"a right click on Help",
     SCREEN_MENU,
     START,
     {click(HELP, SDL_BUTTON_RIGHT)},
     {},
     {},
     SCREEN_MENU,
     false,
     START},
    {"a middle click on Play",
     SCREEN_MENU,
     START,
     {click(PLAY, SDL_BUTTON_MIDDLE)},
     {},
     {},
     SCREEN_MENU,
     false,
     START},
    {"a left press on Help, then a right click",
     SCREEN_MENU,
     START,
     {press(HELP) + click(HELP, SDL_BUTTON_RIGHT)},
     {},
     {},
     SCREEN_MENU,
     false,
     START},
    {"a left press on Help, then a right release",
     SCREEN_MENU,
     START,
     {press(HELP) + release(HELP, SDL_BUTTON_RIGHT)},
     {},
     {},
     SCREEN_MENU,
     false,
     START},
    {"a close request, then a click on Help",
     SCREEN_MENU,
     START,
     {CLOSE + click(HELP)},
     {},
     {},
     SCREEN_HELP,
     true,
     START},
    {"a click on Help, then a close request",
     SCREEN_MENU,
     START,
     {click(HELP) + CLOSE},
     {},
     {},
     SCREEN_MENU,
     true,
     START},
    // Used up by the menu, the press must not lift a ring in the game step of the same pass.
    {"a click on Play where it overlaps peg 1",
     SCREEN_MENU,
     START,
     {click(PLAY_OVER_PEG_1)},
     {},
     {},
     SCREEN_GAME,
     false,
     START},
    {"a click on peg 1 lifts ring 5, a click on peg 2 drops it",
     SCREEN_GAME,
     START,
     {click(peg(1)), click(peg(2))},
     {},
     {},
     SCREEN_GAME,
     false,
     {{1, 2, 3, 4}, {5}, {}}},
    {"the presses that lift and drop a ring, each followed by the window's news",
     SCREEN_GAME,
     START,
     {press(peg(1)) + BROUGHT_TO_FRONT + release(peg(1)), press(peg(2)) + SENT_BEHIND},
     {},
     {},
     SCREEN_GAME,
     false,
     {{1, 2, 3, 4}, {5}, {}}},
    {"a click puts the lifted ring back on its own peg",
     SCREEN_GAME,
     START,
     {click(peg(1)), click(peg(1))},
     {},
     {},
     SCREEN_GAME,
     false,
     START},
    {"a click onto a narrower ring is refused, a later click on an empty peg drops",
     SCREEN_GAME,
     {{1, 2, 3, 4}, {5}, {}},
     {click(peg(1)), click(peg(2)), {}, click(peg(3))},
     {},
     {},
     SCREEN_GAME,
     false,
     {{1, 2, 3}, {5}, {4}}},
    {"a drop's click, its release and a second press drop where the second press lands",
     SCREEN_GAME,
     START,
     {click(peg(1)), click(peg(2)) + press(peg(3))},
     {},
     {},
     SCREEN_GAME,
     false,
     {{1, 2, 3, 4}, {}, {5}}},
    {"a right click drops nothing, a left click then does",
     SCREEN_GAME,
     START,
     {click(peg(1)), click(peg(2), SDL_BUTTON_RIGHT), click(peg(3))},
     {},
     {},
     SCREEN_GAME,
     false,
     {{1, 2, 3, 4}, {}, {5}}},
    {"two clicks in one drain: only the second, on empty peg 2, acts and lifts nothing",
     SCREEN_GAME,
     START,
     {click(peg(1)) + click(peg(2))},
     {},
     {},
     SCREEN_GAME,
     false,
     START},
    {"the winning click, then a click on Help after the game over",
     SCREEN_GAME,
     ONE_MOVE_FROM_A_WIN,
     {click(peg(1)), click(peg(3)), click(HELP)},
     {},
     {},
     SCREEN_HELP,
     false,
     START},
};

// The winning move, then the first pass on the menu; what came during the waits must not act.
const PressCase waiting_cases[] = {
    {"a click on Help during the winning board's wait",
     SCREEN_GAME,
     ONE_MOVE_FROM_A_WIN,
     {click(peg(1)), click(peg(3)), {}},
     click(HELP),
     {},
     SCREEN_MENU,
     false,
     START},
    {"a click on Play during the game over",
     SCREEN_GAME,
     ONE_MOVE_FROM_A_WIN,
     {click(peg(1)), click(peg(3)), {}},
     {},
     click(PLAY),
     SCREEN_MENU,
     false,
     START},
    {"a click on Exit during the game over",
     SCREEN_GAME,
     ONE_MOVE_FROM_A_WIN,
     {click(peg(1)), click(peg(3)), {}},
     {},
     click(EXIT),
     SCREEN_MENU,
     false,
     START},
    {"a press on Help during the game over, released on the menu",
     SCREEN_GAME,
     ONE_MOVE_FROM_A_WIN,
     {click(peg(1)), click(peg(3)), release(HELP)},
     {},
     press(HELP),
     SCREEN_MENU,
     false,
     START},
    {"a click on Help and a close request during the game over: the close request stays",
     SCREEN_GAME,
     ONE_MOVE_FROM_A_WIN,
     {click(peg(1)), click(peg(3)), {}},
     {},
     click(HELP) + CLOSE,
     SCREEN_MENU,
     true,
     START},
};

Stacks board() {
    return {stack_of(1), stack_of(2), stack_of(3)};
}

void run_case(const PressCase& c) {
    SCOPED_TRACE(c.name);
    start_new_run();
    status_joc = c.screen_before;
    arrange(c.board_before[0], c.board_before[1], c.board_before[2]);
    arriving = c.drains;
    next_batch = 0;
    arriving_while_waiting = {{WIN_WAIT_MS, c.during_win_wait}, {GAME_OVER_MS, c.during_game_over}};
    at_drain_start = true;
    ran_out = false;

    while (next_batch < arriving.size() && !end_game) {
        run_pass();
    }

    EXPECT_FALSE(ran_out) << "the game drained more often than the case plans";
    EXPECT_EQ(next_batch, arriving.size()) << "the game drained less often than the case plans";
    EXPECT_EQ(status_joc, c.screen_after);
    EXPECT_EQ(end_game, c.closed);
    EXPECT_EQ(board(), c.board_after);
    arriving.clear();
}

} // namespace

class PressTest : public GameTest {};

TEST_F(PressTest, APressActsWhenItsReleaseComesInTheSameDrain) {
    for (const PressCase& c : press_cases) {
        run_case(c);
    }
}

TEST_F(PressTest, ClicksMadeWhileTheGameWaitsAfterAWinGoUnheard) {
    for (const PressCase& c : waiting_cases) {
        run_case(c);
    }
}

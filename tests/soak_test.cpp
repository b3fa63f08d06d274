// A long random run of the real game with its real pictures and lengths file: 100 000 presses
// from a fixed seed, through the passes of the main loop, across the menu, the help screen,
// games, wins and new games. The board's rules are checked after every pass and at the start of
// every drain, and from each kind of state a forked copy of the run gets a close request and
// must end the loop in the pass that takes it.
#include "board_check.h"
#include "scripted_events.h"
#include "support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t SOAK_SEED = 20261221;
constexpr long SOAK_PRESSES = 100000;
// Close requests tried from each kind of state, each in a forked copy of the run.
constexpr int PROBES_PER_STATE = 4;

struct Box {
    int left, top, right, bottom; // open rectangle, as the game's click test takes it
};

// The game's own click regions, written out again here.
constexpr Box PLAY{260, 240, 465, 348};
constexpr Box HELP{260, 360, 466, 463};
constexpr Box EXIT{270, 490, 480, 597};
constexpr Box BACK{20, 510, 190, 580};
constexpr Box PEGS[PEG_COUNT + 1] = {
    {0, 0, 0, 0}, {20, 150, 280, 540}, {300, 150, 500, 540}, {520, 150, 720, 540}};

enum State { MENU, HELP_SCREEN, GAME_IDLE, RING_LIFTED, GAME_OVER, STATE_KINDS };
const char* const STATE_NAMES[STATE_KINDS] = {"menu", "help", "game idle", "ring lifted",
                                              "game over"};

// ---- waits ----

// The win's 500 ms and the game over's 2000 ms would add over half an hour to the run; here
// they return at once. The game takes no events while it waits, so nothing else changes.
int short_waits = 0;
int game_over_waits = 0;
bool win_on_show = true;
std::function<void()> on_game_over_wait;

} // namespace

void SDL_Delay(Uint32 ms) {
    if (ms == 500) {
        ++short_waits;
        // The winning board is in view: five rings on peg 2 or peg 3.
        win_on_show =
            win_on_show && (turn[2].nr_inel == RING_COUNT || turn[3].nr_inel == RING_COUNT);
    } else if (ms == 2000) {
        ++game_over_waits;
        if (on_game_over_wait) {
            on_game_over_wait();
        }
    }
}

namespace {

void copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    ASSERT_TRUE(in.good() && out.good()) << from;
}

// The real data, in the scratch folder, then a start as the entry makes it.
void start_real_run() {
    for (const char* name :
         {"background.png", "help.png", "background_joc2.png", "game_over.png", "inel_1.png",
          "inel_2.png", "inel_3.png", "inel_4.png", "inel_5.png", "lungimi.in"}) {
        copy_file(std::string(KELVRA_ASSETS_DIR) + "/" + name, name);
    }
    reset_game_state();
    reopen_lengths_file();
    incarca_imagini();
    initializare_joc();
}

int peg_of(int ring) {
    for (int p = 1; p <= PEG_COUNT; ++p) {
        for (int k = 1; k <= turn[p].nr_inel; ++k) {
            if (turn[p].V[k] == ring) {
                return p;
            }
        }
    }
    return 0;
}

// Fewest moves that bring rings `ring`..5 onto `target`, ring 1 being the widest, when
// where[r] is the peg of ring r.
long moves_left(const std::array<int, RING_COUNT + 1>& where, int ring, int target) {
    if (ring > RING_COUNT) {
        return 0;
    }
    if (where[size_t(ring)] == target) {
        return moves_left(where, ring + 1, target);
    }
    const int spare = 6 - where[size_t(ring)] - target;
    return moves_left(where, ring + 1, spare) + 1 + ((1L << (RING_COUNT - ring)) - 1);
}

// The first time a kind of state comes up, and then at widening intervals.
bool probe_due(long times_seen, int probes_done) {
    return probes_done < PROBES_PER_STATE &&
           (times_seen == 1 || times_seen == 10 || times_seen == 100 || times_seen == 300);
}

long moves_to_win(const std::array<int, RING_COUNT + 1>& where) {
    return std::min(moves_left(where, 1, 2), moves_left(where, 1, 3));
}

class Soak {
  public:
    Soak() : rng(SOAK_SEED) {}

    long presses = 0;
    long passes = 0;
    long drains = 0;
    long wins = 0;
    long new_games = 0;
    long exits = 0;
    std::array<long, STATE_KINDS> seen{};
    std::array<int, STATE_KINDS> probes{};

    bool broken = false; // the board broke its rules at the start of a drain
    // In a forked copy only: a close request is on its way.
    bool probing = false;
    bool close_armed = false; // the next drain is the close request
    bool close_taken = false;
    int passes_since_probe = 0;

    void run();

  private:
    std::mt19937 rng;

    int roll(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    // A point strictly inside the box, or now and then on its edge, where a press never counts.
    SDL_Event press_in(const Box& box) {
        if (chance(0.05)) {
            return left_press(chance(0.5) ? box.left : box.right, roll(box.top, box.bottom));
        }
        return left_press(roll(box.left + 1, box.right - 1), roll(box.top + 1, box.bottom - 1));
    }

    SDL_Event stray_press() {
        SDL_Event press = left_press(roll(-40, WINDOW_WIDTH + 40), roll(-40, WINDOW_HEIGHT + 40));
        if (chance(0.3)) {
            press.button.button = Uint8(roll(SDL_BUTTON_MIDDLE, SDL_BUTTON_X2));
        }
        return press;
    }

    SDL_Event noise() {
        SDL_Event event{};
        event.type = chance(0.5) ? SDL_MOUSEMOTION : SDL_MOUSEBUTTONUP;
        event.button.x = roll(0, WINDOW_WIDTH - 1);
        event.button.y = roll(0, WINDOW_HEIGHT - 1);
        event.button.button = SDL_BUTTON_LEFT;
        return event;
    }

    State state_now() const;
    SDL_Event helpful_press(State state);
    SDL_Event random_press(State state);
    bool next_drain(Drain& drain);
    void maybe_probe(State state);
    void fork_probe(State state);
    void finish_probe_pass();
    void after_pass(int screen_before, int game_overs_before);
};

State Soak::state_now() const {
    int standing = 0;
    for (int p = 1; p <= PEG_COUNT; ++p) {
        standing += turn[p].nr_inel;
    }
    switch (status_joc) {
    case SCREEN_MENU:
        return MENU;
    case SCREEN_HELP:
        return HELP_SCREEN;
    default:
        return standing == RING_COUNT ? GAME_IDLE : RING_LIFTED;
    }
}

// The press that best serves a win: Play on the menu, Back on help, and in the game the lift
// or the drop of a quickest way to a win from where the rings are now.
SDL_Event Soak::helpful_press(State state) {
    if (state == MENU) {
        return press_in(PLAY);
    }
    if (state == HELP_SCREEN) {
        return press_in(BACK);
    }
    std::array<int, RING_COUNT + 1> where{};
    int lifted = 0;
    for (int r = 1; r <= RING_COUNT; ++r) {
        where[size_t(r)] = peg_of(r);
        lifted = where[size_t(r)] == 0 ? r : lifted;
    }
    int best_peg = 1;
    long best = -1;
    if (lifted != 0) {
        // Drop where the fewest moves remain, among the pegs that take the ring.
        for (int p = 1; p <= PEG_COUNT; ++p) {
            if (!placement_allowed(lifted, p)) {
                continue;
            }
            where[size_t(lifted)] = p;
            const long left = moves_to_win(where);
            if (best < 0 || left < best) {
                best = left;
                best_peg = p;
            }
        }
    } else {
        // Lift the top ring whose best drop leaves the fewest moves.
        for (int from = 1; from <= PEG_COUNT; ++from) {
            if (turn[from].nr_inel == 0) {
                continue;
            }
            const int ring = turn[from].V[turn[from].nr_inel];
            for (int to = 1; to <= PEG_COUNT; ++to) {
                if (to == from || !placement_allowed(ring, to)) {
                    continue;
                }
                where[size_t(ring)] = to;
                const long left = moves_to_win(where);
                where[size_t(ring)] = from;
                if (best < 0 || left < best) {
                    best = left;
                    best_peg = from;
                }
            }
        }
    }
    const Box& peg = PEGS[best_peg];
    return left_press(roll(peg.left + 1, peg.right - 1), roll(peg.top + 1, peg.bottom - 1));
}

SDL_Event Soak::random_press(State state) {
    if (state == MENU) {
        // Exit is rare: each one ends a run, and the next starts from scratch.
        const int pick = roll(0, 99);
        return pick < 30 ? press_in(HELP) : pick < 31 ? press_in(EXIT) : stray_press();
    }
    if (state == HELP_SCREEN) {
        return stray_press();
    }
    return chance(0.7) ? press_in(PEGS[roll(1, PEG_COUNT)]) : stray_press();
}

// Called by the stand-in event source at the start of each of the game's drains.
bool Soak::next_drain(Drain& drain) {
    ++drains;
    const State state = state_now();
    const std::string fault = board_fault(true);
    if (!fault.empty()) {
        if (probing) {
            std::fprintf(stderr, "probe: %s\n", fault.c_str());
            std::_Exit(3);
        }
        ADD_FAILURE() << "at the start of drain " << drains << " (" << STATE_NAMES[state]
                      << "): " << fault;
        broken = true;
        return false;
    }
    if (!probing) {
        seen[state] += 1;
        maybe_probe(state); // returns twice: in the run and in its forked copy
    }
    if (close_armed) {
        SDL_Event close{};
        close.type = SDL_QUIT;
        drain.assign(1, close);
        close_armed = false;
        close_taken = true;
        return true;
    }
    if (probing) {
        return false; // a probe never outlives its close request
    }
    if (presses >= SOAK_PRESSES) {
        return false;
    }
    if (chance(0.08)) {
        return true; // nothing came in time for this drain
    }
    if (chance(0.1)) {
        drain.push_back(noise()); // before the press, so that the press is still the last
    }
    const SDL_Event press = chance(0.6) ? helpful_press(state) : random_press(state);
    drain.push_back(press);
    ++presses;
    if (chance(0.02)) {
        drain.push_back(noise()); // after it: the press is lost
    }
    return true;
}

void Soak::maybe_probe(State state) {
    if (probe_due(seen[state], probes[state])) {
        fork_probe(state);
    }
}

void Soak::fork_probe(State state) {
    ++probes[state];
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(60); // a watchdog: a copy stuck in a wait that never ends dies and fails the test
        probing = true;
        close_armed = true;
        on_game_over_wait = nullptr;
        return; // the copy goes on with the close request as its next drain
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a close request from the " << STATE_NAMES[state] << " (probe " << probes[state]
        << ") did not end the loop in the pass that took it; status " << status;
}

// In a probe, after each pass: the pass that took the close request must be the last.
void Soak::finish_probe_pass() {
    ++passes_since_probe;
    if (close_taken) {
        const std::string fault = board_fault(true);
        if (!end_game || !fault.empty()) {
            std::fprintf(stderr, "probe: end_game %d, %s\n", int(end_game), fault.c_str());
            std::_Exit(2);
        }
        std::_Exit(0);
    }
    if (passes_since_probe > 1) {
        std::fprintf(stderr, "probe: the close request was never taken\n");
        std::_Exit(4);
    }
}

void Soak::after_pass(int screen_before, int game_overs_before) {
    const std::string fault = board_fault(end_game);
    ASSERT_TRUE(fault.empty()) << "after pass " << passes << ": " << fault;
    if (game_over_waits != game_overs_before) {
        ++wins;
        // The same pass showed the game over and set a fresh board up; the menu comes next.
        ASSERT_EQ(game_over_waits, game_overs_before + 1);
        ASSERT_EQ(status_joc, SCREEN_MENU);
        ASSERT_TRUE(played_once);
        ASSERT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    }
    if (screen_before == SCREEN_MENU && status_joc == SCREEN_GAME && played_once) {
        ++new_games;
        ASSERT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

void Soak::run() {
    start_real_run();
    supply_drains([this](Drain& drain) { return next_drain(drain); });
    on_game_over_wait = [this] {
        seen[GAME_OVER] += 1;
        if (probe_due(seen[GAME_OVER], probes[GAME_OVER])) {
            fork_probe(GAME_OVER);
        }
    };
    for (;;) {
        const int screen_before = status_joc;
        const int game_overs_before = game_over_waits;
        run_pass();
        ++passes;
        if (probing) {
            finish_probe_pass();
            continue;
        }
        after_pass(screen_before, game_overs_before);
        if (broken || ::testing::Test::HasFatalFailure()) {
            return;
        }
        if (!end_game) {
            continue;
        }
        if (presses >= SOAK_PRESSES && script_done()) {
            return; // the close request that follows the last press
        }
        // Only Exit on the menu ends a run before that.
        ASSERT_EQ(status_joc, SCREEN_QUIT) << "the loop ended after pass " << passes;
        ++exits;
        start_real_run();
    }
}

} // namespace

TEST(SoakTest, HundredThousandRandomPressesKeepTheBoardSound) {
    start_game_once();
    std::printf("soak seed: %u, presses: %ld\n", SOAK_SEED, SOAK_PRESSES);
    Soak soak;
    soak.run();
    script_drains({});
    on_game_over_wait = nullptr;
    std::printf("soak: %ld presses, %ld drains, %ld passes, %ld wins, %ld new games after a win, "
                "%ld exits\n",
                soak.presses, soak.drains, soak.passes, soak.wins, soak.new_games, soak.exits);
    std::printf("soak: drains begun on menu %ld, help %ld, game idle %ld, ring lifted %ld; "
                "game overs %ld\n",
                soak.seen[MENU], soak.seen[HELP_SCREEN], soak.seen[GAME_IDLE],
                soak.seen[RING_LIFTED], soak.seen[GAME_OVER]);
    EXPECT_EQ(soak.presses, SOAK_PRESSES);
    EXPECT_GT(soak.wins, 0);
    EXPECT_GT(soak.new_games, 0);
    EXPECT_EQ(soak.wins, short_waits);
    EXPECT_TRUE(win_on_show) << "a win was shown without five rings on peg 2 or 3";
    for (int state = 0; state < STATE_KINDS; ++state) {
        EXPECT_EQ(soak.probes[size_t(state)], PROBES_PER_STATE)
            << "close requests tried from the " << STATE_NAMES[state];
    }
}

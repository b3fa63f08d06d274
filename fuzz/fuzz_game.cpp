// libFuzzer target: one input is one run of the game, from a lengths file of the input's choosing
// to a close request, with the real pictures.
//
// Input: the lengths file's text, a zero byte, then events of five bytes each:
//   byte 0     bits 0-1: 0 left press, 1 press of another button, 2 close request,
//                        3 release (motion when bit 4 is set)
//              bit 2:    the drain ends after this event
//              bit 3:    an empty drain comes before this event
//              bits 4-5: for another button, which one (middle, right, x1, x2)
//   bytes 1-4  x and y, little-endian signed 16-bit window pixels
// Without a zero byte the whole input is the lengths text. The last drain ends with the input;
// every drain after it takes one close request, so every run ends.
//
// After every drain and every pass of the main loop the board's rules are checked, and a run
// that breaks one aborts.
#include "board_check.h"
#include "game.h"
#include "scripted_events.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t EVENT_BYTES = 5;
// Long enough for several whole games; longer inputs only repeat passes.
constexpr size_t MAX_EVENTS = 1024;

SDL_Surface* pictures[RING_COUNT + 1];
std::string lengths_path; // in the scratch folder
int game_overs = 0;       // of the run under way, for KELVRA_FUZZ_VERBOSE
bool verbose = false;

void copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (!in.good() || !out.good()) {
        std::fprintf(stderr, "fuzz: cannot copy %s\n", from.c_str());
        std::abort();
    }
}

[[noreturn]] void broken(const char* where, const std::string& fault) {
    std::fprintf(stderr, "fuzz: %s: %s\n", where, fault.c_str());
    std::abort();
}

int16_t read_int16(const uint8_t* bytes) {
    return int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
}

struct EventReader {
    const uint8_t* next;
    const uint8_t* end;

    bool empty_given = false; // the empty drain asked for by the event at `next` is over

    // The next drain of the input, or false once the input is used up.
    bool read_drain(Drain& drain) {
        if (end - next < ptrdiff_t(EVENT_BYTES)) {
            return false;
        }
        while (end - next >= ptrdiff_t(EVENT_BYTES)) {
            const uint8_t op = next[0];
            if ((op & 0x08) != 0 && !empty_given) {
                // The drain under way ends here; the call after it hands out the empty one.
                empty_given = drain.empty();
                return true;
            }
            empty_given = false;
            drain.push_back(decode(next));
            next += EVENT_BYTES;
            if ((op & 0x04) != 0) {
                return true;
            }
        }
        return true;
    }

    static SDL_Event decode(const uint8_t* bytes) {
        const uint8_t op = bytes[0];
        SDL_Event event{};
        switch (op & 0x03) {
        case 0:
        case 1:
            event.type = SDL_MOUSEBUTTONDOWN;
            event.button.state = SDL_PRESSED;
            event.button.button =
                (op & 0x03) == 0 ? SDL_BUTTON_LEFT : Uint8(SDL_BUTTON_MIDDLE + ((op >> 4) & 0x03));
            break;
        case 2:
            event.type = SDL_QUIT;
            return event;
        default:
            event.type = (op & 0x10) != 0 ? SDL_MOUSEMOTION : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            break;
        }
        const int x = read_int16(bytes + 1);
        const int y = read_int16(bytes + 3);
        if (event.type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        return event;
    }
};

// All tables zero and flags as at start, as a fresh process has them; the pictures, loaded once
// at start-up, stay.
void reset_game_state() {
    for (turnuri& peg : turn) {
        peg = turnuri{};
    }
    for (int r = 0; r <= RING_COUNT; ++r) {
        inel[r] = inele{};
        inel[r].imag = pictures[r];
    }
    played_once = false;
    status_joc = SCREEN_MENU;
    end_game = false;
    e = SDL_Event{};
}

} // namespace

// The win's 500 ms and the game over's 2000 ms would slow fuzzing to a crawl, so in this
// program SDL_Delay returns at once. The game takes no events while it waits, so nothing else
// changes.
void SDL_Delay(Uint32 ms) {
    game_overs += ms == 2000 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    verbose = std::getenv("KELVRA_FUZZ_VERBOSE") != nullptr;
    // The game finds its pictures by bare name in the working folder: load them from a scratch
    // copy, then go back, so that libFuzzer's own paths keep their meaning.
    char scratch[] = "/tmp/kelvra-fuzz-XXXXXX";
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || mkdtemp(scratch) == nullptr ||
        chdir(scratch) != 0) {
        std::perror("fuzz: scratch folder");
        std::abort();
    }
    lengths_path = std::string(scratch) + "/lungimi.in";
    for (const char* name :
         {"background.png", "help.png", "background_joc2.png", "game_over.png", "inel_1.png",
          "inel_2.png", "inel_3.png", "inel_4.png", "inel_5.png"}) {
        copy_file(std::string(KELVRA_ASSETS_DIR) + "/" + name, name);
    }
    init();
    incarca_imagini();
    for (int r = 1; r <= RING_COUNT; ++r) {
        pictures[r] = inel[r].imag;
    }
    if (chdir(here) != 0) {
        std::perror("fuzz: back to the first folder");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const uint8_t* text_end = zero != nullptr ? zero : data + size;
    {
        std::ofstream out(lengths_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), text_end - data);
    }
    // As a fresh start: the stream opened on the file before the set-up reads it.
    fin.close();
    fin.clear();
    fin.open(lengths_path);
    reset_game_state();
    game_overs = 0;
    initializare_joc();
    std::string fault = board_fault(false);
    if (!fault.empty()) {
        broken("after the set-up", fault);
    }

    const uint8_t* events = zero != nullptr ? zero + 1 : text_end;
    const size_t event_bytes = std::min(size_t(data + size - events), MAX_EVENTS * EVENT_BYTES);
    EventReader reader{events, events + event_bytes};
    script_drains({});
    supply_drains([&reader](Drain& drain) {
        const std::string fault = board_fault(true);
        if (!fault.empty()) {
            broken("at the start of a drain", fault);
        }
        return reader.read_drain(drain);
    });
    int passes = 0;
    while (!end_game) {
        run_pass();
        ++passes;
        fault = board_fault(end_game);
        if (!fault.empty()) {
            broken("after a pass", fault);
        }
    }
    script_drains({});
    if (verbose) {
        std::fprintf(stderr, "fuzz: %d passes, %d game overs, screen %d, %d %d %d rings\n", passes,
                     game_overs, status_joc, turn[1].nr_inel, turn[2].nr_inel, turn[3].nr_inel);
    }
    return 0;
}

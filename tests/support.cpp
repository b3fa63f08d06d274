/*
 * Prepares the game for a test and gives the test its input and its readings. Plain-coloured
 * pictures and a lengths file are written under relative names, so start_game_once() must have
 * moved the process into its scratch directory first. start_new_run() then resets the game's
 * shared globals, writes the files and loads from them. Event builders only return SDL events; the
 * push functions put them in SDL's queue. Results are read back from the screen surface and the
 * peg tables.
 */
#include "support.h"

#include "game_state.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

const std::vector<int> DEFAULT_LENGTHS = {150, 400, 620, 180, 30, 150, 28, 120, 26, 90, 24, 60, 22};

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
    // Uint8 is a character type, so without the casts the stream would print characters instead of
    // numbers.
    return out << "rgb(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}

void start_game_once() {
    static bool started = false;
    if (started) {
        return;
    }
    // Set before the steps below, so a start that fails partway is not tried again by the next
    // test.
    started = true;
    // mkdtemp() writes the chosen name over the six X's, so this has to be a writable array.
    char scratch[] = "/tmp/kelvra-test-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    ASSERT_EQ(chdir(scratch), 0);
    init();
    ASSERT_NE(screen, nullptr);
}

void write_text_file(const std::string& name, const std::string& text) {
    // Truncating matters when a later test writes a shorter text under the same name: no old tail
    // is left behind.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << name;
}

void write_picture(const std::string& name, int width, int height, Colour colour,
                   PictureFormat format) {
    // The surface has no alpha, and both PNG and BMP keep its pixels without loss, so the file
    // holds exactly the colour asked for.
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, colour.r, colour.g, colour.b));
    if (format == PictureFormat::png) {
        ASSERT_EQ(IMG_SavePNG(picture, name.c_str()), 0) << IMG_GetError();
    } else {
        ASSERT_EQ(SDL_SaveBMP(picture, name.c_str()), 0) << SDL_GetError();
    }
    SDL_FreeSurface(picture);
}

void write_lengths(const std::vector<int>& values) {
    std::string text;
    for (int value : values) {
        text += std::to_string(value) + "\n";
    }
    write_text_file("lungimi.in", text);
}

void write_pictures(const std::vector<int>& lengths) {
    write_picture("background.png", WINDOW_WIDTH, WINDOW_HEIGHT, MENU_COLOUR);
    write_picture("help.png", WINDOW_WIDTH, WINDOW_HEIGHT, HELP_COLOUR);
    write_picture("background_joc2.png", WINDOW_WIDTH, WINDOW_HEIGHT, BOARD_COLOUR);
    write_picture("game_over.png", WINDOW_WIDTH, WINDOW_HEIGHT, GAME_OVER_COLOUR);
    for (int r = 1; r <= RING_COUNT; ++r) {
        // Ring r's pair follows the three peg values: ring 1 uses indexes 3 and 4 (180 by 30 by
        // default), ring 5 uses 11 and 12 (60 by 22). The vector must reach that far, as the
        // indexing is unchecked.
        const int width = lengths[size_t(1 + 2 * r)];
        const int height = lengths[size_t(2 + 2 * r)];
        write_picture("inel_" + std::to_string(r) + ".png", width, height, RING_COLOURS[r]);
    }
}

void remove_file(const std::string& name) {
    // The result is ignored, so removing a file that does not exist is no failure.
    std::remove(name.c_str());
}

void reopen_lengths_file() {
    fin.close();
    // close() leaves end-of-file and failure flags from earlier reads standing; clearing them
    // means the state afterwards comes from open() alone.
    fin.clear();
    fin.open("lungimi.in");
}

void reset_game_state() {
    free_pictures_and_clear_tables();
    played_once = false;
    status_joc = SCREEN_MENU;
    end_game = false;
    e = SDL_Event{};
    // Pumping first brings events the system still holds into the queue, so that the flush drops
    // them too; otherwise they could turn up in the next test's drain.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // No fixture picture is black, so pixels drawn by an earlier test cannot be counted by
    // find_colour().
    fill_screen({0, 0, 0});
}

void start_new_run(const std::vector<int>& lengths, const std::vector<int>& picture_lengths) {
    reset_game_state();
    write_lengths(lengths);
    write_pictures(picture_lengths.empty() ? lengths : picture_lengths);
    // Comes after write_lengths(), so that reading begins at the first value of the new file.
    reopen_lengths_file();
    incarca_imagini();
    initializare_joc();
}

namespace {

void push(const SDL_Event& event) {
    // SDL_PushEvent() takes a non-const pointer and stamps the event's time, hence the copy.
    SDL_Event copy = event;
    ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

SDL_Event button_event(Uint32 type, int x, int y, Uint8 button) {
    // Zeroing leaves `which` at 0, an ordinary mouse; touch_mouse_button() overwrites it.
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

} // namespace

SDL_Event left_press(int x, int y) {
    return button_event(SDL_MOUSEBUTTONDOWN, x, y, SDL_BUTTON_LEFT);
}

SDL_Event button_press(int x, int y, Uint8 button) {
    return button_event(SDL_MOUSEBUTTONDOWN, x, y, button);
}

SDL_Event button_release(int x, int y, Uint8 button) {
    return button_event(SDL_MOUSEBUTTONUP, x, y, button);
}

SDL_Event mouse_motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

void push_press(int x, int y, Uint8 button) {
    push(button_press(x, y, button));
}

void push_release(int x, int y, Uint8 button) {
    push(button_release(x, y, button));
}

void push_motion(int x, int y) {
    push(mouse_motion(x, y));
}

SDL_Event quit_event() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

void push_quit() {
    push(quit_event());
}

namespace {

constexpr SDL_TouchID TOUCH_SCREEN = 7;

SDL_Event finger_event(Uint32 type, int x, int y, SDL_FingerID finger) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = TOUCH_SCREEN;
    event.tfinger.fingerId = finger;
    // SDL gives a finger's place as a fraction of the window.
    event.tfinger.x = float(x) / WINDOW_WIDTH;
    event.tfinger.y = float(y) / WINDOW_HEIGHT;
    event.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
    return event;
}

SDL_Event touch_mouse_motion(int x, int y, bool pressed) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.which = SDL_TOUCH_MOUSEID;
    // The state is the mask of buttons held during the motion: none for the move that precedes a
    // press, left for a drag.
    event.motion.state = pressed ? SDL_BUTTON_LMASK : 0;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event touch_mouse_button(Uint32 type, int x, int y) {
    SDL_Event event = button_event(type, x, y, SDL_BUTTON_LEFT);
    event.button.which = SDL_TOUCH_MOUSEID;
    return event;
}

} // namespace

Touch finger_down(int x, int y, SDL_FingerID finger) {
    if (finger != FIRST_FINGER) {
        return {finger_event(SDL_FINGERDOWN, x, y, finger)};
    }
    return {touch_mouse_motion(x, y, false), touch_mouse_button(SDL_MOUSEBUTTONDOWN, x, y),
            finger_event(SDL_FINGERDOWN, x, y, finger)};
}

Touch finger_up(int x, int y, SDL_FingerID finger) {
    if (finger != FIRST_FINGER) {
        return {finger_event(SDL_FINGERUP, x, y, finger)};
    }
    return {touch_mouse_button(SDL_MOUSEBUTTONUP, x, y), finger_event(SDL_FINGERUP, x, y, finger)};
}

Touch finger_moved(int x, int y, SDL_FingerID finger) {
    if (finger != FIRST_FINGER) {
        return {finger_event(SDL_FINGERMOTION, x, y, finger)};
    }
    return {touch_mouse_motion(x, y, true), finger_event(SDL_FINGERMOTION, x, y, finger)};
}

Touch operator+(Touch first, const Touch& then) {
    // `first` is a copy, so the caller's events stay unchanged and adding a Touch to itself works.
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

void push_all(const Touch& events) {
    for (const SDL_Event& event : events) {
        push(event);
    }
}

int peg_x(int peg) {
    // Pegs count from 1: peg 2 reads index 1, which is 400. This holds only for runs started with
    // the default lengths.
    return DEFAULT_LENGTHS[size_t(peg - 1)];
}

SDL_Event press_on_peg(int peg) {
    return left_press(peg_x(peg), FIXTURE_PEG_Y);
}

Colour pixel_at(int x, int y) {
    Uint32 pixel = 0;
    // Rows are `pitch` bytes apart, which can be more than width times pixel size. The position
    // must lie inside the surface; nothing here checks it.
    const Uint8* row = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
    SDL_memcpy(&pixel, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
    Colour colour{};
    SDL_GetRGB(pixel, screen->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

void fill_screen(Colour colour) {
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, colour.r, colour.g, colour.b));
}

ColourArea find_colour(Colour colour) {
    // The box starts inside out, so the first matching pixel sets all four edges.
    int left = screen->w, top = screen->h, right = -1, bottom = -1, count = 0;
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            if (pixel_at(x, y) == colour) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
                ++count;
            }
        }
    }
    if (count == 0) {
        // Without this return, the untouched starting values would give a negative width and
        // height.
        return {{0, 0, 0, 0}, 0};
    }
    // Both edges are inclusive, hence the + 1: matches in columns 10 to 14 give a width of 5. A
    // count below width times height means other colours lie within the box.
    return {{left, top, right - left + 1, bottom - top + 1}, count};
}

std::vector<int> stack_of(int peg) {
    // Rings are read from index 1 of V, skipping index 0: with nr_inel at 3 the result is V[1] to
    // V[3], and with 0 it is empty.
    return std::vector<int>(turn[peg].V + 1, turn[peg].V + 1 + turn[peg].nr_inel);
}

void arrange(const std::vector<int>& peg1, const std::vector<int>& peg2,
             const std::vector<int>& peg3) {
    // Emptying first makes the lists the whole arrangement, so a ring left out of all three is on
    // no peg.
    empty_pegs();
    const std::vector<int>* stacks[] = {&peg1, &peg2, &peg3};
    for (int peg = 1; peg <= PEG_COUNT; ++peg) {
        // List order is drop order, so the first ring listed ends up at the bottom.
        for (int ring : *stacks[peg - 1]) {
            drop_ring(ring, peg);
        }
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The result is non-zero when a test failed, and becomes the process's exit code.
    return RUN_ALL_TESTS();
}

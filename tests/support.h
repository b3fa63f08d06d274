// Test fixtures: a scratch working directory with tiny pictures of known colours and a lengths
// file, the game's state reset between tests, and helpers to queue presses and read pixels.
#pragma once

#include "game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Colour {
    Uint8 r, g, b;
    bool operator==(const Colour& other) const {
        return r == other.r && g == other.g && b == other.b;
    }
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);

// The fixture pictures' colours, all different, so that each picture can be found on screen.
constexpr Colour MENU_COLOUR{10, 20, 30};
constexpr Colour HELP_COLOUR{40, 50, 60};
constexpr Colour BOARD_COLOUR{70, 80, 90};
constexpr Colour GAME_OVER_COLOUR{100, 110, 120};
constexpr Colour RING_COLOURS[RING_COUNT + 1] = {{0, 0, 0},   {200, 0, 0},   {0, 200, 0},
                                                 {0, 0, 200}, {200, 200, 0}, {0, 200, 200}};

// Thirteen values: three peg x, then width and height of rings 1 to 5.
extern const std::vector<int> DEFAULT_LENGTHS;

// Starts SDL and the window once per process, in a scratch working directory.
void start_game_once();

void write_text_file(const std::string& name, const std::string& text);
enum class PictureFormat { png, bmp };
// A picture of one colour; BMP only to show what a file of another format does.
void write_picture(const std::string& name, int width, int height, Colour colour,
                   PictureFormat format = PictureFormat::png);
void write_lengths(const std::vector<int>& values);
// Fixture pictures sized to match the given lengths (rings need positive sizes to be drawn).
void write_pictures(const std::vector<int>& lengths);
void remove_file(const std::string& name);

// Reopens the lengths stream on the scratch folder's file, as a fresh start would.
void reopen_lengths_file();
// All tables zero, flags as at start, no pictures, empty queue, e all zero.
void reset_game_state();
// Writes the fixture data, then loads and sets up as the entry does. The pictures are sized
// from `picture_lengths`, or from `lengths` when that is empty.
void start_new_run(const std::vector<int>& lengths = DEFAULT_LENGTHS,
                   const std::vector<int>& picture_lengths = {});

void push_press(int x, int y, Uint8 button = SDL_BUTTON_LEFT);
void push_release(int x, int y, Uint8 button = SDL_BUTTON_LEFT);
void push_motion(int x, int y);
void push_quit();
SDL_Event left_press(int x, int y);
SDL_Event button_press(int x, int y, Uint8 button);
SDL_Event button_release(int x, int y, Uint8 button = SDL_BUTTON_LEFT);
SDL_Event mouse_motion(int x, int y);

Colour pixel_at(int x, int y);
void fill_screen(Colour colour);
// Bounding box and count of the screen's pixels of one colour; w = 0 when there are none.
struct ColourArea {
    SDL_Rect box;
    int count;
};
ColourArea find_colour(Colour colour);

SDL_Event quit_event();

// The events SDL queues for a finger on the touch screen, in its order, at a window pixel. For
// the first finger going down: a motion and a left press of the touch mouse, then the finger
// itself; lifting it: the release, then the finger; moving it: a motion, then the finger. Any
// other finger makes finger events only.
using Touch = std::vector<SDL_Event>;
constexpr SDL_FingerID FIRST_FINGER = 1;
Touch finger_down(int x, int y, SDL_FingerID finger = FIRST_FINGER);
Touch finger_up(int x, int y, SDL_FingerID finger = FIRST_FINGER);
Touch finger_moved(int x, int y, SDL_FingerID finger = FIRST_FINGER);
Touch operator+(Touch first, const Touch& then);
void push_all(const Touch& events);

// A height inside every peg's click region, and the default fixture's peg centre lines.
constexpr int FIXTURE_PEG_Y = 300;
int peg_x(int peg);
SDL_Event press_on_peg(int peg);

// The stack of a peg, bottom to top.
std::vector<int> stack_of(int peg);
// Puts the listed rings on each peg, bottom to top, with their stack tops kept right.
void arrange(const std::vector<int>& peg1, const std::vector<int>& peg2,
             const std::vector<int>& peg3);

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        start_game_once();
        start_new_run();
    }
};

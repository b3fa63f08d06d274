// The menu, the help screen and the game-over screen: one picture each, buttons as click regions.
#include "game.h"

namespace {

struct Button {
    int left, top, right, bottom; // open rectangle, as MouseClickCoord takes it
    int next_screen;
};

// Tested in this order; they do not overlap, so at most one holds a press.
constexpr Button menu_buttons[] = {
    {260, 240, 465, 348, SCREEN_GAME}, // Play
    {260, 360, 466, 463, SCREEN_HELP}, // Help
    {270, 490, 480, 597, SCREEN_QUIT}, // Exit
};

constexpr Button back_button = {20, 510, 190, 580, SCREEN_MENU};

bool press_button(const Button& button) {
    if (!MouseClickCoord(button.left, button.top, button.right, button.bottom)) {
        return false;
    }
    consume_press();
    status_joc = button.next_screen;
    return true;
}

void show_picture(SDL_Surface* picture) {
    apply_surface(0, 0, picture, screen, nullptr);
    present_window();
}

} // namespace

void meniu() {
    show_picture(backgroud_menu);
    for (const Button& button : menu_buttons) {
        if (press_button(button)) {
            break;
        }
    }
}

void ajutor() {
    show_picture(help);
    press_button(back_button);
}

void joc_over() {
    show_picture(game_over);
    wait_unheard(2000);
    status_joc = SCREEN_MENU;
    played_once = true;
}

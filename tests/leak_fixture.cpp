// A leak on the game's side, with SDL started as the game starts it: the sanitized run's
// suppressions name only the libraries SDL loads, so LeakSanitizer must still report this one,
// and nothing else.
#include "game.h"

#include <cstdlib>

int main() {
    init();
    // volatile: the compiler may not drop the allocation it can see is never used.
    char* volatile lost = static_cast<char*>(std::malloc(4242));
    lost[0] = 1;
    lost = nullptr;
    return 0;
}

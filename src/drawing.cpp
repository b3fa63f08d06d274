// The nine pictures, the one copy operation and the drawing of the board.
#include "game.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

SDL_Surface* backgroud_menu = nullptr;
SDL_Surface* help = nullptr;
SDL_Surface* background_joc = nullptr;
SDL_Surface* game_over = nullptr;

namespace {

// Players may put their own art in the data folder, so a picture's header is not trusted: a
// few bytes can claim a size that would take gigabytes to decode. The game shows an 800 x 600
// window; nothing larger than an 8K screen (7680 x 4320) can be sensible art for it, and 16384
// a side leaves room for a long strip. At the limit a picture takes 133 MB decoded.
constexpr Uint32 MAX_PICTURE_SIDE = 16384;
constexpr Uint64 MAX_PICTURE_PIXELS = Uint64{7680} * 4320;

constexpr Uint8 PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Uint32 big_endian_32(const Uint8* bytes) {
    return Uint32{bytes[0]} << 24 | Uint32{bytes[1]} << 16 | Uint32{bytes[2]} << 8 | bytes[3];
}

// PNG's CRC-32, a byte at a time through a table: every byte of every picture passes through
// it at start-up. The table is made on first use: as data it would add a kilobyte that does
// not compress to the browser's download.
Uint32 crc32_update(Uint32 crc, const Uint8* bytes, size_t count) {
    static Uint32 table[256];
    static bool table_made = false;
    if (!table_made) {
        for (Uint32 n = 0; n < 256; ++n) {
            Uint32 entry = n;
            for (int bit = 0; bit < 8; ++bit) {
                entry = (entry >> 1) ^ (0xEDB88320u & (0u - (entry & 1u)));
            }
            table[n] = entry;
        }
        table_made = true;
    }
    for (size_t i = 0; i < count; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

std::string size_refusal(Uint32 width, Uint32 height) {
    if (width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE &&
        Uint64{width} * height <= MAX_PICTURE_PIXELS) {
        return "";
    }
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is too large (at most " + std::to_string(MAX_PICTURE_SIDE) + " a side and " +
           std::to_string(MAX_PICTURE_PIXELS) + " pixels)";
}

// Says why a picture is refused before anything of it is decoded; empty when it may be.
// Only PNG is taken: the decoder would read other formats under a .png name too, each with
// headers of its own. The file's chunks are walked and their checksums tested first, because
// the PNG decoder prints its own complaints about a damaged file straight to stderr.
std::string refusal_before_decoding(SDL_RWops* file) {
    Uint8 signature[sizeof PNG_SIGNATURE];
    const size_t got = SDL_RWread(file, signature, 1, sizeof signature);
    if (got == 0) {
        return "the file is empty";
    }
    if (got < sizeof signature || SDL_memcmp(signature, PNG_SIGNATURE, sizeof signature) != 0) {
        return "not a PNG picture";
    }
    for (bool first = true;; first = false) {
        Uint8 head[8]; // the chunk's length and type
        if (SDL_RWread(file, head, 1, sizeof head) != sizeof head) {
            return "the picture is cut short";
        }
        const Uint32 length = big_endian_32(head);
        const bool header_chunk = SDL_memcmp(head + 4, "IHDR", 4) == 0;
        if (first != header_chunk || (header_chunk && length != 13) || length > 0x7FFFFFFFu) {
            return "the picture is damaged";
        }
        Uint32 crc = crc32_update(0xFFFFFFFFu, head + 4, 4);
        Uint8 block[4096];
        for (Uint32 left = length; left > 0;) {
            const size_t want = left < sizeof block ? left : sizeof block;
            if (SDL_RWread(file, block, 1, want) != want) {
                return "the picture is cut short";
            }
            if (header_chunk) {
                // Width and height, before the rest of the file is even read.
                const std::string refusal =
                    size_refusal(big_endian_32(block), big_endian_32(block + 4));
                if (!refusal.empty()) {
                    return refusal;
                }
            }
            crc = crc32_update(crc, block, want);
            left -= Uint32(want);
        }
        Uint8 stored[4];
        if (SDL_RWread(file, stored, 1, sizeof stored) != sizeof stored) {
            return "the picture is cut short";
        }
        if (big_endian_32(stored) != ~crc) {
            return "the picture is damaged";
        }
        if (SDL_memcmp(head + 4, "IEND", 4) == 0) {
            SDL_RWseek(file, 0, RW_SEEK_SET);
            return "";
        }
    }
}

void report_unloaded(const std::string& path, const std::string& why) {
    // A game started from the wrong folder shows a black window; say why.
    std::fprintf(stderr, "kelvra: cannot load %s: %s\n", path.c_str(), why.c_str());
}

} // namespace

SDL_Surface* loadSurface(std::string path) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr) {
        report_unloaded(path, SDL_GetError());
        return nullptr;
    }
    const std::string refusal = refusal_before_decoding(file);
    if (!refusal.empty()) {
        SDL_RWclose(file);
        report_unloaded(path, refusal);
        return nullptr;
    }
    // Decoded from the file already checked, not opened again by name.
    SDL_Surface* loadedSurface = IMG_Load_RW(file, 1);
    if (loadedSurface == nullptr) {
        report_unloaded(path, IMG_GetError());
        return nullptr;
    }
    // Converted once here, so that every frame copies between like formats.
    SDL_Surface* optimizedSurface = SDL_ConvertSurface(loadedSurface, screen->format, 0);
    SDL_FreeSurface(loadedSurface);
    if (optimizedSurface == nullptr) {
        report_unloaded(path, SDL_GetError());
    }
    return optimizedSurface;
}

void incarca_imagini() {
    backgroud_menu = loadSurface("background.png");
    help = loadSurface("help.png");
    background_joc = loadSurface("background_joc2.png");
    game_over = loadSurface("game_over.png");
    inel[1].imag = loadSurface("inel_1.png");
    inel[2].imag = loadSurface("inel_2.png");
    inel[3].imag = loadSurface("inel_3.png");
    inel[4].imag = loadSurface("inel_4.png");
    inel[5].imag = loadSurface("inel_5.png");
}

void apply_surface(int x, int y, SDL_Surface* source, SDL_Surface* destination, SDL_Rect* clip) {
    if (source == nullptr || destination == nullptr) {
        return; // an empty picture draws nothing
    }
    // A picture wholly outside the destination draws nothing. Skipping it here keeps SDL's
    // clipping arithmetic away from positions near the int range, where it would overflow.
    const SDL_Rect& bounds = destination->clip_rect;
    const int64_t width = clip != nullptr ? clip->w : source->w;
    const int64_t height = clip != nullptr ? clip->h : source->h;
    if (int64_t{x} >= int64_t{bounds.x} + bounds.w || int64_t{x} + width <= bounds.x ||
        int64_t{y} >= int64_t{bounds.y} + bounds.h || int64_t{y} + height <= bounds.y) {
        return;
    }
    SDL_Rect offset; // only x and y matter: a blit's destination gives just the position
    offset.x = x;
    offset.y = y;
    SDL_UpperBlit(source, clip, destination, &offset);
}

#ifdef __EMSCRIPTEN__
namespace {

// Whether the surface holds the frame last given to the canvas; if not, it becomes that frame.
// Compared eight bytes at a time: the byte loop of the browser's memcmp costs as much as a copy.
bool same_as_shown(const SDL_Surface* surface) {
    static std::vector<uint64_t> shown;
    const size_t size = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
    const auto* pixels = static_cast<const unsigned char*>(surface->pixels);
    const size_t words = size / 8; // a pitch is a multiple of 4, a frame's height even or not
    bool same = shown.size() == words + 1;
    for (size_t i = 0; same && i < words; ++i) {
        uint64_t word;
        std::memcpy(&word, pixels + i * 8, 8);
        same = word == shown[i];
    }
    uint64_t tail = 0;
    std::memcpy(&tail, pixels + words * 8, size - words * 8);
    if (same && tail == shown[words]) {
        return true;
    }
    shown.resize(words + 1);
    std::memcpy(shown.data(), pixels, words * 8);
    shown[words] = tail;
    return false;
}

} // namespace
#endif

#ifdef __EMSCRIPTEN__
bool new_frame_shown = false;
#endif

void present_window() {
#ifdef __EMSCRIPTEN__
    // The browser: SDL copies each frame onto the canvas pixel by pixel in script, and the page
    // then repaints, which is most of what a screen at rest costs there. The canvas keeps what
    // it was given, so a frame the same as the one it shows is not copied again.
    if (same_as_shown(screen)) {
        return;
    }
    new_frame_shown = true;
#endif
    SDL_UpdateWindowSurface(window);
#ifdef _WIN32
    // Windows may hold SDL's GDI copy of the frame back until the thread next looks at its
    // messages (Wine does), and the game waits on its winning board and on its game-over
    // picture without looking, so neither would reach the screen; the Windows guide,
    // platforms/windows/README.md, says more. Hand the GDI batch over, and look at the message
    // queue without waiting and without taking anything from it: the events stay queued for
    // the game's next drain.
    GdiFlush();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
#endif
}

namespace {

// A ring is centred by the width from the lengths file, not by its picture's own width.
// The halving truncates toward zero.
int ring_left(int peg, int ring) {
    return saturate_to_int32(int64_t{turn[peg].x_turn} - inel[ring].lungime / 2);
}

} // namespace

void afisare_joc(int i, int num_inel) {
    apply_surface(0, 0, background_joc, screen, nullptr);
    for (int p = 1; p <= PEG_COUNT; ++p) {
        // Each stack is rebuilt up from the base line on every frame; y_turn is not used.
        int64_t lat_turn = BASE_LINE_Y;
        for (int k = 1; k <= turn[p].nr_inel; ++k) {
            const int r = turn[p].V[k];
            lat_turn -= inel[r].latime;
            // A ring without a picture still takes up its height.
            apply_surface(ring_left(p, r), saturate_to_int32(lat_turn), inel[r].imag, screen,
                          nullptr);
        }
    }
    if (i != 0) {
        // The lifted ring hovers over the peg it came from, above everything else.
        apply_surface(ring_left(i, num_inel), LIFTED_RING_Y, inel[num_inel].imag, screen, nullptr);
    }
    present_window();
}

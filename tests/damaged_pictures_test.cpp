// Pictures are the player's to replace: a damaged, odd-sized or oversized file under a
// picture's name is loaded or refused with one line on stderr, and the game plays on.
#include "support.h"

#include <SDL_image.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

using Bytes = std::string;

Bytes read_file(const std::string& name) {
    // Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
    // string and no error.
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& name, const Bytes& bytes) {
    write_text_file(name, bytes);
}

Uint32 crc32(const Bytes& bytes) {
    Uint32 crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from 0 gives a mask of all ones when that bit is set and 0
            // otherwise, so the constant is mixed in without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

Bytes big_endian(Uint32 value) {
    // The highest byte goes first, as PNG stores its numbers: 50000 is 0xC350 and becomes 00 00 C3
    // 50. The casts are needed because a brace list refuses narrowing.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

Bytes png_chunk(const Bytes& type, const Bytes& data) {
    // The length counts the data alone, while the checksum covers type and data but not the
    // length. Getting either wrong would have the file refused as damaged instead of for its size.
    return big_endian(Uint32(data.size())) + type + data + big_endian(crc32(type + data));
}

// A well-formed PNG of about 70 bytes whose header declares width x height RGB pixels and
// whose image data is one empty deflate block: the decoder trusts the header and builds a
// picture of the declared size, every row of it missing.
void write_declared_png(const std::string& name, Uint32 width, Uint32 height) {
    const Bytes header = big_endian(width) + big_endian(height) + Bytes{8, 2, 0, 0, 0};
    // A brace list keeps the zero bytes, where a string built from a plain literal would end at
    // the first of them.
    const Bytes empty_zlib_stream = {0x78,       0x01, 0x01, 0x00, 0x00, char(0xFF),
                                     char(0xFF), 0x00, 0x00, 0x00, 0x01};
    write_bytes(name, Bytes{char(0x89), 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} +
                          png_chunk("IHDR", header) + png_chunk("IDAT", empty_zlib_stream) +
                          png_chunk("IEND", ""));
}

// Returns a reference to the global slot itself, so a call made after loading sees the new
// picture. A name not compared here must have its ring digit at index 5: "inel_3.png" gives slot
// 3.
SDL_Surface*& slot_of(const std::string& name) {
    if (name == "background.png")
        return backgroud_menu;
    if (name == "help.png")
        return help;
    if (name == "background_joc2.png")
        return background_joc;
    if (name == "game_over.png")
        return game_over;
    return inel[name[5] - '0'].imag; // inel_N.png
}

long peak_resident_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // This is the highest value the process has reached, in kilobytes on Linux, and it never
    // falls. Memory taken and freed again during a load therefore still shows.
    return usage.ru_maxrss;
}

struct PictureCase {
    const char* what;
    const char* file;
    std::function<void(const std::string&)> write; // writes the case under the file's name
    bool loaded;
    const char* why; // part of the stderr line's reason when refused
};

// Names the case in test listings, instead of its bytes.
void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.what << " as " << c.file;
}

// The size rows pin down two limits. 16384 x 2 loads and 16385 x 1 does not, which bounds a side;
// 9000 x 9000 is refused although both sides are well below that, which bounds the whole area.
const PictureCase picture_cases[] = {
    {"a picture cut short in its pixel data", "background_joc2.png",
     [](const std::string& name) {
         write_picture(name, WINDOW_WIDTH, WINDOW_HEIGHT, BOARD_COLOUR);
         const Bytes whole = read_file(name);
         // Keeping the first half leaves the header whole and readable, so the fault can be found
         // only in the data that follows it.
         write_bytes(name, whole.substr(0, whole.size() / 2));
     },
     false, "cut short"},
    {"a picture with one byte of its pixel data changed", "inel_3.png",
     [](const std::string& name) {
         write_picture(name, 120, 26, RING_COLOURS[3]);
         Bytes bytes = read_file(name);
         // The end chunk takes the last 12 bytes and the checksum before it 4 more, so this offset
         // falls on a data byte. Flipping one bit keeps every length right and breaks just the
         // checksum.
         bytes[bytes.size() - 20] ^= 0x10; // inside the last data chunk, before the end chunk
         write_bytes(name, bytes);
     },
     false, "damaged"},
    {"a picture cut short inside its header", "inel_2.png",
     [](const std::string& name) { write_bytes(name, read_file("inel_1.png").substr(0, 20)); },
     false, "cut short"},
    {"a file of zero bytes", "game_over.png",
     [](const std::string& name) { write_bytes(name, ""); }, false, "the file is empty"},
    {"a text file", "help.png",
     [](const std::string& name) { write_bytes(name, "Morsela si Ivu\nnot a picture\n"); }, false,
     "not a PNG picture"},
    {"a BMP picture under a PNG name", "inel_4.png",
     [](const std::string& name) {
         write_picture(name, 90, 24, RING_COLOURS[4], PictureFormat::bmp);
     },
     false, "not a PNG picture"},
    {"a 1 x 1 board picture", "background_joc2.png",
     [](const std::string& name) { write_picture(name, 1, 1, BOARD_COLOUR); }, true, ""},
    {"a 1 x 1 menu picture", "background.png",
     [](const std::string& name) { write_picture(name, 1, 1, MENU_COLOUR); }, true, ""},
    {"a ring picture larger than the window", "inel_1.png",
     [](const std::string& name) { write_picture(name, 1000, 700, RING_COLOURS[1]); }, true, ""},
    {"a picture exactly as wide as the limit", "inel_3.png",
     [](const std::string& name) { write_picture(name, 16384, 2, RING_COLOURS[3]); }, true, ""},
    {"a picture one pixel wider than the limit", "inel_3.png",
     [](const std::string& name) { write_picture(name, 16385, 1, RING_COLOURS[3]); }, false,
     "16385 x 1 pixels is too large"},
    {"a header declaring 50000 pixels across", "background.png",
     [](const std::string& name) { write_declared_png(name, 50000, 1); }, false,
     "50000 x 1 pixels is too large"},
    {"a header declaring 50000 pixels down", "inel_5.png",
     [](const std::string& name) { write_declared_png(name, 1, 50000); }, false,
     "1 x 50000 pixels is too large"},
    {"a header declaring 9000 x 9000 pixels, more than an 8K screen", "help.png",
     [](const std::string& name) { write_declared_png(name, 9000, 9000); }, false,
     "9000 x 9000 pixels is too large"},
    {"a header declaring the largest size a PNG can", "background_joc2.png",
     [](const std::string& name) { write_declared_png(name, 0x7FFFFFFF, 0x7FFFFFFF); }, false,
     "too large"},
};

// Prepares the files but leaves the loading to the test, which has to measure memory and capture
// stderr around that one call.
class DamagedPictureTest : public testing::TestWithParam<PictureCase> {
  protected:
    void SetUp() override {
        start_game_once();
        start_new_run();
        reset_game_state();
        // A full set of good pictures is written first and the case then replaces one of them. The
        // header case depends on this order, as it copies the start of inel_1.png.
        write_pictures(DEFAULT_LENGTHS);
        GetParam().write(GetParam().file);
        reopen_lengths_file();
    }
};

// Plays Play, one move and back to a fresh pass, drawing every frame with the odd picture.
void play_a_move() {
    status_joc = SCREEN_MENU;
    push_press(300, 300); // Play
    run_pass();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(status_joc, SCREEN_GAME);
    // The first press is placed straight in e, where the move finds its source peg; the second
    // waits in the queue until the move asks for a target.
    e = press_on_peg(1);
    push_press(peg_x(2), FIXTURE_PEG_Y);
    selectare_inel();
    afisare_joc(0, 0);
    EXPECT_EQ(stack_of(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(stack_of(2), (std::vector<int>{5}));
    run_pass();
    EXPECT_FALSE(end_game);
}

} // namespace

TEST_P(DamagedPictureTest, IsLoadedOrRefusedWithOneLineAndTheGamePlaysOn) {
    const PictureCase& c = GetParam();
    const long peak_before = peak_resident_kb();
    testing::internal::CaptureStderr();
    incarca_imagini();
    const std::string message = testing::internal::GetCapturedStderr();
    // A refused picture is never decoded: nothing near its declared size is ever allocated.
    EXPECT_LT(peak_resident_kb() - peak_before, 64 * 1024) << "kB more at the peak";

    if (c.loaded) {
        // An ASSERT, because the next line reads through the pointer.
        ASSERT_NE(slot_of(c.file), nullptr);
        EXPECT_EQ(slot_of(c.file)->format->format, screen->format->format);
        EXPECT_EQ(message, "");
    } else {
        EXPECT_EQ(slot_of(c.file), nullptr);
        const std::string line = std::string("kelvra: cannot load ") + c.file + ": ";
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(message.rfind(line, 0), 0u) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    // A refused picture has left its slot null, so the round below also shows that menu, move and
    // board frame cope without it.
    initializare_joc();
    play_a_move();
}

INSTANTIATE_TEST_SUITE_P(OddPictures, DamagedPictureTest, testing::ValuesIn(picture_cases),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             // GoogleTest does not accept spaces or punctuation in these names, so
                             // just letters and digits are kept: "a 1 x 1 board picture" becomes
                             // "a1x1boardpicture". Two cases must not shrink to the same name.
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0'; ++c) {
                                 if (SDL_isalnum(*c)) {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

class ClippedPictureTest : public GameTest {};

TEST_F(ClippedPictureTest, TinyScreenPicturesCoverOnlyTheirOnePixel) {
    reset_game_state();
    write_pictures(DEFAULT_LENGTHS);
    // Replaces two files of the complete set, so the rings keep their normal pictures.
    write_picture("background.png", 1, 1, MENU_COLOUR);
    write_picture("background_joc2.png", 1, 1, BOARD_COLOUR);
    reopen_lengths_file();
    incarca_imagini();
    initializare_joc();
    meniu();
    EXPECT_EQ(pixel_at(0, 0), MENU_COLOUR);
    // Black beside the single coloured pixel shows that the small picture is neither stretched nor
    // repeated over the window.
    EXPECT_EQ(pixel_at(1, 0), (Colour{0, 0, 0}));
    afisare_joc(0, 0);
    EXPECT_EQ(pixel_at(0, 0), BOARD_COLOUR);
    EXPECT_EQ(pixel_at(799, 599), (Colour{0, 0, 0}));
    EXPECT_EQ(find_colour(RING_COLOURS[1]).box.y, 510); // the rings stand where they always do
}

TEST_F(ClippedPictureTest, RingLargerThanTheWindowIsCutAtTheWindowsEdges) {
    reset_game_state();
    write_pictures(DEFAULT_LENGTHS);
    write_picture("inel_1.png", 1000, 700, RING_COLOURS[1]);
    reopen_lengths_file();
    incarca_imagini();
    initializare_joc();
    afisare_joc(0, 0);
    // Ring 1 lands at (60, 510) by its lengths and runs off the right and bottom edges.
    const ColourArea ring = find_colour(RING_COLOURS[1]);
    // The left edge is 150 - 180 / 2 = 60, from the width in the lengths file and not the
    // picture's 1000. From there the picture would reach x = 1060 and y = 1210, so 740 x 90 pixels
    // remain visible.
    EXPECT_EQ(ring.box.x, 60);
    EXPECT_EQ(ring.box.y, 510);
    EXPECT_EQ(ring.box.x + ring.box.w, WINDOW_WIDTH);
    EXPECT_EQ(ring.box.y + ring.box.h, WINDOW_HEIGHT);
    EXPECT_EQ(pixel_at(799, 599), RING_COLOURS[1]);
    EXPECT_EQ(find_colour(RING_COLOURS[2]).box.y, 482); // ring 2 still drawn on top of it
}

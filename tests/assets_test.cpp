// Checks the game's pictures and lengths file against the places where the
// game draws them and takes clicks.
//
// Build with -DKELVRA_ASSETS_DIR='"/path/to/assets"'.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef KELVRA_ASSETS_DIR
#error "KELVRA_ASSETS_DIR must be defined as the assets folder, as a string literal"
#endif

namespace {

const std::string kAssets = KELVRA_ASSETS_DIR;

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;
constexpr int kBaseY = 540;    // ring 1's bottom edge rests on this line
constexpr int kHoverTop = 100; // a lifted ring is drawn with its top edge here

// Two colours "differ strongly" when some channel differs by more than this.
constexpr int kStrong = 48;

struct Region {
    int x0, x1, y0, y1; // inclusive
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

const Region kPegRegions[3] = {
    {21, 279, 151, 539},
    {301, 499, 151, 539},
    {521, 719, 151, 539},
};

struct Rgb {
    int r, g, b;
};

int difference(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A picture loaded the way the game loads it, readable pixel by pixel.
class Picture {
  public:
    explicit Picture(const std::string& name) {
        const std::string path = kAssets + "/" + name;
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (loaded == nullptr) {
            error_ = path + ": " + IMG_GetError();
            return;
        }
        surface_.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
        SDL_FreeSurface(loaded);
        if (!surface_) {
            error_ = path + ": " + SDL_GetError();
        }
    }

    bool ok() const { return surface_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }

    Rgb at(int x, int y) const {
        const Uint8* p = pixel(x, y);
        return {p[0], p[1], p[2]};
    }
    int alpha(int x, int y) const { return pixel(x, y)[3]; }

  private:
    const Uint8* pixel(int x, int y) const {
        return static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch + x * 4;
    }

    struct Free {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    std::unique_ptr<SDL_Surface, Free> surface_;
    std::string error_;
};

struct Lengths {
    int peg_x[3];
    int ring_w[5];
    int ring_h[5];
};

// Reads lungimi.in: exactly 13 decimal integers separated by whitespace.
bool read_lengths(Lengths& out, std::string& why) {
    std::ifstream in(kAssets + "/lungimi.in");
    if (!in) {
        why = "cannot open lungimi.in";
        return false;
    }
    std::vector<int> values;
    std::string word;
    while (in >> word) {
        const bool decimal =
            !word.empty() && std::all_of(word.begin(), word.end(),
                                         [](unsigned char c) { return std::isdigit(c) != 0; });
        if (!decimal || word.size() > 6) {
            why = "not a decimal integer: '" + word + "'";
            return false;
        }
        values.push_back(std::stoi(word));
    }
    if (values.size() != 13) {
        why = "expected 13 numbers, found " + std::to_string(values.size());
        return false;
    }
    for (int p = 0; p < 3; ++p) {
        out.peg_x[p] = values[p];
    }
    for (int r = 0; r < 5; ++r) {
        out.ring_w[r] = values[3 + 2 * r];
        out.ring_h[r] = values[4 + 2 * r];
    }
    return true;
}

Lengths lengths_or_fail() {
    Lengths l{};
    std::string why;
    if (!read_lengths(l, why)) {
        ADD_FAILURE() << why;
    }
    return l;
}

int stack_height(const Lengths& l) {
    int sum = 0;
    for (int h : l.ring_h) {
        sum += h;
    }
    return sum;
}

int tallest_ring(const Lengths& l) {
    return *std::max_element(l.ring_h, l.ring_h + 5);
}

// The colour most of a picture is painted in: the per-channel median.
Rgb body_colour(const Picture& pic) {
    std::vector<int> ch[3];
    for (int y = 0; y < pic.height(); ++y) {
        for (int x = 0; x < pic.width(); ++x) {
            const Rgb c = pic.at(x, y);
            ch[0].push_back(c.r);
            ch[1].push_back(c.g);
            ch[2].push_back(c.b);
        }
    }
    int m[3];
    for (int i = 0; i < 3; ++i) {
        std::nth_element(ch[i].begin(), ch[i].begin() + ch[i].size() / 2, ch[i].end());
        m[i] = ch[i][ch[i].size() / 2];
    }
    return {m[0], m[1], m[2]};
}

double distance(Rgb a, Rgb b) {
    const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

TEST(Lengths, RingsNarrowUpwardAndFitOnEveryPeg) {
    Lengths l{};
    std::string why;
    ASSERT_TRUE(read_lengths(l, why)) << why;

    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE("peg " + std::to_string(p + 1));
        EXPECT_GT(l.peg_x[p], kPegRegions[p].x0 - 1);
        EXPECT_LT(l.peg_x[p], kPegRegions[p].x1 + 1);
    }
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE("ring " + std::to_string(r + 1));
        EXPECT_GT(l.ring_h[r], 0);
        EXPECT_GT(l.ring_w[r], 0);
        if (r > 0) {
            EXPECT_LT(l.ring_w[r], l.ring_w[r - 1]) << "rings must narrow strictly upward";
        }
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE("on peg " + std::to_string(p + 1));
            const int left = l.peg_x[p] - l.ring_w[r] / 2;
            const int right = left + l.ring_w[r] - 1;
            EXPECT_GE(left, kPegRegions[p].x0);
            EXPECT_LE(right, kPegRegions[p].x1);
        }
    }
    // A full stack stays inside the pegs' click regions and below the hovering ring.
    EXPECT_GE(kBaseY - stack_height(l), kPegRegions[0].y0);
    EXPECT_GT(kBaseY - stack_height(l), kHoverTop + tallest_ring(l));
}

TEST(Pictures, AllNineLoadOpaqueAtTheirSizes) {
    const Lengths l = lengths_or_fail();
    struct Case {
        std::string name;
        int w, h;
    };
    std::vector<Case> cases = {
        {"background.png", kScreenW, kScreenH},
        {"help.png", kScreenW, kScreenH},
        {"background_joc2.png", kScreenW, kScreenH},
        {"game_over.png", kScreenW, kScreenH},
    };
    for (int r = 0; r < 5; ++r) {
        cases.push_back({"inel_" + std::to_string(r + 1) + ".png", l.ring_w[r], l.ring_h[r]});
    }

    std::vector<Rgb> ring_colours;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = kAssets + "/" + c.name;
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        ASSERT_NE(rw, nullptr) << SDL_GetError();
        EXPECT_TRUE(IMG_isPNG(rw));
        SDL_RWclose(rw);

        Picture pic(c.name);
        ASSERT_TRUE(pic.ok()) << pic.error();
        EXPECT_EQ(pic.width(), c.w);
        EXPECT_EQ(pic.height(), c.h);
        // The window has no alpha: a see-through pixel would show as a solid colour.
        int clear = 0;
        for (int y = 0; y < pic.height(); ++y) {
            for (int x = 0; x < pic.width(); ++x) {
                clear += pic.alpha(x, y) != 255;
            }
        }
        EXPECT_EQ(clear, 0) << "pixels that are not fully opaque";
        if (c.name.rfind("inel_", 0) == 0) {
            ring_colours.push_back(body_colour(pic));
        }
    }
    // Five clearly different ring colours (distance between their main colours in RGB).
    for (size_t a = 0; a < ring_colours.size(); ++a) {
        for (size_t b = a + 1; b < ring_colours.size(); ++b) {
            EXPECT_GT(distance(ring_colours[a], ring_colours[b]), 60.0)
                << "rings " << a + 1 << " and " << b + 1 << " look alike";
        }
    }
}

// A button is the pixels that stand out from the plain background around its
// click region. They must fill much of the region, and none of them may
// spill out of it into the surrounding band.
TEST(Buttons, DrawnWhollyInsideTheirClickRegions) {
    struct Case {
        std::string picture;
        std::string label;
        Region region;
        std::vector<Region> others; // other buttons on the same picture
    };
    const Region play{261, 464, 241, 347};
    const Region help{261, 465, 361, 462};
    const Region exit{271, 479, 491, 596};
    const Region back{21, 189, 511, 579};
    const std::vector<Case> cases = {
        {"background.png", "Play", play, {help, exit}},
        {"background.png", "Help", help, {play, exit}},
        {"background.png", "Exit", exit, {play, help}},
        {"help.png", "Back", back, {}},
    };
    constexpr int kBand = 24; // how far around the region is searched for spill

    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture + " " + c.label);
        Picture pic(c.picture);
        ASSERT_TRUE(pic.ok()) << pic.error();
        auto in_other = [&](int x, int y) {
            return std::any_of(c.others.begin(), c.others.end(),
                               [&](const Region& o) { return o.contains(x, y); });
        };
        auto inside = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < pic.width() && y < pic.height();
        };

        // The background: the median colour of a thin frame 3 to 6 pixels outside the region.
        std::vector<Rgb> frame;
        const Region outer{c.region.x0 - 6, c.region.x1 + 6, c.region.y0 - 6, c.region.y1 + 6};
        const Region inner{c.region.x0 - 3, c.region.x1 + 3, c.region.y0 - 3, c.region.y1 + 3};
        for (int y = outer.y0; y <= outer.y1; ++y) {
            for (int x = outer.x0; x <= outer.x1; ++x) {
                if (inside(x, y) && !inner.contains(x, y) && !in_other(x, y)) {
                    frame.push_back(pic.at(x, y));
                }
            }
        }
        ASSERT_GT(frame.size(), 100u);
        auto median = [&](int Rgb::*channel) {
            std::vector<int> v;
            for (const Rgb& p : frame) {
                v.push_back(p.*channel);
            }
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        const Rgb bg{median(&Rgb::r), median(&Rgb::g), median(&Rgb::b)};
        size_t plain = 0;
        for (const Rgb& p : frame) {
            plain += difference(p, bg) <= kStrong;
        }
        EXPECT_GE(plain * 100, frame.size() * 98) << "the region's surroundings are not plain";

        int count = 0;
        int bx0 = kScreenW, bx1 = -1, by0 = kScreenH, by1 = -1;
        for (int y = c.region.y0 - kBand; y <= c.region.y1 + kBand; ++y) {
            for (int x = c.region.x0 - kBand; x <= c.region.x1 + kBand; ++x) {
                if (!inside(x, y) || in_other(x, y) || difference(pic.at(x, y), bg) <= kStrong) {
                    continue;
                }
                count += c.region.contains(x, y);
                bx0 = std::min(bx0, x);
                bx1 = std::max(bx1, x);
                by0 = std::min(by0, y);
                by1 = std::max(by1, y);
            }
        }
        ASSERT_GT(count, 0) << "no button drawn";
        EXPECT_GE(bx0, c.region.x0);
        EXPECT_LE(bx1, c.region.x1);
        EXPECT_GE(by0, c.region.y0);
        EXPECT_LE(by1, c.region.y1);
        EXPECT_GE(count * 10, c.region.width() * c.region.height() * 3)
            << "the button covers too little of its region";
        EXPECT_GE((bx1 - bx0 + 1) * 10, c.region.width() * 6);
        EXPECT_GE((by1 - by0 + 1) * 10, c.region.height() * 5);
    }
}

TEST(Board, CalmHoverBandVisiblePegsAndBaseLine) {
    const Lengths l = lengths_or_fail();
    Picture board("background_joc2.png");
    ASSERT_TRUE(board.ok()) << board.error();
    ASSERT_EQ(board.width(), kScreenW);
    ASSERT_EQ(board.height(), kScreenH);

    const int between[2] = {(l.peg_x[0] + l.peg_x[1]) / 2, (l.peg_x[1] + l.peg_x[2]) / 2};
    const int above_stack = kBaseY - stack_height(l) - 10;
    const int band_bottom = kHoverTop + tallest_ring(l) + 5;

    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE("peg " + std::to_string(p + 1));
        const int px = l.peg_x[p];

        // Where a lifted ring hovers the board is plain.
        const Rgb first = board.at(px, kHoverTop);
        int worst = 0;
        for (int y = kHoverTop; y <= band_bottom; ++y) {
            for (int x = std::max(0, px - 100); x <= std::min(kScreenW - 1, px + 100); ++x) {
                worst = std::max(worst, difference(board.at(x, y), first));
            }
        }
        EXPECT_LE(worst, 10) << "the hover band is busy";

        // The peg shows just above the base and above a full stack of rings,
        // and the pixels at its centre line are the peg's.
        for (int y : {kBaseY - 1, above_stack}) {
            SCOPED_TRACE("row " + std::to_string(y));
            const Rgb bg = board.at(between[p == 2 ? 1 : 0], y);
            auto is_peg = [&](int x) { return difference(board.at(x, y), bg) > kStrong; };
            ASSERT_TRUE(is_peg(px)) << "peg not visible";
            int left = px, right = px;
            while (left > 0 && is_peg(left - 1)) {
                --left;
            }
            while (right < kScreenW - 1 && is_peg(right + 1)) {
                ++right;
            }
            if (y == above_stack) {
                // Its column is centred on the peg's x, like the rings drawn on it.
                EXPECT_LE(std::abs(left + right + 1 - 2 * px), 2) << left << ".." << right;
                EXPECT_GE(right - left + 1, 6);
                EXPECT_LE(right - left + 1, 40);
            }
        }

        // The peg's top ends clearly below the hovering ring and inside its click region.
        const int clear_to = std::max(kHoverTop + tallest_ring(l) + 10, kPegRegions[p].y0 - 1);
        for (int y = kHoverTop; y <= clear_to; ++y) {
            const Rgb bg = board.at(between[p == 2 ? 1 : 0], y);
            EXPECT_LE(difference(board.at(px, y), bg), kStrong / 2) << "peg reaches row " << y;
        }
    }

    // The base's top edge is the line the rings stand on.
    for (int x : between) {
        SCOPED_TRACE("x " + std::to_string(x));
        EXPECT_GT(difference(board.at(x, kBaseY), board.at(x, kBaseY - 2)), kStrong);
        EXPECT_LE(difference(board.at(x, kBaseY - 1), board.at(x, kBaseY - 2)), 12);
    }
}

} // namespace

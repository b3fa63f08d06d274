// What a frame of the board costs, next to the same blits made bare and to a plain memory copy
// of the same bytes; what the start-up costs; and the peak resident memory. Runs under SDL's
// dummy video driver with the game's own pictures and lengths file.
//
//   build/bench/kelvra_bench            nine repetitions, interleaved, ratios from their medians
//   build/bench/kelvra_bench --benchmark_repetitions=25
#include "game.h"
#include "game_state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

bool started = false;

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// As the entry starts the game, without the main loop.
void start_up() {
    init();
    incarca_imagini();
    initializare_joc();
    started = true;
}

// Everything the start-up made, undone, and the lengths file ready to be read again.
void shut_down() {
    free_pictures_and_clear_tables();
    SDL_DestroyWindow(window);
    window = nullptr;
    screen = nullptr;
    SDL_Quit();
    fin.close();
    fin.clear();
    fin.open("lungimi.in");
    started = false;
}

void ensure_started() {
    if (!started) {
        start_up();
    }
}

// Where the board frame puts each ring of the starting position.
std::vector<SDL_Rect> starting_ring_places() {
    std::vector<SDL_Rect> places;
    int y = BASE_LINE_Y;
    for (int k = 1; k <= turn[1].nr_inel; ++k) {
        const inele& ring = inel[turn[1].V[k]];
        y -= ring.latime;
        places.push_back({turn[1].x_turn - ring.lungime / 2, y, 0, 0});
    }
    return places;
}

size_t frame_bytes() {
    size_t bytes = size_t(WINDOW_WIDTH) * WINDOW_HEIGHT * 4;
    for (int r = 1; r <= RING_COUNT; ++r) {
        bytes += size_t(inel[r].imag->w) * inel[r].imag->h * 4;
    }
    return bytes;
}

void BM_Frame(benchmark::State& state) {
    ensure_started();
    for (auto _ : state) {
        afisare_joc(0, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes()));
}

void BM_BareBlits(benchmark::State& state) {
    ensure_started();
    const std::vector<SDL_Rect> places = starting_ring_places();
    for (auto _ : state) {
        SDL_Rect board{0, 0, 0, 0};
        SDL_BlitSurface(background_joc, nullptr, screen, &board);
        for (size_t k = 0; k < places.size(); ++k) {
            SDL_Rect place = places[k]; // a blit writes the clipped rectangle back
            SDL_BlitSurface(inel[turn[1].V[k + 1]].imag, nullptr, screen, &place);
        }
        SDL_UpdateWindowSurface(window);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes()));
}

// The parts of the bare frame on their own: the board picture's blit, and the present.
void BM_BoardBlitOnly(benchmark::State& state) {
    ensure_started();
    for (auto _ : state) {
        SDL_Rect board{0, 0, 0, 0};
        SDL_BlitSurface(background_joc, nullptr, screen, &board);
    }
}

void BM_PresentOnly(benchmark::State& state) {
    ensure_started();
    for (auto _ : state) {
        SDL_UpdateWindowSurface(window);
    }
}

void BM_Memcpy(benchmark::State& state) {
    ensure_started();
    const size_t bytes = frame_bytes();
    std::vector<unsigned char> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// A click on no button taken by the event drain: the press, a motion and the release queued
// in SDL's queue, then drained.
void BM_DrainAClick(benchmark::State& state) {
    ensure_started();
    SDL_Event events[3]{};
    events[0].button = {SDL_MOUSEBUTTONDOWN, 0, 0, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, 5, 5};
    events[1].motion = {SDL_MOUSEMOTION, 0, 0, 0, SDL_BUTTON_LMASK, 6, 5, 1, 0};
    events[2].button = {SDL_MOUSEBUTTONUP, 0, 0, 0, SDL_BUTTON_LEFT, SDL_RELEASED, 1, 0, 6, 5};
    for (auto _ : state) {
        SDL_PeepEvents(events, 3, SDL_ADDEVENT, 0, 0);
        drain_events();
    }
    e = SDL_Event{};
}

void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (started) {
            shut_down();
        }
        state.ResumeTiming();
        start_up();
    }
}

BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBlits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardBlitOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrainAClick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

// The console's report, keeping each benchmark's median real time for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> median_ns;
    std::map<std::string, double> single_ns; // when run without repetitions

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double ns = run.GetAdjustedRealTime() * to_ns(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                median_ns[run.run_name.function_name] = ns;
            } else if (run.run_type == Run::RT_Iteration) {
                single_ns[run.run_name.function_name] = ns;
            }
        }
    }

    double time_of(const std::string& name) const {
        const auto median = median_ns.find(name);
        if (median != median_ns.end()) {
            return median->second;
        }
        const auto single = single_ns.find(name);
        return single != single_ns.end() ? single->second : 0.0;
    }

  private:
    static double to_ns(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
};

void print_ratio(const MedianReporter& reporter, const char* what, const char* over,
                 const char* under) {
    const double top = reporter.time_of(over);
    const double bottom = reporter.time_of(under);
    if (top > 0 && bottom > 0) {
        std::printf("  %-34s %6.3f\n", what, top / bottom);
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The game finds its data by bare name in the working folder; the lengths stream opened
    // before main looked in the folder the benchmark was started from.
    if (chdir(KELVRA_ASSETS_DIR) != 0) {
        std::perror("kelvra_bench: " KELVRA_ASSETS_DIR);
        return 1;
    }
    fin.close();
    fin.clear();
    fin.open("lungimi.in");

    start_up();
    const long rss_after_start_kb = peak_rss_kb();

    std::vector<char*> args(argv, argv + argc);
    bool repetitions_given = false;
    for (int i = 1; i < argc; ++i) {
        repetitions_given =
            repetitions_given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    }
    char repetitions[] = "--benchmark_repetitions=9";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    // Repetitions of the three frame-sized benchmarks taken in shuffled turns, so that a busy
    // spell of a shared machine falls on all of them rather than on one.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitions_given) {
        args.push_back(repetitions);
        args.push_back(aggregates);
        args.push_back(interleave);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios of median real times (one run):\n");
    print_ratio(reporter, "frame / bare blits (goal <= 1.05)", "BM_Frame", "BM_BareBlits");
    print_ratio(reporter, "frame / memcpy of the same bytes", "BM_Frame", "BM_Memcpy");
    print_ratio(reporter, "bare blits / memcpy", "BM_BareBlits", "BM_Memcpy");
    print_ratio(reporter, "drain of a click / frame", "BM_DrainAClick", "BM_Frame");
    const double bare = reporter.time_of("BM_BareBlits");
    const double board = reporter.time_of("BM_BoardBlitOnly");
    const double present = reporter.time_of("BM_PresentOnly");
    if (bare > 0 && board > 0 && present > 0) {
        std::printf("Of the bare frame's median: board blit %.0f%%, present %.0f%%, the five ring "
                    "blits and the rest %.0f%%\n",
                    100 * board / bare, 100 * present / bare,
                    100 * (bare - board - present) / bare);
    }
    ensure_started();
    std::printf("Bytes a frame moves: %zu\n", frame_bytes());
    std::printf("Peak resident memory: %ld kB after the first start-up, %ld kB at the end\n",
                rss_after_start_kb, peak_rss_kb());
    return 0;
}

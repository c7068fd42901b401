// The history at its bound: one frame (NewFrame to Render, no renderer) with the History view
// open over 10,000 entries, still and while a search runs; an entry added at the bound and
// committed, and history.json of 10,000 entries loaded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/app.h"
#include "app/history_store.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace korvane {
namespace {

HistoryEntry entry_of(std::size_t i, const std::shared_ptr<const Settings>& settings) {
    HistoryEntry entry;
    entry.url = "https://www.example.com/watch?v=" + std::to_string(1'000'000 + i);
    entry.title = "A video of some length, number " + std::to_string(i) + " in the history";
    entry.file = "/home/user/Downloads/" + entry.title + ".mp4";
    entry.size = 52'428'800 + i;
    entry.when = 1'800'000'000 + static_cast<std::int64_t>(i);
    entry.settings = settings;
    return entry;
}

struct Headless {
    test::TempDir dir;
    test::HeadlessUi ui;
    App app{[this] {
        AppServices services;
        services.tools.directory = dir.path();
        return services;
    }()};
    MainWindow view;

    Headless() {
        const auto settings = std::make_shared<const Settings>(app.settings);
        for (std::size_t i = 0; i < kMaxHistoryEntries; ++i)
            app.history.history.add(entry_of(i, settings));
        view.history.open = true;
        for (int i = 0; i < 8; ++i)
            frame();
    }
    void frame() {
        ui.frame([this] { draw_frame(view, app); });
    }
};

void BM_FrameHistoryOpen(benchmark::State& state) {
    Headless h;
    for (auto _ : state)
        h.frame();
}
BENCHMARK(BM_FrameHistoryOpen)->Unit(benchmark::kMicrosecond);

// Each frame a new needle: the search starts again and looks at its share of the entries.
void BM_FrameWhileSearching(benchmark::State& state) {
    Headless h;
    std::size_t n = 0;
    for (auto _ : state) {
        h.view.history.search = "number " + std::to_string(n++ % 10'000) + " in";
        h.frame();
    }
}
BENCHMARK(BM_FrameWhileSearching)->Unit(benchmark::kMicrosecond);

// The whole of 10,000 searched at once, for comparison: what a frame would take without the
// shares.
void BM_WholeSearch(benchmark::State& state) {
    Headless h;
    std::size_t n = 0;
    for (auto _ : state) {
        HistorySearch search;
        search.step(h.app.history.history, "number " + std::to_string(n++ % 10'000) + " in",
                    kMaxHistoryEntries);
        benchmark::DoNotOptimize(search.found.data());
    }
}
BENCHMARK(BM_WholeSearch)->Unit(benchmark::kMicrosecond);

// A finished download at the bound: its entry added, the oldest let go, the records handed to
// the writer; the window's thread's share (the writes happen beside it).
void BM_AddAtTheBound(benchmark::State& state) {
    test::TempDir dir;
    KeptHistory kept;
    kept.open(dir.path() / "history.json", Language::English);
    const auto settings = std::make_shared<const Settings>();
    std::size_t i = 0;
    for (; i < kMaxHistoryEntries; ++i)
        kept.store.added(kept.history.add(entry_of(i, settings)));
    kept.commit();
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<HistoryId> dropped;
        kept.store.added(kept.history.add(entry_of(i++, settings), &dropped));
        for (const HistoryId id : dropped)
            kept.store.removed(id);
        kept.commit();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    // The add that wrote the file afresh: the window's thread builds the text.
    state.counters["longest_us"] = std::chrono::duration<double, std::micro>(longest).count();
    kept.store.wait();
    const JournalWrites writes = kept.store.writes();
    state.counters["bytes_per_add"] =
        benchmark::Counter(static_cast<double>(writes.bytes), benchmark::Counter::kAvgIterations);
    state.counters["fresh_files"] = static_cast<double>(writes.fresh);
}
BENCHMARK(BM_AddAtTheBound)->Unit(benchmark::kMicrosecond);

// history.json of 10,000 entries read at start-up.
void BM_Load(benchmark::State& state) {
    test::TempDir dir;
    const auto file = dir.path() / "history.json";
    {
        KeptHistory kept;
        kept.open(file, Language::English);
        const auto settings = std::make_shared<const Settings>();
        for (std::size_t i = 0; i < kMaxHistoryEntries; ++i)
            kept.store.added(kept.history.add(entry_of(i, settings)));
        kept.commit();
        kept.store.wait();
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    for (auto _ : state) {
        LoadedHistory loaded = load_history(file);
        benchmark::DoNotOptimize(loaded.history.size());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();

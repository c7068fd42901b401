// One frame of UI work (NewFrame to Render, no renderer) with logs of different lengths: the
// log view draws only its visible rows, so the cost should not grow with the log.
#include <benchmark/benchmark.h>

#include <imgui_internal.h>

#include <cstdint>
#include <string>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace korvane {
namespace {

// The App and its window drawn headless, one frame at a time.
struct Headless {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;  // the App's jobs: channels the bench holds
    App app{[this] {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        return services;
    }()};
    MainWindow view;
    void frame() {
        ui.frame([this] { draw_frame(view, app); });
    }
};

// A log of that many progress lines, for the App's log, which keeps at most LogBounds of it.
std::string progress_log(std::int64_t lines) {
    std::string log;
    for (std::int64_t i = 0; i < lines; ++i) {
        if (!log.empty()) log += '\n';
        log += "[download]  42.0% of ~ 10.00MiB at  1.00MiB/s ETA 00:05 (frag " +
               std::to_string(i) + "/100000)";
    }
    return log;
}

void BM_Frame(benchmark::State& state) {
    Headless h;
    h.app.append_log(progress_log(state.range(0)));
    h.frame();  // indexes the log once and saves the settings
    for (auto _ : state) {
        h.frame();
    }
}
BENCHMARK(BM_Frame)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The whole log selected (Ctrl+A): every visible row is highlighted, the rest is not walked.
void BM_FrameAllSelected(benchmark::State& state) {
    Headless h;
    h.app.append_log(progress_log(state.range(0)));
    h.frame();
    h.view.log_view.selection = select_all(h.app.log(), h.view.log_view.lines);
    for (auto _ : state)
        h.frame();
}
BENCHMARK(BM_FrameAllSelected)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Appending one line to a log at its bound and drawing it: the index only scans the new bytes,
// and follows the oldest lines as they go in batches.
void BM_AppendAndFrame(benchmark::State& state) {
    Headless h;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        h.app.append_log("line " + std::to_string(i));
    h.frame();
    for (auto _ : state) {
        h.app.append_log("[download]  42.0% of ~ 10.00MiB");
        h.frame();
    }
}
BENCHMARK(BM_AppendAndFrame)
    ->Arg(static_cast<std::int64_t>(LogBounds{}.max_lines))
    ->Unit(benchmark::kMicrosecond);

// A log whose last line is 50 MiB of words: the line is measured once, and a frame draws
// only what of it is in view (it shows its first MiB; a copy takes all of it).
std::string fifty_mib_line() {
    std::string line;
    line.reserve((50u << 20) + 16);
    for (int i = 0; line.size() < (50u << 20); ++i)
        line += "word" + std::to_string(i % 1000) + ' ';
    return line;
}

void BM_FrameWithA50MiBLine(benchmark::State& state) {
    Headless h;
    h.app.append_log("[download] Destination: a video");
    h.app.append_log(fifty_mib_line());
    h.frame();  // indexes and measures the line once
    h.frame();
    for (auto _ : state) {
        h.frame();
    }
}
BENCHMARK(BM_FrameWithA50MiBLine)->Unit(benchmark::kMicrosecond);

// A drag along the 50 MiB line: each frame finds the column under the pointer and draws the
// selection, scrolled far along the line.
void BM_DragAlongA50MiBLine(benchmark::State& state) {
    Headless h;
    h.app.append_log(fifty_mib_line());
    h.frame();
    ImGuiWindow* log = ImGui::FindWindowByID(h.view.log_view.window_id);
    ImGui::SetScrollX(log, log->ScrollMax.x / 2.0f);
    h.frame();
    const ImVec2 row(log->InnerRect.GetCenter().x, log->InnerRect.Min.y +
                                                       ImGui::GetStyle().FramePadding.y +
                                                       ImGui::GetTextLineHeight() / 2.0f);
    h.ui.move({row.x - 100.0f, row.y});
    h.frame();
    h.ui.set_button(ImGuiMouseButton_Left, true);
    h.frame();
    float dx = 0.0f;
    for (auto _ : state) {
        dx = dx > 200.0f ? 0.0f : dx + 7.0f;
        h.ui.move({row.x - 100.0f + dx, row.y});
        h.frame();
    }
    h.ui.set_button(ImGuiMouseButton_Left, false);
    h.frame();
    state.counters["selected_bytes"] = static_cast<double>(
        selected_text(h.app.log(), h.view.log_view.lines, h.view.log_view.selection).size());
}
BENCHMARK(BM_DragAlongA50MiBLine)->Unit(benchmark::kMicrosecond);

// A paste of n links, one a line.
std::string links(std::int64_t n) {
    std::string text;
    for (std::int64_t i = 0; i < n; ++i)
        text += "https://example.invalid/watch?v=" + std::to_string(i) + "\n";
    return text;
}

// Downloads wait while tools install: the items stay waiting and nothing real starts.
JobEventSender hold_the_queue(Headless& h) {
    h.app.install_tools();
    return h.jobs.newest(JobKind::Install)->events;
}

// A frame with that many waiting rows: the list draws only the rows in view.
void BM_FrameWithWaitingItems(benchmark::State& state) {
    Headless h;
    auto installer = hold_the_queue(h);
    h.app.edit_settings().url = links(state.range(0));
    h.app.queue_links();
    h.frame();
    for (auto _ : state)
        h.frame();
}
BENCHMARK(BM_FrameWithWaitingItems)->Arg(1'000)->Unit(benchmark::kMicrosecond);

// Adding that many links from one paste, queue.json written once.
void BM_PasteLinks(benchmark::State& state) {
    Headless h;
    auto installer = hold_the_queue(h);
    const std::string paste = links(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ItemId> ids;
        for (const QueueItem& item : h.app.queue())
            ids.push_back(item.id);
        for (const ItemId id : ids)
            h.app.remove_item(id);
        h.app.edit_settings().url = paste;
        state.ResumeTiming();
        h.app.queue_links();
    }
}
BENCHMARK(BM_PasteLinks)->Arg(1'000)->Unit(benchmark::kMillisecond);

// Writing queue.json afresh with that many waiting items (on the writer's thread, as the
// journal is compacted; no frame waits for it).
void BM_WriteQueueFile(benchmark::State& state) {
    Headless h;
    auto installer = hold_the_queue(h);
    h.app.edit_settings().url = links(state.range(0));
    h.app.queue_links();
    for (auto _ : state)
        benchmark::DoNotOptimize(save_queue(h.app.queue(), h.dir / "queue.json"));
}
BENCHMARK(BM_WriteQueueFile)->Arg(1'000)->Unit(benchmark::kMillisecond);

// Its text alone, without the file system's flush.
void BM_SerializeQueue(benchmark::State& state) {
    Headless h;
    auto installer = hold_the_queue(h);
    h.app.edit_settings().url = links(state.range(0));
    h.app.queue_links();
    for (auto _ : state)
        benchmark::DoNotOptimize(serialize_queue(h.app.queue()));
}
BENCHMARK(BM_SerializeQueue)->Arg(1'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();

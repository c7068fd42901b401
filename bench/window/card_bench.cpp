// The card of a probed link with many formats (a hostile manifest gives yt-dlp ten thousand):
// one frame of UI work headless with the list closed and open, and the one-off costs of an
// answer: reading it (the probe's thread) and making the quality list (one frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

// yt-dlp's answer for a video with that many formats, each of its own height.
std::string answer_with_formats(std::int64_t n) {
    std::string json = R"({"title":"Many formats","uploader":"someone","duration":600,"formats":[)";
    for (std::int64_t i = 1; i <= n; ++i)
        json += std::string(i > 1 ? "," : "") + R"({"format_id":")" + std::to_string(i) +
                R"(","ext":"mp4","vcodec":"avc1.64001f","acodec":"mp4a.40.2","height":)" +
                std::to_string(i) + R"(,"tbr":)" + std::to_string(100 + i % 997) + "}";
    return json + "]}";
}

struct Card {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;  // the App's probe: the bench answers it
    App app{[this] {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        return services;
    }()};
    MainWindow view;

    explicit Card(std::int64_t formats) {
        app.edit_settings().video_format = "mp4";
        app.edit_settings().video_quality = "best";
        test::show_probe_answer(
            app, jobs, "https://v/formats",
            std::make_shared<const ProbeResult>(*parse_probe_json(answer_with_formats(formats))));
    }
    void frame() {
        ui.frame([this] { draw_frame(view, app); });
    }
    void open_quality_list() {
        const auto at = ui.find(probed_quality_menu(app)->face);
        if (!at) return;
        ui.move(at->centre());
        frame();
        ui.set_button(ImGuiMouseButton_Left, true);
        frame();
        ui.set_button(ImGuiMouseButton_Left, false);
        for (int i = 0; i < 3; ++i)
            frame();
    }
};

void BM_FrameWithCard(benchmark::State& state) {
    Card card(state.range(0));
    for (int i = 0; i < 3; ++i)
        card.frame();
    if (!card.ui.shows("Many formats")) state.SkipWithError("the card is not shown");
    for (auto _ : state)
        card.frame();
    state.counters["entries"] = static_cast<double>(probed_quality_menu(card.app)->entries.size());
}
BENCHMARK(BM_FrameWithCard)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithCardListOpen(benchmark::State& state) {
    Card card(state.range(0));
    for (int i = 0; i < 3; ++i)
        card.frame();
    card.open_quality_list();
    if (!card.ui.shows(probed_quality_menu(card.app)->entries[1].label))
        state.SkipWithError("the list is not open");
    for (auto _ : state)
        card.frame();
}
BENCHMARK(BM_FrameWithCardListOpen)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// Once for each answer, on the probe's thread: the JSON read, the last 2,000 formats kept.
void BM_ReadAnswer(benchmark::State& state) {
    const std::string answer = answer_with_formats(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_probe_json(answer));
}
BENCHMARK(BM_ReadAnswer)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Once for each answer and choice, in the frame that first shows it: the quality list made.
void BM_MakeList(benchmark::State& state) {
    Card card(state.range(0));
    bool worst = false;
    for (auto _ : state) {
        state.PauseTiming();
        worst = !worst;  // another choice: the list is made anew
        card.app.edit_settings().video_quality = worst ? "worst" : "best";
        state.ResumeTiming();
        benchmark::DoNotOptimize(probed_quality_menu(card.app));
    }
}
BENCHMARK(BM_MakeList)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();

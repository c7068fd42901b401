// The card's choices for large answers: one frame of UI work headless with a list of 5,000
// entries (its boxes shown, then scrolled to the middle), and with the table of a link's
// formats open; and reading such a list's answer, once, on the probe's thread.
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

// yt-dlp's flat answer for a list of n entries, each with a title and a duration.
std::string list_answer(std::int64_t n) {
    std::string json = R"({"_type":"playlist","title":"Many entries","entries":[)";
    for (std::int64_t i = 1; i <= n; ++i)
        json += std::string(i > 1 ? "," : "") + R"({"title":"Entry number )" + std::to_string(i) +
                R"(","duration":)" + std::to_string(60 + i % 3000) + "}";
    return json + "]}";
}

// yt-dlp's answer for a video of n formats, video and audio apart.
std::string formats_answer(std::int64_t n) {
    std::string json = R"({"title":"Many formats","duration":600,"formats":[)";
    for (std::int64_t i = 1; i <= n; ++i)
        json += std::string(i > 1 ? "," : "") + R"({"format_id":"f)" + std::to_string(i) +
                R"(","ext":"mp4","vcodec":")" + (i % 2 ? "avc1.64001f" : "none") +
                R"(","acodec":")" + (i % 2 ? "none" : "mp4a.40.2") + R"(","height":)" +
                std::to_string(i) + R"(,"width":)" + std::to_string(i * 2) + R"(,"fps":30,"tbr":)" +
                std::to_string(100 + i % 997) + "}";
    return json + "]}";
}

struct Card {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;
    App app{[this] {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        return services;
    }()};
    MainWindow view;

    explicit Card(const std::string& answer) {
        ui.resize(ImVec2(900, 900));
        app.edit_settings().video_format = "mp4";
        app.edit_settings().video_quality = "best";
        test::show_probe_answer(app, jobs, "https://v/card",
                                std::make_shared<const ProbeResult>(*parse_probe_json(answer)));
        for (int i = 0; i < 3; ++i)
            frame();
    }
    void frame() {
        ui.frame([this] { draw_frame(view, app); });
    }
    void click(std::string_view text) {
        const auto at = ui.find(text, false);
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

void BM_FrameWithList(benchmark::State& state) {
    Card card(list_answer(state.range(0)));
    if (!card.ui.shows("1. Entry number 1", false)) state.SkipWithError("the list is not shown");
    for (auto _ : state)
        card.frame();
}
BENCHMARK(BM_FrameWithList)->Arg(10)->Arg(5'000)->Unit(benchmark::kMicrosecond);

// Scrolled to the middle of the list, a box unticked: the field of ranges says the rest.
void BM_FrameWithListScrolled(benchmark::State& state) {
    Card card(list_answer(state.range(0)));
    const auto at = card.ui.find("1. Entry number 1", false);
    if (!at) return state.SkipWithError("the list is not shown");
    card.ui.move(at->centre());
    for (int i = 0; i < 300; ++i) {
        card.ui.wheel(-5.0f);
        card.frame();
    }
    card.click("Entry number");
    if (card.app.card_choice().ranges.empty()) return state.SkipWithError("no box was unticked");
    for (auto _ : state)
        card.frame();
    state.counters["chosen"] =
        static_cast<double>(chosen_entry_count(card.app.card_choice(), state.range(0)));
}
BENCHMARK(BM_FrameWithListScrolled)->Arg(5'000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithFormatsTable(benchmark::State& state) {
    Card card(formats_answer(state.range(0)));
    card.click("Formats...");
    if (!card.ui.shows("Formats of the link")) return state.SkipWithError("the table is not open");
    for (auto _ : state)
        card.frame();
}
BENCHMARK(BM_FrameWithFormatsTable)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// Once for each answer, on the probe's thread.
void BM_ReadListAnswer(benchmark::State& state) {
    const std::string answer = list_answer(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_probe_json(answer));
}
BENCHMARK(BM_ReadListAnswer)->Arg(5'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();

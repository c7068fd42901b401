// One frame of UI work (NewFrame to Render, no renderer) with logs of different lengths: the
// log view draws only its visible rows, so the cost should not grow with the log.
#include <benchmark/benchmark.h>

#include "app/app.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

void BM_Frame(benchmark::State& state) {
    test::TempDir dir;
    test::HeadlessUi ui;
    AppServices services;
    services.tools.directory = dir.path();
    App app(std::move(services));
    std::string log;
    for (int i = 0; i < state.range(0); ++i) {
        if (!log.empty()) log += '\n';
        log += "[download]  42.0% of ~ 10.00MiB at  1.00MiB/s ETA 00:05 (frag " +
               std::to_string(i) + "/100000)";
    }
    app.append_log(log);
    ui.frame([&] { app.update(); });  // indexes the log once and saves the settings

    for (auto _ : state) {
        app.log_changed = true;  // the view sticks to the end, as while a download runs
        ui.frame([&] { app.update(); });
    }
}
BENCHMARK(BM_Frame)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The whole log selected (Ctrl+A): every visible row is highlighted, the rest is not walked.
void BM_FrameAllSelected(benchmark::State& state) {
    test::TempDir dir;
    test::HeadlessUi ui;
    AppServices services;
    services.tools.directory = dir.path();
    App app(std::move(services));
    std::string log;
    for (int i = 0; i < state.range(0); ++i) {
        if (!log.empty()) log += '\n';
        log += "[download]  42.0% of ~ 10.00MiB at  1.00MiB/s ETA 00:05 (frag " +
               std::to_string(i) + "/100000)";
    }
    app.append_log(log);
    ui.frame([&] { app.update(); });
    app.log_view.selection = select_all(app.log, app.log_view.lines);
    for (auto _ : state)
        ui.frame([&] { app.update(); });
}
BENCHMARK(BM_FrameAllSelected)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Appending one line to a long log and drawing it: the index only scans the new bytes.
void BM_AppendAndFrame(benchmark::State& state) {
    test::TempDir dir;
    test::HeadlessUi ui;
    AppServices services;
    services.tools.directory = dir.path();
    App app(std::move(services));
    for (int i = 0; i < state.range(0); ++i)
        app.append_log("line " + std::to_string(i));
    ui.frame([&] { app.update(); });
    for (auto _ : state) {
        app.append_log("[download]  42.0% of ~ 10.00MiB");
        ui.frame([&] { app.update(); });
    }
}
BENCHMARK(BM_AppendAndFrame)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();

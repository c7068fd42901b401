#include "yt_dlp/output_reader.h"

#include <array>
#include <utility>

#include "common/text.h"
#include "yt_dlp/progress.h"

namespace korvane {

OutputReaderState make_output_reader_state(DownloadEventSender events, MonotonicClock now) {
    const auto start = now();
    return OutputReaderState{std::move(events), std::move(now), start};
}

void handle_output_line(std::string_view line, OutputReaderState& state) {
    const std::string_view trimmed = trim_end(line);
    if (trimmed.empty()) return;
    state.events.send(DownloadEvent{DownloadEvent::Log{std::string(trimmed)}});
    const auto percent = parse_progress_percent(trimmed);
    if (!percent) return;
    const auto now = state.now();
    if (now - state.last_progress < kProgressSpacing) return;  // a later line brings the next one
    auto figures = parse_progress_figures(trimmed);
    state.events.send(DownloadEvent{DownloadEvent::Progress{.fraction = *percent / 100.0f,
                                                            .speed = std::move(figures.speed),
                                                            .eta = std::move(figures.eta)}});
    state.last_progress = now;
}

void read_output_stream(PipeReader pipe, DownloadEventSender events, MonotonicClock now) {
    std::array<char, kOutputReadSize> buffer;
    try {
        OutputReaderState state = make_output_reader_state(std::move(events), std::move(now));
        LineSplitter splitter;
        const auto on_line = [&state](std::string_view line) { handle_output_line(line, state); };
        while (const std::size_t n = pipe.read(buffer))
            splitter.feed(std::string_view(buffer.data(), n), on_line);
        splitter.finish(on_line);
    } catch (...) {
        // Out of memory for a line or an event: stop reporting but keep draining, so that the
        // child never blocks on a full pipe and the run still ends.
        while (pipe.read(buffer) != 0) {
        }
    }
}

}  // namespace korvane

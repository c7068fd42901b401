// Asking yt-dlp about a link before anything is downloaded: its arguments, reading its JSON
// answer into a ProbeResult, and the run itself as the body of a job.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/job.h"
#include "common/probe_result.h"

namespace korvane {

// The most of yt-dlp's answer that is read; a larger one (a list of many thousand items, a
// huge format table) fails the probe with a text saying so.
inline constexpr std::size_t kProbeOutputLimit = std::size_t{64} << 20;

// The most rows of yt-dlp's format table that are read: a manifest can name many thousands, and
// every row costs the quality list. yt-dlp orders its table best last, so the last are kept.
inline constexpr std::size_t kProbeFormatLimit = 2000;

// The most entries of a list and chapters of a video that are read.
inline constexpr std::size_t kProbeEntryLimit = 100'000;
inline constexpr std::size_t kProbeChapterLimit = 10'000;

// The most subtitle languages read of each kind; a site's machine translations come to some 150.
inline constexpr std::size_t kProbeLanguageLimit = 1000;

// Larger figures in yt-dlp's answer are taken for unknown: nothing real is that long or large,
// and a cast of them to an integer would be undefined.
inline constexpr double kProbeDurationLimit = 100.0 * 24 * 3600;  // seconds: a hundred days
inline constexpr double kProbeBytesLimit = 1e15;                  // bytes: a petabyte
inline constexpr double kProbeKbitLimit = 1e7;                    // kbit/s: ten gigabits
inline constexpr double kProbeCountLimit = 1e9;                   // items of a list

// One JSON document for the link (-J) without downloading: a link to one video that also names
// its list gives that video, as a download would; a list gives its items without opening each.
// The URL comes last, after "--".
std::vector<std::string> build_probe_arguments(
    const std::optional<std::filesystem::path>& ffmpeg_directory, std::string_view url);

// yt-dlp's JSON for a video or a list: at most kProbeFormatLimit formats, figures over their
// limits (or not finite) unknown. Error: plain words when it is not such a document.
std::expected<ProbeResult, Failure> parse_probe_json(std::string_view json);

// What one probe needs.
struct ProbeRequest {
    std::filesystem::path yt_dlp;
    std::optional<std::filesystem::path> ffmpeg_directory;
    std::string url;  // trimmed
};

// Runs yt-dlp and reads its answer; its JSON document as printed goes to info_json, when
// given. Errors: Cancelled; yt-dlp's reason from its error line, else why the run failed; an
// answer over kProbeOutputLimit or one that is not JSON.
Cancellable<ProbeResult> run_probe(const ProbeRequest& request, std::stop_token stop,
                                   std::string* info_json = nullptr);

// The body of a probe job: a success is sent as one Probed event before Finished, with the
// answer whole and the yt-dlp that gave it.
JobBody probe_job_body(ProbeRequest request);

}  // namespace korvane

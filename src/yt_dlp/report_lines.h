// yt-dlp's reports through korvane's own templates: the only lines whose facts korvane acts on.
// yt-dlp prints a page's text raw in its other lines, line feeds and all, so a page can write a
// line of any shape there. A report line starts with the run's mark, 128 random bits made
// afresh for every run, which no page can know, and carries every field JSON-escaped, so no
// field can end the line or start another.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane {

// A new run's mark: 32 hex digits from the system's random source. Error: the OS text.
std::expected<std::string, std::string> make_run_mark();

// The --progress-template values of a run marked with mark: one line per progress step of a
// download ("download:...") and per start and end of a post-processor ("postprocess:...").
std::string download_report_template(std::string_view mark);
std::string postprocess_report_template(std::string_view mark);
// The --print value that reports the name a download would get, and nothing else.
std::string filename_report_template(std::string_view mark);

// Where a report's item stands in a list; absent for a single video.
struct ListPlace {
    std::uint32_t item = 0;   // from 1, as yt-dlp counts the items it goes through
    std::uint32_t count = 0;  // the items of the list it goes through
    std::string list;         // the list's id
    bool operator==(const ListPlace&) const = default;
};

// A progress step of one file's download. Strings are empty where yt-dlp had no value.
struct DownloadStep {
    std::string status;  // "downloading", "finished", "error"
    std::optional<double> downloaded;
    std::optional<double> total;  // exact size, or yt-dlp's estimate
    std::optional<float> percent;
    std::string size_text;  // as yt-dlp writes them: "10.00MiB", "2.10MiB/s", "00:15"
    std::string speed;
    std::string eta;
    std::string file;    // the file this step writes, as yt-dlp named it
    std::string title;   // the video's title
    std::string format;  // the format being fetched
    std::string vcodec;  // its codecs: "none" for a stream without video or without sound
    std::string acodec;
    bool split = false;           // video and sound are fetched apart
    bool first_of_split = false;  // and this is the first of the two
    std::optional<ListPlace> place;
};

// A post-processor starting or ending on a file.
struct PostprocessStep {
    std::string processor;  // yt-dlp's name for it: "Merger", "VideoConvertor", "MoveFiles", ...
    std::string status;     // "started", "finished"
    std::string file;       // the file it works on
    std::string title;
    std::optional<ListPlace> place;
};

// The name a download would get (the answer to filename_report_template).
struct FilenameAnswer {
    std::string file;
};

// The --print-to-file value (for "playlist:", once a list has been gone through) that reports
// how many entries the list has, those yt-dlp's archive let it pass over included.
std::string list_end_report_template(std::string_view mark);

// A list gone through (the answer to list_end_report_template).
struct ListEnded {
    std::uint32_t entries = 0;
};

using ReportLine = std::variant<DownloadStep, PostprocessStep, FilenameAnswer, ListEnded>;

// The report at the start of line, when it is one of this run's (it starts with mark and its
// JSON is whole); nullopt for any other line. What follows the report's JSON on the same line
// (what yt-dlp wrote next, where it ended the report without a line end) goes to rest.
std::optional<ReportLine> parse_report_line(std::string_view line, std::string_view mark,
                                            std::string_view* rest = nullptr);

}  // namespace korvane

// yt-dlp's report lines as it writes them through korvane's templates, for tests that feed a
// reader by hand: each field JSON-escaped, the run's mark first.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::test {

inline constexpr std::string_view kMark = "0123456789abcdef0123456789abcdef";

// Where an item stands in a list, as yt-dlp counts them.
struct ItemPlace {
    unsigned item = 1;
    unsigned count = 1;
    std::string list = "list";
};

inline void put_place(nlohmann::json& fields, const std::optional<ItemPlace>& place) {
    if (!place) return;
    fields["item"] = place->item;
    fields["count"] = place->count;
    fields["list"] = place->list;
}

inline std::string report(std::string_view kind, const nlohmann::json& fields,
                          std::string_view mark = kMark) {
    return std::string(mark) + " " + std::string(kind) + " " + fields.dump();
}

// A step of file's download at percent, as "downloading" (or "finished" at 100 when done).
inline std::string downloading(const std::string& file, double percent,
                               std::optional<ItemPlace> place = {}, nlohmann::json fields = {},
                               std::string_view mark = kMark) {
    if (fields.is_null()) fields = nlohmann::json::object();
    fields["status"] = "downloading";
    fields["file"] = file;
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", percent);
    fields["percent"] = text;
    fields["downloaded"] = percent * 1000;
    fields["total"] = 100000;
    fields["size"] = "97.66KiB";
    fields["speed"] = "1.00MiB/s";
    fields["eta"] = "00:05";
    if (!fields.contains("title")) fields["title"] = "NA";
    put_place(fields, place);
    return report("download", fields, mark);
}

// One stream of a split download: video (the first) or audio (the second).
inline std::string downloading_stream(const std::string& file, bool video, double percent,
                                      std::optional<ItemPlace> place = {}) {
    nlohmann::json fields = {{"format", video ? "v1" : "a1"},
                             {"first", "v1"},
                             {"second", "a1"},
                             {"vcodec", video ? "avc1" : "none"},
                             {"acodec", video ? "none" : "mp4a"}};
    return downloading(file, percent, std::move(place), std::move(fields));
}

// A post-processor starting on file ("Merger", "VideoConvertor", "MoveFiles", ...).
inline std::string processing(std::string_view processor, const std::string& file,
                              std::optional<ItemPlace> place = {}, std::string_view title = "NA",
                              std::string_view status = "started", std::string_view mark = kMark) {
    nlohmann::json fields = {
        {"processor", processor}, {"status", status}, {"file", file}, {"title", title}};
    put_place(fields, place);
    return report("postprocess", fields, mark);
}

// The last step of every item: the file where it ended up.
inline std::string landed(const std::string& file, std::optional<ItemPlace> place = {},
                          std::string_view title = "NA") {
    return processing("MoveFiles", file, std::move(place), title);
}

}  // namespace korvane::test

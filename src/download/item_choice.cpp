/*
 * Reads, checks and writes out what a user picked of a link: list items, time spans and exact
 * streams. Typed text goes through parse_item_ranges and parse_clock, which answer nullopt for
 * input they cannot read. is_valid_choice checks a finished ItemChoice, using the same range
 * parser, and choice_arguments and exact_stream_request turn it into yt-dlp options. Those two do
 * no checking, so they rely on a choice that is_valid_choice accepts. stream_fit tells beforehand
 * whether the container keeps, remuxes or re-encodes the streams.
 */
#include "download/item_choice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/text.h"

namespace korvane {

namespace {

// Unlike std::isdigit, independent of the locale and defined for negative char values, which bytes
// of UTF-8 text can be.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts digits only: from_chars takes no sign or leading space for an unsigned type and reports
// overflow, and comparing end refuses leftovers, so "12a" and "4294967296" both give nullopt.
std::optional<std::uint32_t> index_of(std::string_view digits) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// A figure of seconds as yt-dlp reads it: "10", "10.25".
std::string seconds_text(double seconds) {
    // A span that is_valid_choice accepts ends by 8640000 seconds, eleven characters with its
    // decimals, so the buffer does not cut it short.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string result = text;
    // The three decimals guarantee a point, where the stripping stops at the latest: "100.000"
    // becomes "100." and then "100", keeping its whole zeros.
    while (result.ends_with('0'))
        result.pop_back();
    if (result.ends_with('.')) result.pop_back();
    return result;
}

// Matches by prefix because codec names carry a profile after them, as in "avc1.64001f".
bool codec_is(std::string_view codec, std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(names,
                               [codec](std::string_view name) { return codec.starts_with(name); });
}

// A stream that is absent is not tested, so a picture without sound fits on its video codec alone.
bool fits_natively(std::string_view container, std::string_view vcodec, std::string_view acodec,
                   bool video, bool audio) {
    if (container == "mkv") return true;
    if (container == "mp4")
        return (!video || codec_is(vcodec, {"avc", "h264"})) &&
               (!audio || codec_is(acodec, {"mp4a", "aac"}));
    if (container == "webm")
        return (!video || codec_is(vcodec, {"vp8", "vp9", "vp09", "av01"})) &&
               (!audio || codec_is(acodec, {"opus", "vorbis"}));
    return false;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> parse_item_ranges(std::string_view text,
                                                            std::uint32_t count) {
    std::vector<std::uint32_t> indexes;
    std::size_t start = 0;
    // The bound includes text.size() so that the empty piece after a closing comma is still
    // visited; start then becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view range = trim(text.substr(start, end - start));
        start = end + 1;
        // Empty pieces are passed over, so "1,,3" reads as 1 and 3.
        if (range.empty()) continue;
        const std::size_t dash = range.find('-');
        // Without a dash, substr takes the whole piece. A leading dash, as in "-5", leaves nothing
        // before it and is refused.
        const auto first = index_of(trim(range.substr(0, dash)));
        if (!first || *first == 0) return std::nullopt;
        std::uint32_t last = *first;
        if (dash != std::string_view::npos) {
            const std::string_view after = trim(range.substr(dash + 1));
            if (after.empty()) {
                last = count;  // "12-": to the end
            } else {
                const auto to = index_of(after);
                // Refuses a backward range such as "5-3", and also "1-2-3", whose remainder "2-3"
                // is no number.
                if (!to || *to < *first) return std::nullopt;
                last = *to;
            }
        }
        // Clamped to the list: with a count of 20, "18-25" adds 18, 19 and 20, and "30" adds
        // nothing.
        for (std::uint32_t i = *first; i <= std::min(last, count); ++i)
            indexes.push_back(i);
    }
    // unique drops only neighbouring repeats, so the sort has to come first: "3,1-3" gives
    // 3,1,2,3, then 1,2,3,3, then 1,2,3.
    std::ranges::sort(indexes);
    const auto [gone, tail] = std::ranges::unique(indexes);
    indexes.erase(gone, tail);
    if (indexes.empty()) return std::nullopt;
    return indexes;
}

std::string item_ranges_text(const std::vector<std::uint32_t>& indexes) {
    std::string text;
    for (std::size_t i = 0; i < indexes.size();) {
        std::size_t j = i;
        // Extends j to the end of a run of consecutive indexes, which relies on ascending input.
        while (j + 1 < indexes.size() && indexes[j + 1] == indexes[j] + 1)
            ++j;
        if (!text.empty()) text += ',';
        text += std::to_string(indexes[i]);
        // A run of two is written as "4,5", and a dash is used from three on, as in "4-6".
        if (j > i) text.append(j == i + 1 ? "," : "-").append(std::to_string(indexes[j]));
        i = j + 1;
    }
    return text;
}

std::optional<double> parse_clock(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.size() > 32) return std::nullopt;
    double total = 0;
    int fields = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        const std::string_view field = text.substr(start, end - start);
        start = end + 1;
        // An empty field refuses "1:" and ":30"; a fourth field is refused too.
        if (field.empty() || ++fields > 3) return std::nullopt;
        // Only the last field may have a fraction; the others are whole.
        if (!std::ranges::all_of(field,
                                 [last](char c) { return is_digit(c) || (last && c == '.'); }) ||
            !is_digit(field.front()))
            return std::nullopt;
        double value = 0;
        const auto [stop, error] =
            std::from_chars(field.data(), field.data() + field.size(), value);
        // The character test above lets several points through; from_chars stops at the second
        // one, so "1.2.3" fails here.
        if (error != std::errc() || stop != field.data() + field.size()) return std::nullopt;
        // Minutes and seconds after the first field stay under 60.
        if (fields > 1 && value >= 60) return std::nullopt;
        // Each new field moves the earlier ones up by a factor of 60: "1:02:03.5" goes 1, 62,
        // 3723.5.
        total = total * 60 + value;
        if (last) break;
    }
    // The first field may exceed 59, so "90:00" is 5400 seconds; the total must stay below 100
    // days.
    return std::isfinite(total) && total < 100.0 * 24 * 3600 ? std::optional(total) : std::nullopt;
}

bool is_plain_format_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    const auto plain = [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
               c == '_' || c == '.';
    };
    const char first = id.front();
    return std::ranges::all_of(id, plain) && first != '-' && first != '_' && first != '.';
}

bool is_valid_choice(const ItemChoice& choice, const std::vector<ProbeFormat>* formats) {
    // parse_item_ranges would trim spaces, but choice_arguments passes this text on unchanged, so
    // here only digits, commas and dashes pass. Empty text means every item and must skip the
    // parser, which would refuse it.
    if (choice.list_items.size() > kMaxListItemsText ||
        !std::ranges::all_of(choice.list_items,
                             [](char c) { return is_digit(c) || c == ',' || c == '-'; }) ||
        (!choice.list_items.empty() && !parse_item_ranges(choice.list_items, UINT32_MAX / 2)))
        return false;
    if (choice.parts.size() > kMaxParts) return false;
    // The isfinite tests are needed because NaN makes each of the comparisons false and would pass
    // them. Parts are checked one by one; they may overlap or come in any order.
    for (const TimeSpan& part : choice.parts)
        if (!std::isfinite(part.from) || !std::isfinite(part.to) || part.from < 0 ||
            part.to <= part.from || part.to > 100.0 * 24 * 3600)
            return false;
    const auto known = [formats](const std::string& id) {
        return !formats || std::ranges::any_of(*formats, [&id](const ProbeFormat& format) {
            return format.id == id;
        });
    };
    if (!choice.video_stream.empty() &&
        (!is_plain_format_id(choice.video_stream) || !known(choice.video_stream)))
        return false;
    if (!choice.audio_stream.empty() &&
        (!is_plain_format_id(choice.audio_stream) || !known(choice.audio_stream)))
        return false;
    return true;
}

StreamFit stream_fit(const ProbeFormat& video, const ProbeFormat* audio,
                     std::string_view container) {
    const bool sound_alone = is_audio_format(container);
    if (container == "avi") return StreamFit::ReEncoded;
    if (sound_alone) {
        // Without a separate audio stream, the sound is taken out of the muxed file.
        const ProbeFormat& sound = audio ? *audio : video;
        const bool same = container == "mp3" ? codec_is(sound.acodec, {"mp3"})
                                             : codec_is(sound.acodec, {"mp4a", "aac"});
        return same ? StreamFit::Kept : StreamFit::ReEncoded;
    }
    if (container != "mp4" && container != "webm" && container != "mkv") return StreamFit::Kept;
    const std::string_view vcodec = video.vcodec;
    const std::string_view acodec = audio ? std::string_view(audio->acodec) : video.acodec;
    const bool has_video = video.has_video();
    const bool has_audio = audio ? audio->has_audio() : video.has_audio();
    // Kept needs a single file already in the container. Separate avc1 and mp4a streams fit mp4
    // but still have to be merged, which makes them Remuxed.
    if (fits_natively(container, vcodec, acodec, has_video, has_audio))
        return !audio && video.ext == container ? StreamFit::Kept : StreamFit::Remuxed;
    // mp4 takes VP9, AV1 and Opus copied in; webm nothing else.
    if (container == "mp4" &&
        (!has_video || codec_is(vcodec, {"avc", "h264", "vp9", "vp09", "av01", "hev", "hvc"})) &&
        (!has_audio || codec_is(acodec, {"mp4a", "aac", "opus", "mp3", "ac-3", "ec-3"})))
        return StreamFit::Remuxed;
    return StreamFit::ReEncoded;
}

FormatRequest exact_stream_request(const ItemChoice& choice, std::string_view container,
                                   bool with_ffmpeg) {
    FormatRequest request = build_format_selector("best", container, with_ffmpeg);
    // The ids name the streams outright, so no sort order is left to apply; the rest of the
    // request stays as built for the container.
    request.sort.clear();
    if (is_audio_format(container)) {
        request.selector = choice.audio_stream.empty() ? choice.video_stream : choice.audio_stream;
        return request;
    }
    request.selector = choice.video_stream;
    // A plus sign asks yt-dlp to merge two formats, as in "137+140".
    if (!choice.audio_stream.empty()) request.selector.append(1, '+').append(choice.audio_stream);
    return request;
}

std::vector<std::string> choice_arguments(const ItemChoice& choice) {
    std::vector<std::string> args;
    if (!choice.list_items.empty())
        args.insert(args.end(), {"--playlist-items", choice.list_items});
    // Appended, not "*" + ...: GCC 12 warns falsely of an overlapping copy in that form.
    for (const TimeSpan& part : choice.parts) {
        // The asterisk marks a time range; without it yt-dlp reads the value as a pattern for
        // chapter titles. A part from 10 to 45.5 becomes "*10-45.5", with one option for each
        // part.
        std::string section(1, '*');
        section.append(seconds_text(part.from)).append(1, '-').append(seconds_text(part.to));
        args.insert(args.end(), {"--download-sections", std::move(section)});
    }
    if (!choice.parts.empty() && choice.cut_exactly) args.emplace_back("--force-keyframes-at-cuts");
    // The "chapter:" prefix limits this -o to the chapter files, leaving the template of the main
    // file alone.
    if (choice.split_chapters)
        args.insert(args.end(), {"--split-chapters", "-o",
                                 std::string("chapter:").append(kChapterOutputTemplate)});
    if (choice.live_from_start) args.emplace_back("--live-from-start");
    // yt-dlp looks again from every 10 s up to every 5 min until the video starts.
    if (choice.wait_for_video) args.insert(args.end(), {"--wait-for-video", "10-300"});
    return args;
}

std::string part_output_template(std::string_view output_template) {
    constexpr std::string_view kExtension = ".%(ext)s";
    constexpr std::string_view kPart = " (%(section_start>%H-%M-%S)s - %(section_end>%H-%M-%S)s)";
    std::string result(output_template);
    // Goes in before the extension, so that parts of one video get different names. A template
    // with another ending is returned unchanged.
    if (result.ends_with(kExtension)) result.insert(result.size() - kExtension.size(), kPart);
    return result;
}

}  // namespace korvane

#include "download/format_selector.h"

#include <cstdint>
#include <optional>

namespace korvane {

namespace {

constexpr std::uint32_t kFallbackHeight = 720;

// "1080p" -> 1080: trailing "p"s dropped, an optional "+", then decimal digits that fit in
// 32 bits unsigned.
std::optional<std::uint32_t> height_of(std::string_view quality) {
    while (!quality.empty() && quality.back() == 'p')
        quality.remove_suffix(1);
    if (quality.starts_with('+')) quality.remove_prefix(1);
    if (quality.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : quality) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// yt-dlp's "res" is the smaller side, so a portrait 720x1280 video counts as 720p as sites
// label it. "res:N" sorts the highest at or under N first, then the lowest above; an unknown
// height sorts between them, so it is taken when it is all there is.
std::string resolution_sort(std::string_view quality) {
    if (quality == "best") return "res";
    if (quality == "worst") return "+res";
    return "res:" + std::to_string(height_of(quality).value_or(kFallbackHeight));
}

const OfferedFormat* find_format(std::string_view name) {
    for (const OfferedFormat& format : kOfferedFormats)
        if (format.name == name) return &format;
    return nullptr;
}

// The sound alone: the best (or worst) audio stream, else a whole file whose sound is taken
// out; a height means nothing here and counts as "best". Among files whose sound is the same,
// the smallest picture is the least to download.
FormatRequest audio_request(std::string_view quality, const OfferedFormat& audio,
                            bool with_ffmpeg) {
    FormatRequest request;
    request.sort = "lang";
    if (!audio.codec_sort.empty()) request.sort.append(",").append(audio.codec_sort);
    request.sort += quality == "worst" ? ",+abr,+res" : ",abr,+res";
    const std::string name(audio.name);
    if (!with_ffmpeg) {
        // Only an audio file already in the format, and one file, not segments to be joined.
        request.selector = "ba[ext=" + name + "][protocol!*=dash][protocol!*=m3u8]";
        return request;
    }
    request.selector = "ba/b";
    request.finish = {"-x", "--audio-format", name, "--audio-quality",
                      std::string(audio.audio_quality)};
    return request;
}

}  // namespace

bool is_audio_format(std::string_view format) {
    const OfferedFormat* offered = find_format(format);
    return offered && offered->sound_alone;
}

FormatRequest build_format_selector(std::string_view quality, std::string_view format,
                                    bool with_ffmpeg) {
    const OfferedFormat* container = find_format(format);
    if (container && container->sound_alone) return audio_request(quality, *container, with_ffmpeg);
    FormatRequest request;
    // A preferred language (the original audio of a dubbed video) counts before everything.
    request.sort = "lang," + resolution_sort(quality);
    if (container && !container->codec_sort.empty())
        request.sort += "," + std::string(container->codec_sort);

    if (!with_ffmpeg) {
        // One file that already has video and audio; HLS needs FFmpeg to become a real file.
        request.selector = "b";
        if (container) request.selector += "[ext=" + std::string(container->name) + "]";
        request.selector += "[protocol!*=m3u8]";
        return request;
    }
    // The best video (which may carry its own audio) with the best audio, or one whole file.
    request.selector = "bv*+ba/b";
    if (!container) return request;
    const std::string name(container->name);
    request.finish = {"--merge-output-format", std::string(container->merge_into),
                      container->re_encode ? "--recode-video" : "--remux-video", name};
    // Keyed to yt-dlp's converter (the step --recode-video runs), so that the merge and the
    // fix-ups before it still copy the streams.
    if (!container->encoder_options.empty())
        request.finish.insert(
            request.finish.end(),
            {"--ppa", "VideoConvertor:" + std::string(container->encoder_options)});
    return request;
}

}  // namespace korvane

#include "download/probe_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "download/format_selector.h"

namespace korvane {

namespace {

// What the sound alone is encoded at when it cannot be kept as it is: LAME's VBR quality 2
// comes to about 190 kbit/s, and AAC is made at 192 kbit/s.
constexpr double kMp3KbitS = 190;
constexpr double kAacKbitS = 192;

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::ranges::any_of(prefixes, [&](std::string_view p) { return text.starts_with(p); });
}

// yt-dlp's own order of picture codecs, best last, for formats the container does not prefer.
int video_codec_rank(std::string_view codec) {
    if (codec.starts_with("av01")) return 5;
    if (starts_with_any(codec, {"vp9", "vp09"})) return 4;
    if (starts_with_any(codec, {"hev1", "hvc1", "h265"})) return 3;
    if (starts_with_any(codec, {"avc1", "h264"})) return 2;
    if (codec.starts_with("vp8")) return 1;
    return 0;
}

int audio_codec_rank(std::string_view codec) {
    if (codec.starts_with("opus")) return 4;
    if (codec.starts_with("vorbis")) return 3;
    if (starts_with_any(codec, {"mp4a", "aac"})) return 2;
    if (codec.starts_with("mp3")) return 1;
    return 0;
}

bool is_aac(std::string_view codec) {
    return starts_with_any(codec, {"mp4a", "aac"});
}

// The codecs the container's format options put first (OfferedFormat::codec_sort).
bool video_fits(const ProbeFormat& f, std::string_view container) {
    if (container == "mp4") return starts_with_any(f.vcodec, {"avc1", "h264"});
    if (container == "webm")
        return f.ext == "webm" || starts_with_any(f.vcodec, {"vp8", "vp9", "vp09", "av01"});
    return false;
}

bool audio_fits(const ProbeFormat& f, std::string_view container) {
    if (container == "mp4" || container == "m4a") return is_aac(f.acodec);
    if (container == "webm") return starts_with_any(f.acodec, {"opus", "vorbis"});
    return false;
}

// A bitrate to rank by: the stated one, else the size.
double weight(const ProbeFormat& f) {
    if (f.tbr) return *f.tbr;
    if (f.abr) return *f.abr;
    return f.filesize.value_or(f.filesize_approx.value_or(0)) / 1e6;
}

std::optional<SizeGuess> size_of(const ProbeFormat& f, std::optional<double> duration) {
    if (f.filesize && *f.filesize > 0)
        return SizeGuess{static_cast<std::uint64_t>(*f.filesize), false};
    if (f.filesize_approx && *f.filesize_approx > 0)
        return SizeGuess{static_cast<std::uint64_t>(*f.filesize_approx), true};
    const std::optional<double> rate = f.tbr ? f.tbr : f.abr;
    if (rate && duration)
        return SizeGuess{static_cast<std::uint64_t>(*rate * 125 * *duration), true};
    return std::nullopt;
}

std::optional<SizeGuess> sum(std::optional<SizeGuess> a, std::optional<SizeGuess> b) {
    if (!a || !b) return std::nullopt;
    return SizeGuess{a->bytes + b->bytes, a->estimate || b->estimate};
}

// The key the download's format options rank pictures by: the container's codecs first.
auto video_key(const ProbeFormat& f, std::string_view container) {
    return std::make_tuple(video_fits(f, container), video_codec_rank(f.vcodec), weight(f));
}

// The picture each quality picks, found in one pass over the table: the best at each height,
// and the best of all for a table that knows no height.
struct VideoPicks {
    std::map<std::uint32_t, const ProbeFormat*, std::greater<>> by_height;  // highest first
    const ProbeFormat* without_heights = nullptr;
};

VideoPicks pick_videos(const ProbeResult& probe, std::string_view container) {
    VideoPicks picks;
    for (const ProbeFormat& f : probe.formats) {
        if (!f.has_video()) continue;
        // The first of equals, as the ranking's max_element would have it.
        if (!picks.without_heights ||
            video_key(f, container) > video_key(*picks.without_heights, container))
            picks.without_heights = &f;
        if (!f.height) continue;
        const ProbeFormat*& best = picks.by_height[*f.height];
        if (!best || video_key(f, container) > video_key(*best, container)) best = &f;
    }
    return picks;
}

const ProbeFormat* pick_audio(const ProbeResult& probe, std::string_view container, bool worst) {
    const ProbeFormat* chosen = nullptr;
    const auto key = [&](const ProbeFormat* f) {
        const double rate = worst ? -weight(*f) : weight(*f);
        // The sound alone is ranked by its bitrate before its codec, a video's sound after.
        return is_audio_format(container)
                   ? std::make_tuple(audio_fits(*f, container), rate, 0)
                   : std::make_tuple(audio_fits(*f, container),
                                     static_cast<double>(audio_codec_rank(f->acodec)),
                                     static_cast<int>(rate));
    };
    for (const ProbeFormat& f : probe.formats)
        if (f.audio_only() && (!chosen || key(&f) > key(chosen))) chosen = &f;
    return chosen;
}

// The file a video quality gives: the picture with the best sound beside it (audio, when sound
// is served apart), else the one whole file.
std::optional<SizeGuess> video_size(const ProbeResult& probe, std::string_view container,
                                    const ProbeFormat* video, const ProbeFormat* audio) {
    if (!video) return std::nullopt;
    std::optional<SizeGuess> size = size_of(*video, probe.duration);
    bool converted = container == "avi" || (container == "webm" && !video_fits(*video, "webm"));
    if (audio) {
        size = sum(size, size_of(*audio, probe.duration));
        converted |= container == "webm" && !audio_fits(*audio, "webm");
    }
    if (size && converted) size->estimate = true;  // encoded afresh: the size will change
    return size;
}

// Whether the file a video quality gives is made by FFmpeg: the picture served without its
// sound, or a file of another container than the one chosen.
bool video_needs_ffmpeg(std::string_view container, const ProbeFormat* video,
                        const ProbeFormat* audio) {
    if (!video) return false;
    return (!video->has_audio() && audio) || video->ext != container || container == "avi" ||
           video->protocol.find("m3u8") != std::string::npos;  // segments FFmpeg joins
}

QualityOption audio_option(const ProbeResult& probe, std::string_view container, bool worst) {
    QualityOption option{.quality = worst ? "worst" : "best"};
    const ProbeFormat* audio = pick_audio(probe, container, worst);
    if (!audio) return option;
    // Taken out of a file of another kind, or segments to be joined.
    option.needs_ffmpeg = audio->ext != container ||
                          audio->protocol.find("m3u8") != std::string::npos ||
                          audio->protocol.find("dash") != std::string::npos;
    const std::optional<double> rate = audio->abr ? audio->abr : audio->tbr;
    if (rate) option.kbit_s = static_cast<std::uint32_t>(std::lround(*rate));
    if (container == "m4a" && is_aac(audio->acodec)) {
        option.size = size_of(*audio, probe.duration);
    } else if (probe.duration) {
        const double kbit_s = container == "mp3" ? kMp3KbitS : kAacKbitS;
        option.size = SizeGuess{static_cast<std::uint64_t>(kbit_s * 125 * *probe.duration), true};
    }
    return option;
}

std::optional<std::uint32_t> stored_height(std::string_view quality) {
    while (quality.ends_with('p'))
        quality.remove_suffix(1);
    if (quality.empty() || quality.size() > 6) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : quality) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

}  // namespace

std::vector<std::uint32_t> offered_heights(const ProbeResult& probe) {
    std::vector<std::uint32_t> heights;
    for (const ProbeFormat& f : probe.formats)
        if (f.has_video() && f.height) heights.push_back(*f.height);
    std::ranges::sort(heights, std::greater<>());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    return heights;
}

std::vector<QualityOption> quality_options(const ProbeResult& probe, std::string_view container) {
    if (is_audio_format(container))
        return {audio_option(probe, container, false), audio_option(probe, container, true)};
    const VideoPicks picks = pick_videos(probe, container);
    const ProbeFormat* audio = pick_audio(probe, container, false);  // beside every picture
    const auto size = [&](const ProbeFormat* video) {
        return video_size(probe, container, video, audio);
    };
    const auto option = [&](std::string quality, const ProbeFormat* video) {
        return QualityOption{.quality = std::move(quality),
                             .size = size(video),
                             .needs_ffmpeg = video_needs_ffmpeg(container, video, audio)};
    };
    const bool heights = !picks.by_height.empty();
    std::vector<QualityOption> options{
        option("best", heights ? picks.by_height.begin()->second : picks.without_heights)};
    for (const auto& [height, video] : picks.by_height)
        options.push_back(option(std::to_string(height) + "p", video));
    options.push_back(
        option("worst", heights ? picks.by_height.rbegin()->second : picks.without_heights));
    return options;
}

std::optional<std::string> landing_quality(const ProbeResult& probe, std::string_view stored) {
    const auto wanted = stored_height(stored);
    const auto heights = offered_heights(probe);
    if (!wanted || heights.empty()) return std::nullopt;
    if (std::ranges::find(heights, *wanted) != heights.end()) return std::nullopt;
    const auto below = std::ranges::find_if(heights, [&](std::uint32_t h) { return h < *wanted; });
    return std::to_string(below != heights.end() ? *below : heights.back()) + "p";
}

std::string size_text(const SizeGuess& size) {
    const double bytes = static_cast<double>(size.bytes);
    char text[32];
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1e7)
        std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    else if (bytes >= 1e6)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f KB", std::max(1.0, bytes / 1e3));
    std::string result = size.estimate ? "~" : "";
    return result.append(text);
}

}  // namespace korvane

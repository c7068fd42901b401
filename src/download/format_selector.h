// The formats and qualities the window offers, and how a choice of them becomes yt-dlp's format
// options.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One format the window offers and what yt-dlp is told for it. A new format is one row of
// kOfferedFormats.
struct OfferedFormat {
    std::string_view name;  // as the window shows it and config.json keeps it; the extension
    // The sound alone, taken out of the file: a quality means only best or worst.
    bool sound_alone = false;
    // Among formats of the chosen quality, the codecs the file can keep as served come first.
    std::string_view codec_sort = {};
    // Video: split streams are merged into the first of these that holds their codecs.
    std::string_view merge_into = {};
    // Video: a file not in the container yet is re-encoded rather than remuxed, because its
    // codecs cannot be carried over.
    bool re_encode = false;
    // Video: FFmpeg's output options for that re-encode; yt-dlp's converter gets them and no
    // other step does (a merge or remux copies the streams).
    std::string_view encoder_options = {};
    // The sound alone: yt-dlp's --audio-quality.
    std::string_view audio_quality = {};
};

// In the window's order: the containers for video, then the sound alone.
//  - mp4 holds H.264 and AAC best (and VP9, AV1, Opus when remuxed).
//  - webm holds only VP8, VP9 or AV1 with Opus or Vorbis, which yt-dlp's webm formats are;
//    anything else is encoded as VP9 at libvpx's real-time speed: 720p in about real time on
//    two cores at SSIM 0.99 or more against the source, where FFmpeg's VP9 defaults take over
//    ten times the clip's length.
//  - mkv holds anything.
//  - avi is always encoded afresh as MPEG-4 Part 2 and MP3, which is what players of avi
//    expect: yt-dlp would ask for libxvid at 200 kbit/s, while FFmpeg's own MPEG-4 encoder is in
//    every build and a fixed quantiser keeps the picture.
//  - mp3 as LAME VBR quality 2 (about 190 kbit/s); m4a keeps AAC as it is, anything else is
//    encoded as AAC at 192 kbit/s.
inline constexpr std::array<OfferedFormat, 6> kOfferedFormats{{
    {.name = "mp4", .codec_sort = "vcodec:h264,acodec:aac", .merge_into = "mp4"},
    {.name = "webm",
     .codec_sort = "vext:webm,acodec:opus",
     .merge_into = "webm/mkv",
     .re_encode = true,
     .encoder_options = "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -crf 28 -b:v 0"},
    {.name = "mkv", .merge_into = "mkv"},
    {.name = "avi",
     .merge_into = "mkv",
     .re_encode = true,
     .encoder_options = "-c:v mpeg4 -vtag XVID -q:v 3"},
    {.name = "mp3", .sound_alone = true, .audio_quality = "2"},
    {.name = "m4a", .sound_alone = true, .codec_sort = "acodec:aac", .audio_quality = "192K"},
}};

// The names of kOfferedFormats, for the window's list.
inline constexpr std::array<std::string_view, kOfferedFormats.size()> kFormatNames = [] {
    std::array<std::string_view, kOfferedFormats.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kOfferedFormats[i].name;
    return names;
}();

// The qualities offered for video; build_format_selector reads any height ("1440p") as well.
inline constexpr std::array<std::string_view, 6> kQualities{"best", "1080p", "720p",
                                                            "480p", "360p",  "worst"};
// For the sound alone only these mean something; a height counts as "best".
inline constexpr std::array<std::string_view, 2> kAudioQualities{"best", "worst"};

// What yt-dlp is told to fetch and what it makes of it.
struct FormatRequest {
    std::string sort;                 // "-S": the quality limit first, then codecs that fit
    std::string selector;             // "-f"
    std::vector<std::string> finish;  // merge, remux or re-encode options; all need FFmpeg

    bool operator==(const FormatRequest&) const = default;
};

// Quality "best" has no limit, "worst" takes the lowest, and a height ("720p"; an unreadable
// one means 720) takes the highest at or under it, else the lowest; a height unknown before
// the download is never refused. Split video and audio are merged and the file lands in the
// container: streams that fit it are kept, others remuxed, re-encoded only for webm from
// codecs webm cannot hold and for avi. A format text that kOfferedFormats does not name
// names no container: yt-dlp keeps what it fetched. Without FFmpeg only a single file already
// in the container (and not a playlist of segments that needs FFmpeg to become one) is taken.
//
// "mp3" and "m4a" ask for the sound alone: the best audio ("worst": the worst; a height counts
// as "best"), taken out of the file by FFmpeg; AAC lands in m4a as it is, anything else is
// encoded afresh. Without FFmpeg only an audio file already in that format is taken.
FormatRequest build_format_selector(std::string_view quality, std::string_view format,
                                    bool with_ffmpeg);

// Whether format asks for the sound alone, so that a quality means only best or worst.
bool is_audio_format(std::string_view format);

}  // namespace korvane

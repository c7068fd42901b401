// Turns the chosen container format and quality into yt-dlp's format options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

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
// codecs webm cannot hold and for avi. Another format text names no container: yt-dlp keeps
// what it fetched. Without FFmpeg only a single file already in the container (and not a
// playlist of segments that needs FFmpeg to become one) is taken.
//
// "mp3" and "m4a" ask for the sound alone: the best audio ("worst": the worst; a height counts
// as "best"), taken out of the file by FFmpeg; AAC lands in m4a as it is, anything else is
// encoded afresh. Without FFmpeg only an audio file already in that format is taken.
FormatRequest build_format_selector(std::string_view quality, std::string_view format,
                                    bool with_ffmpeg);

// Whether format asks for the sound alone, so that a quality means only best or worst.
bool is_audio_format(std::string_view format);

}  // namespace korvane

// The subtitle languages a probed link offers, as choices beside the typed list ("en,ja"):
// the source's own tracks, then auto-generated ones, kept to a readable few.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/probe_result.h"

namespace korvane {

class App;

// Up to this many auto-generated languages are all offered; a site that translates its captions
// into a hundred offers only the original's and those typed.
inline constexpr std::size_t kAllCaptionsUpTo = 12;

struct OfferedLanguage {
    std::string code;        // yt-dlp's, as --sub-langs takes it
    bool automatic = false;  // made by the site, not by the uploader
    bool chosen = false;     // in the typed list
};

// The names of the typed list, trimmed, in order; empty names dropped.
std::vector<std::string> typed_languages(std::string_view typed);

// The source's own languages, then, when with_automatic, the auto-generated ones it does not
// also have as its own: all of them up to kAllCaptionsUpTo, else those of the video's language
// (its code, that code with a region or "-orig") and those typed.
std::vector<OfferedLanguage> offered_languages(const ProbeResult& probe, std::string_view typed,
                                               bool with_automatic);

// The typed list with code taken out when it is there, else added at its end: "en,ja" and
// "ja" give "en"; "en" and "ja" give "en,ja".
std::string toggle_language(std::string_view typed, std::string_view code);

// offered_languages of the link's finished probe for the options as they are; empty without
// one, for a list, or when subtitles are not chosen by language.
std::vector<OfferedLanguage> probed_subtitle_languages(const App& app);

}  // namespace korvane

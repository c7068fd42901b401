// yt-dlp's "ERROR: " lines: the reason the user reads, without yt-dlp's advice.
#pragma once

#include "common/failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The reason in one of yt-dlp's "ERROR: " lines, without that prefix, without the advice about
// its command-line options and bug reports that follows, and without the "(caused by ...)"
// that repeats it; nullopt for any other line.
std::optional<std::string> yt_dlp_error_reason(std::string_view line);

// Whether yt-dlp's reason says that no format matched the request.
bool is_format_unavailable(std::string_view reason);

// Whether yt-dlp's reason says that the file it was to take the sound from has none.
bool is_missing_audio(std::string_view reason);

// yt-dlp's reason for a common network failure (a refused connection, a name that does not
// resolve, no route, a timeout) as a failure of the host of url, which the program's own
// fetches put in the same words; nullopt for any other reason.
std::optional<Failure> network_failure(std::string_view reason, std::string_view url);

// When a reason says that the cookies asked for could not be read, the catalogue key of what
// the user reads instead: what went wrong in plain words and what to try. Empty otherwise.
std::string_view cookie_problem_key(std::string_view reason);

// The reason in the last line of a Python traceback about cookies ("FileNotFoundError: could
// not find firefox cookies database in ..."), which is all that Debian's yt-dlp (2023.03.04)
// says when it cannot read them; nullopt for any other line.
std::optional<std::string> cookie_exception_reason(std::string_view line);

}  // namespace korvane

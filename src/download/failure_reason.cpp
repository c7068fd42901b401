#include "download/failure_reason.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace korvane {

namespace {

constexpr std::string_view kErrorPrefix = "ERROR: ";

// A sentence is advice for the command line when it names an option or yt-dlp's update
// switch, or asks for a bug report.
bool is_advice(std::string_view sentence) {
    sentence = trim(sentence);
    constexpr std::array kMarks = {std::string_view("--"), std::string_view("yt-dlp -U"),
                                   std::string_view("please report this issue"),
                                   std::string_view("Confirm you are on the latest version")};
    return std::ranges::any_of(kMarks, [&](std::string_view mark) {
        return sentence.find(mark) != std::string_view::npos;
    });
}

// The sentences (ending at ". " or "; ") before the first piece of advice. The first one
// always stays: it may quote a URL that starts with "--".
std::string_view without_advice(std::string_view reason) {
    const auto boundary_from = [&](std::size_t from) {
        for (std::size_t at = reason.find_first_of(".;", from); at != std::string_view::npos;
             at = reason.find_first_of(".;", at + 1))
            if (at + 1 < reason.size() && reason[at + 1] == ' ') return at;
        return std::string_view::npos;
    };
    std::size_t end = boundary_from(0);
    while (end != std::string_view::npos) {
        const std::size_t next = boundary_from(end + 2);
        const std::size_t stop = next == std::string_view::npos ? reason.size() : next;
        if (is_advice(reason.substr(end + 2, stop - end - 2))) return reason.substr(0, end);
        end = next;
    }
    return reason;
}

}  // namespace

std::optional<std::string> yt_dlp_error_reason(std::string_view line) {
    if (!line.starts_with(kErrorPrefix)) return std::nullopt;
    std::string_view reason = line.substr(kErrorPrefix.size());
    if (const auto caused = reason.find(" (caused by "); caused != std::string_view::npos)
        reason = reason.substr(0, caused);
    reason = trim(without_advice(reason));
    std::string text(reason);
    // "[generic] None: ..." names a video id that yt-dlp did not know yet.
    if (text.starts_with('[')) {
        const std::size_t close = text.find("] None: ");
        if (close != std::string::npos && text.find(' ') > close) text.erase(close + 2, 6);
    }
    return text;
}

bool is_format_unavailable(std::string_view reason) {
    return reason.find("Requested format is not available") != std::string_view::npos;
}

}  // namespace korvane

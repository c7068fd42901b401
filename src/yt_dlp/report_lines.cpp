/*
 * Builds the output templates that have yt-dlp print its state as marked JSON lines, and reads
 * such lines back into typed values. A report is a mark, a kind word and one JSON value, with a
 * single space between them. The mark given to the templates must also be the one given to
 * parse_report_line, which refuses lines that do not start with it. The reader measures the JSON
 * value, turns it into strict JSON, parses it and picks the step to fill by its kind. The keys in
 * the field templates are the ones the step readers look up, so both must change together.
 */
#include "yt_dlp/report_lines.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/random.h"
#include "yt_dlp/progress.h"

namespace korvane {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMarkBytes = 16;  // 128 bits

// Every value through "%(...)j": yt-dlp writes it as JSON (a missing one as "NA"), and JSON
// escapes line feeds, carriage returns and every character outside ASCII.
constexpr std::string_view kDownloadFields =
    R"({"status":%(progress.status)j,"downloaded":%(progress.downloaded_bytes)j,)"
    R"("total":%(progress.total_bytes)j,"estimate":%(progress.total_bytes_estimate)j,)"
    R"("percent":%(progress._percent_str)j,"size":%(progress._total_bytes_str)j,)"
    R"("size_estimate":%(progress._total_bytes_estimate_str)j,"speed":%(progress._speed_str)j,)"
    R"("eta":%(progress._eta_str)j,"file":%(progress.filename)j,"title":%(info.title)j,)"
    R"("format":%(info.format_id)j,"vcodec":%(info.vcodec)j,"acodec":%(info.acodec)j,)"
    R"("first":%(info.requested_formats.0.format_id)j,)"
    R"("second":%(info.requested_formats.1.format_id)j,)"
    R"("item":%(info.playlist_autonumber)j,"count":%(info.n_entries)j,)"
    R"("list":%(info.playlist_id)j})";
constexpr std::string_view kPostprocessFields =
    R"({"processor":%(progress.postprocessor)j,"status":%(progress.status)j,)"
    R"("file":%(info.filepath)j,"title":%(info.title)j,"item":%(info.playlist_autonumber)j,)"
    R"("count":%(info.n_entries)j,"list":%(info.playlist_id)j})";

// Each kind is written by a template and compared again by the reader. It must hold no space,
// since the reader ends the kind at the first one.
constexpr std::string_view kDownloadKind = "download";
constexpr std::string_view kPostprocessKind = "postprocess";
constexpr std::string_view kFilenameKind = "filename";
constexpr std::string_view kListEndKind = "list_end";

// The body has to come out as one JSON object or string: json_value_length finds no end for other
// values, and the line would be refused.
std::string report_template(std::string_view mark, std::string_view kind, std::string_view body) {
    std::string line;
    line.append(mark).append(" ").append(kind).append(" ").append(body);
    return line;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the "\uXXXX" escape at text[at] ('\\'), if it is one.
std::optional<unsigned> escape_unit(std::string_view text, std::size_t at) {
    // The length is tested before any character is read, so a position at or past the end is
    // allowed; as_strict_json relies on this when it looks for the second half of a pair.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

// yt-dlp's JSON as a strict reader takes it. Later releases write a missing value as a bare NA,
// which becomes null. Python's JSON keeps a lone surrogate ("\\ud800", from a page's
// "&#xD800;") that a strict reader refuses: it becomes U+FFFD, so that such a title cannot
// silence the report.
std::string as_strict_json(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (!in_string) {
            if (c == '"') in_string = true;
            // Only a bare NA that ends its value is replaced: {"total":NA,"eta":"NA"} becomes
            // {"total":null,"eta":"NA"}. The quoted one stays as text, and text_of drops it later.
            if (text.substr(at).starts_with("NA") &&
                (at + 2 == text.size() || text[at + 2] == ',' || text[at + 2] == '}')) {
                out.append("null");
                at += 2;
                continue;
            }
            out.push_back(c);
            ++at;
            continue;
        }
        // A quote that is escaped does not get here, as the backslash steps below copy it together
        // with its backslash.
        if (c == '"') in_string = false;
        if (c != '\\' || at + 1 >= text.size()) {
            out.push_back(c);
            ++at;
            continue;
        }
        const auto unit = escape_unit(text, at);
        if (!unit) {  // another escape: both characters as they are
            out.append(text.substr(at, 2));
            at += 2;
            continue;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            const auto low = escape_unit(text, at + 6);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                out.append(text.substr(at, 12));
                at += 12;
                continue;
            }
        }
        if (*unit >= 0xD800 && *unit <= 0xDFFF)
            out.append("\\ufffd");
        else
            out.append(text.substr(at, 6));
        at += 6;
    }
    return out;
}

// A text field: yt-dlp's "NA" and anything that is no string or number count as absent.
std::string text_of(const json& fields, const char* key) {
    const auto found = fields.find(key);
    if (found == fields.end()) return {};
    if (found->is_string()) {
        const auto& text = found->get_ref<const std::string&>();
        return text == "NA" ? std::string() : text;
    }
    // An id that arrives as a JSON number is kept as its digits, so 137 and "137" give the same
    // text.
    if (found->is_number()) return found->dump();
    return {};
}

// Nothing is returned for a missing, negative or non-finite value, and also for digits inside a
// string; callers take that as unknown, not as zero.
std::optional<double> number_of(const json& fields, const char* key) {
    const auto found = fields.find(key);
    if (found == fields.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// A whole number from 1 up to what 32 bits hold: 3.0 gives 3, while 0 and 2.5 give nothing. The
// range is checked before the cast, which would be undefined for a larger double.
std::optional<std::uint32_t> count_of(const json& fields, const char* key) {
    const auto value = number_of(fields, key);
    if (!value || *value < 1 || *value > std::numeric_limits<std::uint32_t>::max() ||
        *value != std::floor(*value))
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Without an item number there is no place at all, but a missing count still gives one, with 0
// standing for unknown.
std::optional<ListPlace> place_of(const json& fields) {
    const auto item = count_of(fields, "item");
    const auto count = count_of(fields, "count");
    if (!item) return std::nullopt;
    ListPlace place{*item, count.value_or(0), text_of(fields, "list")};
    // Keeps the item within a known count: item 7 of 5 becomes 7 of 7. An unknown count stays 0.
    if (place.count != 0 && place.item > place.count) place.count = place.item;
    return place;
}

DownloadStep download_step(const json& fields) {
    DownloadStep step;
    step.status = text_of(fields, "status");
    step.downloaded = number_of(fields, "downloaded");
    step.total = number_of(fields, "total");
    // The exact size wins over the estimate, here and for the size text below, so a total may be
    // only an estimate.
    if (!step.total) step.total = number_of(fields, "estimate");
    step.percent = parse_progress_percent(text_of(fields, "percent"));
    step.size_text = text_of(fields, "size");
    if (step.size_text.empty()) step.size_text = text_of(fields, "size_estimate");
    step.speed = text_of(fields, "speed");
    step.eta = text_of(fields, "eta");
    step.file = text_of(fields, "file");
    step.title = text_of(fields, "title");
    step.format = text_of(fields, "format");
    step.vcodec = text_of(fields, "vcodec");
    step.acodec = text_of(fields, "acodec");
    const std::string first = text_of(fields, "first");
    // Two requested formats mean that picture and sound, or the like, come as separate files. With
    // first "137" and second "140", a report whose format is "137" is the first of the split and
    // one with "140" is not.
    step.split = !first.empty() && !text_of(fields, "second").empty();
    step.first_of_split = step.split && first == step.format;
    step.place = place_of(fields);
    return step;
}

PostprocessStep postprocess_step(const json& fields) {
    // The values are given by position, so their order must follow the members of PostprocessStep;
    // swapped texts would still compile.
    return {text_of(fields, "processor"), text_of(fields, "status"), text_of(fields, "file"),
            text_of(fields, "title"), place_of(fields)};
}

}  // namespace

// Gives two lowercase hex digits for each byte, high half first, so 0x3f becomes "3f" and the
// whole mark has 32 characters and no space. When the random source fails, its error is returned
// and no mark is made.
std::expected<std::string, std::string> make_run_mark() {
    std::array<std::byte, kMarkBytes> bytes{};
    if (auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string mark;
    for (const std::byte b : bytes) {
        mark.push_back(kDigits[std::to_integer<unsigned>(b) >> 4]);
        mark.push_back(kDigits[std::to_integer<unsigned>(b) & 15]);
    }
    return mark;
}

std::string download_report_template(std::string_view mark) {
    return report_template(mark, kDownloadKind, kDownloadFields);
}

std::string postprocess_report_template(std::string_view mark) {
    // Debian's yt-dlp (2023.03.04) writes this template without a line end (and drops one given
    // at the end of an option's value), so what it writes next follows on the same line: the
    // reader takes the report up to the end of its JSON.
    return report_template(mark, kPostprocessKind, kPostprocessFields);
}

std::string filename_report_template(std::string_view mark) {
    // The body is a plain JSON string rather than an object, which is what the reader expects for
    // this kind.
    return report_template(mark, kFilenameKind, "%(filename)j");
}

std::string list_end_report_template(std::string_view mark) {
    // When the count is missing, the reader reports 0 entries instead of refusing the line.
    return report_template(mark, kListEndKind, R"({"entries":%(playlist_count)j})");
}

// The length of the JSON object or string at the start of text, up to its end; 0 when it does
// not end there.
std::size_t json_value_length(std::string_view text) {
    // Counts open braces outside strings. In {"a":"}"} tail the quoted brace is passed over and
    // the result is 9, leaving " tail". Only the end is sought here; whether the value is valid
    // JSON is left to the parser.
    int depth = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                in_string = false;
            if (!in_string && depth == 0) return at + 1;
            continue;
        }
        if (c == '"')
            in_string = true;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return at + 1;
        else if (depth == 0)
            return 0;  // neither an object nor a string
    }
    return 0;
}

std::optional<ReportLine> parse_report_line(std::string_view line, std::string_view mark,
                                            std::string_view* rest) {
    // Cleared first, so that each refusal below leaves it empty. On success it views into the
    // caller's line and is valid only as long as that text is.
    if (rest != nullptr) *rest = {};
    // An empty mark is refused because any line starts with it. The size test must come before the
    // character after the mark is read.
    if (mark.empty() || !line.starts_with(mark) || line.size() <= mark.size() ||
        line[mark.size()] != ' ')
        return std::nullopt;
    line.remove_prefix(mark.size() + 1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view kind = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    const std::size_t length = json_value_length(value);
    if (length == 0) return std::nullopt;
    // The length was measured on the text as printed, since making it strict can change it (NA
    // grows to null); the rest can therefore be cut from the original value.
    json fields = json::parse(as_strict_json(value.substr(0, length)), nullptr, false);
    if (fields.is_discarded()) return std::nullopt;
    std::optional<ReportLine> report;
    // Kind and JSON type must both fit. An unknown kind, or a known one with the wrong type of
    // value, leaves the report empty.
    if (kind == kFilenameKind && fields.is_string())
        report = FilenameAnswer{fields.get<std::string>()};
    else if (kind == kDownloadKind && fields.is_object())
        report = download_step(fields);
    else if (kind == kPostprocessKind && fields.is_object())
        report = postprocess_step(fields);
    else if (kind == kListEndKind && fields.is_object())
        report = ListEnded{count_of(fields, "entries").value_or(0)};
    if (report && rest != nullptr) *rest = value.substr(length);
    return report;
}

}  // namespace korvane

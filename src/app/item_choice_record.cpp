/*
 * Turns an item's choice into the "choice" member of a journal record, reads it back, and puts it
 * into words for display. append_choice and read_choice are two halves of one format, so a member
 * added to one belongs in the other under the same name. Reading fills a local copy and hands it
 * over only after the whole of it has been checked, so a refused record leaves the caller's choice
 * as it was.
 */
#include "app/item_choice_record.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/journal_file.h"
#include "app/link_probe.h"
#include "common/text.h"

namespace korvane {

namespace {

using json = nlohmann::json;

// Three decimals keep times to the millisecond: 45.5 is written as 45.500.
void append_seconds(std::string& line, double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    line += text;
}

// These names are stored in the journal and compared again in read_choice, so changing one makes
// older records read as kept.
const char* fit_name(StreamFit fit) {
    switch (fit) {
        case StreamFit::Remuxed:
            return "remuxed";
        case StreamFit::ReEncoded:
            return "re_encoded";
        default:
            return "kept";
    }
}

}  // namespace

// The text starts with a comma and leaves the outer object open: line must already hold a member,
// and the caller closes the record.
void append_choice(std::string& line, const ItemChoice& choice) {
    if (choice.empty()) return;
    line += ",\"choice\":{\"list_items\":";
    append_json_string(line, choice.list_items);
    append_number(line, "list_chosen", choice.list_chosen);
    append_number(line, "list_count", choice.list_count);
    // Each part is a pair of from and to, so 10 to 45.5 seconds becomes [10.000,45.500]. No parts
    // give an empty array, which reads back as no parts.
    line += ",\"parts\":[";
    for (std::size_t i = 0; i < choice.parts.size(); ++i) {
        if (i > 0) line += ',';
        line += '[';
        append_seconds(line, choice.parts[i].from);
        line += ',';
        append_seconds(line, choice.parts[i].to);
        line += ']';
    }
    line += ']';
    append_flag(line, "cut_exactly", choice.cut_exactly);
    append_flag(line, "split_chapters", choice.split_chapters);
    // A stream name over 64 bytes is shortened by append_member and ends in an ellipsis;
    // list_items above is written at full length.
    append_member(line, "video_stream", choice.video_stream, 64);
    append_member(line, "audio_stream", choice.audio_stream, 64);
    line += ",\"stream_fit\":\"";
    line += fit_name(choice.stream_fit);
    line += '"';
    append_flag(line, "live_from_start", choice.live_from_start);
    append_flag(line, "wait_for_video", choice.wait_for_video);
    line += '}';
}

// A missing or null member keeps the default of a new ItemChoice, while one of the wrong type
// refuses the whole choice. When there is no choice at all, out is not touched, so the caller's
// value stands.
bool read_choice(const json& record, ItemChoice& out) {
    const auto it = record.find("choice");
    if (it == record.end() || it->is_null()) return true;
    const json& c = *it;
    ItemChoice choice;
    std::string fit;
    if (!c.is_object() || !read_text(c, "list_items", choice.list_items) ||
        !read_count(c, "list_chosen", choice.list_chosen) ||
        !read_count(c, "list_count", choice.list_count) ||
        !read_flag(c, "cut_exactly", choice.cut_exactly) ||
        !read_flag(c, "split_chapters", choice.split_chapters) ||
        !read_text(c, "video_stream", choice.video_stream) ||
        !read_text(c, "audio_stream", choice.audio_stream) || !read_text(c, "stream_fit", fit) ||
        !read_flag(c, "live_from_start", choice.live_from_start) ||
        !read_flag(c, "wait_for_video", choice.wait_for_video))
        return false;
    // An absent or unknown name falls back to Kept rather than making the record unreadable.
    choice.stream_fit = fit == "remuxed"      ? StreamFit::Remuxed
                        : fit == "re_encoded" ? StreamFit::ReEncoded
                                              : StreamFit::Kept;
    if (const auto parts = c.find("parts"); parts != c.end() && !parts->is_null()) {
        // The bound is checked before anything is copied, so an overlong array costs no further
        // memory here.
        if (!parts->is_array() || parts->size() > kMaxParts) return false;
        for (const json& part : *parts) {
            if (!part.is_array() || part.size() != 2 || !part[0].is_number() ||
                !part[1].is_number())
                return false;
            choice.parts.push_back({part[0].get<double>(), part[1].get<double>()});
        }
    }
    // The checks above settle types and counts; the values themselves, such as the order of a
    // part's ends, are left to this call before out is changed.
    if (!is_valid_choice(choice)) return false;
    out = std::move(choice);
    return true;
}

// The pieces come in a fixed order and add puts the separator only between pieces that have text,
// so a choice with nothing to show gives an empty string.
std::string choice_text(const ItemChoice& choice, Language language) {
    std::string text;
    const auto add = [&text](std::string piece) {
        if (piece.empty()) return;
        if (!text.empty()) text += " · ";
        text += piece;
    };
    if (!choice.list_items.empty())
        add(fill_in(tr(language, "choice_list_items"),
                    {{"items", choice.list_items}, {"count", std::to_string(choice.list_count)}}));
    if (!choice.parts.empty()) {
        std::string parts;
        for (const TimeSpan& part : choice.parts) {
            if (!parts.empty()) parts += ", ";
            parts.append(duration_text(part.from)).append(1, '-').append(duration_text(part.to));
        }
        add(parts + " " +
            std::string(
                tr(language, choice.cut_exactly ? "choice_cut_exactly" : "choice_cut_fast")));
    }
    if (choice.split_chapters) add(std::string(tr(language, "choice_chapters")));
    // The audio stream and the fit are shown only beside a video stream: 137 with 140 becomes
    // "137+140", followed by the word for the fit unless it is Kept.
    if (!choice.video_stream.empty()) {
        std::string streams = choice.video_stream;
        if (!choice.audio_stream.empty()) streams.append(1, '+').append(choice.audio_stream);
        if (choice.stream_fit != StreamFit::Kept)
            streams.append(1, ' ').append(tr(language, choice.stream_fit == StreamFit::Remuxed
                                                           ? "choice_remuxed"
                                                           : "choice_re_encoded"));
        add(streams);
    }
    if (choice.live_from_start) add(std::string(tr(language, "choice_live_from_start")));
    if (choice.wait_for_video) add(std::string(tr(language, "choice_wait_for_video")));
    return text;
}

}  // namespace korvane

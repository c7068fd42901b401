/*
 * Keeps a list's two forms of selection together while the user edits, then turns the card into an
 * ItemChoice. The setters write entries (one byte per list entry, from 0) along with ranges (text
 * counted from 1). item_choice_of later weighs the card against the probe's answer and gives the
 * choice or the first problem met, which choice_problem_key maps to a key. The caller owns the
 * card and passes the list's present count each time.
 */
#include "app/card_choice.h"

#include <algorithm>

#include "common/text.h"

namespace korvane {

namespace {

// The boxes as the shortest ranges text.
std::string ranges_of(const std::vector<std::uint8_t>& entries) {
    std::vector<std::uint32_t> indexes;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i]) indexes.push_back(static_cast<std::uint32_t>(i + 1));
    return item_ranges_text(indexes);
}

// A vector of another size, empty or from a list of another length, starts again with all boxes
// chosen; its earlier boxes are lost.
void ensure_entries(CardChoice& card, std::size_t count) {
    if (card.entries.size() != count) card.entries.assign(count, 1);
}

const ProbeFormat* find_format(const ProbeResult& probe, const std::string& id) {
    const auto it = std::ranges::find(probe.formats, id, &ProbeFormat::id);
    return it == probe.formats.end() ? nullptr : &*it;
}

}  // namespace

// The first touch fills in the boxes: with count 5, clearing index 2 gives 1, 1, 0, 1, 1, and
// ranges is rewritten from entries 1, 2, 4 and 5.
void set_entry(CardChoice& card, std::size_t count, std::size_t index, bool chosen) {
    if (index >= count) return;
    ensure_entries(card, count);
    card.entries[index] = chosen;
    card.ranges = ranges_of(card.entries);
}

void choose_all_entries(CardChoice& card, std::size_t count, bool chosen) {
    card.entries.assign(count, chosen);
    card.ranges.clear();
    if (!chosen || count == 0) return;
    // Made apart and swapped in: GCC 12 warns falsely of an overlapping copy otherwise.
    std::string all(1, '1');
    // 20 entries give "1-20"; a single one stays "1".
    if (count > 1) all.append(1, '-').append(std::to_string(count));
    card.ranges.swap(all);
}

void set_entry_ranges(CardChoice& card, std::size_t count, std::string text) {
    card.ranges = std::move(text);
    const auto indexes = parse_item_ranges(card.ranges, static_cast<std::uint32_t>(count));
    // Blank text means no entry at all, and is settled before the parse result is looked at.
    if (trim(card.ranges).empty()) {
        card.entries.assign(count, 0);
        return;
    }
    if (!indexes) return;
    card.entries.assign(count, 0);
    // The text counts from 1 and the vector from 0, so the write relies on parse_item_ranges
    // keeping its indexes within 1 to count.
    for (const std::uint32_t index : *indexes)
        card.entries[index - 1] = 1;
}

bool entry_chosen(const CardChoice& card, std::size_t index) {
    return card.entries.empty() || (index < card.entries.size() && card.entries[index]);
}

// The tally matches exactly 1, so the setters must store no other nonzero value.
std::size_t chosen_entry_count(const CardChoice& card, std::size_t count) {
    if (card.entries.size() != count) return count;
    return static_cast<std::size_t>(std::ranges::count(card.entries, std::uint8_t{1}));
}

std::optional<std::vector<TimeSpan>> part_spans(const CardChoice& card,
                                                std::optional<double> duration) {
    std::vector<TimeSpan> spans;
    if (card.parts.size() > kMaxParts) return std::nullopt;
    for (const PartField& field : card.parts) {
        const auto from = parse_clock(field.from);
        const auto to = parse_clock(field.to);
        // A start at or past the video's end is refused, since the clipping below would leave no
        // span: with a duration of 60, 0:50 to 1:30 becomes 50 to 60, but 1:10 to 1:30 fails.
        if (!from || !to || *to <= *from || (duration && *from >= *duration)) return std::nullopt;
        spans.push_back({*from, duration ? std::min(*to, *duration) : *to});
    }
    return spans;
}

std::optional<double> parts_share(const CardChoice& card, std::optional<double> duration) {
    if (!card.only_part || !duration || *duration <= 0) return std::nullopt;
    const auto spans = part_spans(card, duration);
    if (!spans || spans->empty()) return std::nullopt;
    double total = 0;
    for (const TimeSpan& span : *spans)
        total += span.to - span.from;
    // Overlapping parts are summed twice: 0:00 to 1:00 and 0:30 to 1:30 of 100 seconds make 120,
    // held to 1.0.
    return std::clamp(total / *duration, 0.0, 1.0);
}

std::expected<ItemChoice, ChoiceProblem> item_choice_of(const CardChoice& card,
                                                        const ProbeResult& probe,
                                                        std::string_view container) {
    ItemChoice choice;
    if (probe.is_list) {
        const std::size_t count = probe.entries.size();
        if (card.entries.size() == count && count > 0) {
            // Text that does not read leaves the boxes as they were, so it is parsed again here;
            // otherwise those older boxes would be queued in its place.
            const auto indexes = parse_item_ranges(card.ranges, static_cast<std::uint32_t>(count));
            if (!trim(card.ranges).empty() && !indexes)
                return std::unexpected(ChoiceProblem::BadRanges);
            const std::size_t chosen = chosen_entry_count(card, count);
            if (chosen == 0) return std::unexpected(ChoiceProblem::NoEntries);
            if (chosen < count) {
                choice.list_items = ranges_of(card.entries);
                choice.list_chosen = static_cast<std::uint32_t>(chosen);
                choice.list_count = static_cast<std::uint32_t>(count);
            }
        }
        return choice;
    }
    if (card.only_part && !card.parts.empty()) {
        auto spans = part_spans(card, probe.duration);
        if (!spans) return std::unexpected(ChoiceProblem::BadPart);
        choice.parts = std::move(*spans);
        choice.cut_exactly = card.cut_exactly;
    }
    choice.split_chapters = card.split_chapters && !probe.chapters.empty();
    if (!card.video_stream.empty() || !card.audio_stream.empty()) {
        // Only ids of the table yt-dlp gave, and only plain ones.
        const ProbeFormat* first =
            find_format(probe, card.video_stream.empty() ? card.audio_stream : card.video_stream);
        // With an audio id alone, first is that audio format and goes into video_stream below;
        // audio is looked up only to pair with a video id.
        const ProbeFormat* audio =
            card.video_stream.empty() ? nullptr : find_format(probe, card.audio_stream);
        if (!first || (!card.audio_stream.empty() && !card.video_stream.empty() && !audio) ||
            !is_plain_format_id(first->id) || (audio && !is_plain_format_id(audio->id)))
            return std::unexpected(ChoiceProblem::BadStream);
        choice.video_stream = first->id;
        if (audio) choice.audio_stream = audio->id;
        choice.stream_fit = stream_fit(*first, audio, container);
    }
    // A tick counts only while the probe reports the matching status, so at most one of these two
    // is set.
    choice.live_from_start = card.live_from_start && probe.live_status == "is_live";
    choice.wait_for_video = card.wait_for_video && probe.live_status == "is_upcoming";
    return choice;
}

std::string_view choice_problem_key(ChoiceProblem problem) {
    switch (problem) {
        case ChoiceProblem::BadRanges:
            return "choice_bad_ranges";
        case ChoiceProblem::NoEntries:
            return "choice_no_entries";
        case ChoiceProblem::BadPart:
            return "choice_bad_part";
        case ChoiceProblem::BadStream:
            return "choice_bad_stream";
    }
    return {};
}

}  // namespace korvane

// What the user chooses on the card of the probed link before Download: which of a list's
// entries, parts of the video, its chapters as files, exact streams, live and upcoming. Plain
// fields the window edits; made into the item's ItemChoice when the link is queued.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/probe_result.h"
#include "download/item_choice.h"

namespace korvane {

// A part as typed: "0:10" to "0:45".
struct PartField {
    std::string from;
    std::string to;
    bool operator==(const PartField&) const = default;
};

struct CardChoice {
    std::string url;  // the probed link the choice is for
    // Per entry of the list: whether it is chosen; empty until a box is touched (all chosen).
    std::vector<std::uint8_t> entries;
    std::string ranges;  // "1-5, 8, 12-", in step with entries
    bool only_part = false;
    std::vector<PartField> parts;
    bool cut_exactly = true;
    bool split_chapters = false;
    std::string video_stream;  // format ids of the probe's table; empty: by format and quality
    std::string audio_stream;
    bool live_from_start = false;
    bool wait_for_video = false;

    bool operator==(const CardChoice&) const = default;
};

// The boxes and the ranges field kept in step: a box changed writes the field, a field that
// reads moves the boxes (one that does not read leaves them).
void set_entry(CardChoice& card, std::size_t count, std::size_t index, bool chosen);
void choose_all_entries(CardChoice& card, std::size_t count, bool chosen);
void set_entry_ranges(CardChoice& card, std::size_t count, std::string text);
bool entry_chosen(const CardChoice& card, std::size_t index);
std::size_t chosen_entry_count(const CardChoice& card, std::size_t count);

// The parts as spans; nullopt when a field does not read or a span is empty or past the end.
std::optional<std::vector<TimeSpan>> part_spans(const CardChoice& card,
                                                std::optional<double> duration);
// The share of the video the parts take (0..1); nullopt without parts or a duration.
std::optional<double> parts_share(const CardChoice& card, std::optional<double> duration);

// Why a card's choice cannot be queued.
enum class ChoiceProblem : std::uint8_t { BadRanges, NoEntries, BadPart, BadStream };

// The item's choice from the card against what the probe told, for container; a problem when
// something typed does not read or a stream is not in the probe's table.
std::expected<ItemChoice, ChoiceProblem> item_choice_of(const CardChoice& card,
                                                        const ProbeResult& probe,
                                                        std::string_view container);
// The catalogue key of a problem's words.
std::string_view choice_problem_key(ChoiceProblem problem);

}  // namespace korvane

/*
 * Draws the options for a probed link: for a list, which entries to take; for a video, its parts,
 * chapters, streams and live options. Each frame reads the state through current_choice and writes
 * it through App::edit_card_choice; only one computed size is remembered here. choice_panel_height
 * works out the room without drawing, so it and video_rows must change together with the draw
 * functions. The focus ring is told of a control just before it is drawn, so the order of the
 * calls matters.
 */
#include "ui/choice_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/card_choice.h"
#include "app/link_probe.h"
#include "common/text.h"
#include "download/format_selector.h"
#include "download/probe_sizes.h"
#include "ui/keyboard_focus.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

// The most rows of a list's entries in sight at once; the rest scroll.
constexpr int kEntryRowsShown = 6;

// The probe's answer the choices are about; nullptr while there is none.
const ProbeResult* probed(const App& app) {
    // The pointer is borrowed from the app's shared result; draw_choice_panel holds a share of it
    // while drawing.
    const LinkProbe& probe = app.link_probe();
    if (probe.status != ProbeStatus::Done || !probe.result || probe.url.empty()) return nullptr;
    return probe.result.get();
}

// The card's choice when it is of the probed link; a fresh one's defaults else.
const CardChoice& current_choice(const App& app) {
    // Static, so that a reference to it can be returned. A reference taken before an edit may be
    // this default, which no edit reaches; code that needs the new state calls current_choice
    // again.
    static const CardChoice fresh;
    return app.card_choice().url == app.link_probe().url ? app.card_choice() : fresh;
}

float row_height() {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
}

// With 100 entries, 6 rows count: six frames with spacing, less the spacing after the last, plus
// the padding above and below. The count must not be 0, or a spacing would be taken off for a row
// that is not there; the callers turn an empty list away first.
float entries_height(std::size_t count) {
    const int rows = std::min(kEntryRowsShown, static_cast<int>(count));
    // Each row is a checkbox, a frame high.
    return static_cast<float>(rows) * ImGui::GetFrameHeightWithSpacing() -
           ImGui::GetStyle().ItemSpacing.y + ImGui::GetStyle().WindowPadding.y * 2.0f;
}

bool is_live(const ProbeResult& result) {
    return result.live_status == "is_live";
}
bool is_upcoming(const ProbeResult& result) {
    return result.live_status == "is_upcoming";
}

// The rows a video's choices take.
int video_rows(const ProbeResult& result, const CardChoice& card) {
    int rows = 1;  // "Only a part"
    // One row for each part and one for the line with the add button, the cutting mode and the
    // share. Two parts in a video with chapters and formats, neither live nor upcoming, make 1 + 3
    // + 1 + 1 = 6 rows.
    if (card.only_part) rows += static_cast<int>(card.parts.size()) + 1;
    if (!result.chapters.empty()) ++rows;
    if (!result.formats.empty()) ++rows;
    if (is_live(result) || is_upcoming(result)) ++rows;
    return rows;
}

// The size of the file at the chosen format and quality, as the quality list tells it; made
// once for each answer, format and quality.
std::optional<SizeGuess> chosen_size(const App& app, const ProbeResult& result) {
    struct Memo {
        const ProbeResult* result = nullptr;
        std::string format, quality;
        std::optional<SizeGuess> size;
    };
    static Memo memo;
    const Settings& s = app.settings();
    if (memo.result != &result || memo.format != s.video_format ||
        memo.quality != s.video_quality) {
        // Stored before the search, so that finding no size is remembered too and not repeated
        // each frame. The key is the quality as set, not the one landed on; otherwise the memo
        // would miss whenever the two differ.
        memo = {&result, s.video_format, s.video_quality, std::nullopt};
        const std::string quality =
            landing_quality(result, s.video_quality).value_or(s.video_quality);
        // The options are matched against the landed quality, because the one set may not be
        // offered for this video.
        for (const QualityOption& option : quality_options(result, s.video_format))
            if (option.quality == quality) memo.size = option.size;
    }
    return memo.size;
}

// The chosen streams' size, when the table tells it.
std::optional<SizeGuess> streams_size(const ProbeResult& result, const CardChoice& card) {
    SizeGuess total;
    bool any = false;
    for (const std::string* id : {&card.video_stream, &card.audio_stream}) {
        if (id->empty()) continue;
        const auto it = std::ranges::find(result.formats, *id, &ProbeFormat::id);
        // An id the table does not list is passed over, but a listed stream without a size makes
        // the total unknown: the other stream's bytes alone would pass for the whole.
        if (it == result.formats.end()) continue;
        const auto bytes = it->filesize ? it->filesize : it->filesize_approx;
        if (!bytes) return std::nullopt;
        total.bytes += static_cast<std::uint64_t>(*bytes);
        // One approximate size makes the whole sum an estimate.
        total.estimate |= !it->filesize;
        any = true;
    }
    // No stream counted gives no size at all, rather than one of 0 bytes.
    return any ? std::optional(total) : std::nullopt;
}

void draw_list_choices(App& app, FocusRing& focus, const ProbeResult& result) {
    const std::size_t count = result.entries.size();
    const CardChoice& shown = current_choice(app);
    label_text(t(app, "card_items"));
    ImGui::SameLine();
    // While the choice holds no entries the field shows the full range, "1-12" for a list of 12.
    // This is a copy, handed to the choice only when the field reports a change.
    std::string ranges = shown.entries.empty() ? "1-" + std::to_string(count) : shown.ranges;
    ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x * 0.3f));
    before_field(focus, Control::CardOption, "##ranges");
    const bool ranges_changed = input_text_with_hint("##ranges", "1-5, 8, 12-", ranges);
    after_field(focus, Control::CardOption);
    if (ranges_changed) set_entry_ranges(app.edit_card_choice(), count, std::move(ranges));
    ImGui::SameLine();
    focus_control(focus, Control::CardOption, "###entries_all");
    if (small_button(t(app, "card_all"), "entries_all"))
        choose_all_entries(app.edit_card_choice(), count, true);
    ImGui::SameLine();
    focus_control(focus, Control::CardOption, "###entries_none");
    if (small_button(t(app, "card_none"), "entries_none"))
        choose_all_entries(app.edit_card_choice(), count, false);
    ImGui::SameLine();
    // The choice is read anew, so that an edit made above already counts in this frame.
    text(fill_in(tr(app.settings().language, "card_items_chosen"),
                 {{"chosen", std::to_string(chosen_entry_count(current_choice(app), count))},
                  {"count", std::to_string(count)}}));
    ImGui::BeginChild("##entries", ImVec2(0.0f, entries_height(count)), true);
    // Only the rows in sight are laid out: a list can hold thousands.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(count));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const ProbeEntry& entry = result.entries[index];
            // A copy for the checkbox to flip; set_entry then gets the new value.
            bool chosen = entry_chosen(current_choice(app), index);
            // Captions count from 1, as the ranges do, and the index from 0: index 2 is shown as
            // "3.".
            std::string caption = std::to_string(i + 1) + ". " + as_one_line(entry.title);
            if (entry.duration) caption += " · " + duration_text(*entry.duration);
            // All rows use the same id, "entry", so the row number has to tell them apart. The
            // focus call stands inside this scope too, to mean the same row. Rows the clipper
            // leaves out are not put to the focus ring in that frame.
            ImGui::PushID(i);
            focus_control(focus, Control::CardOption, "###entry");
            if (checkbox(caption, "entry", chosen))
                set_entry(app.edit_card_choice(), count, index, chosen);
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

// One part's fields, its chapter list and its Remove; false once removed.
bool draw_part_row(App& app, FocusRing& focus, const ProbeResult& result, std::size_t index) {
    CardChoice& card = app.edit_card_choice();
    // Refers into card.parts, so the erase waits until the row is drawn, and nothing may use part
    // after it. The index must be below the number of parts.
    PartField& part = card.parts[index];
    ImGui::PushID(static_cast<int>(index));
    // Holds a time with hours and tenths in the current font, and is at least 70 pixels wide.
    const float field =
        std::max(70.0f, text_width("0:00:00.0") + ImGui::GetStyle().FramePadding.x * 2.0f);
    label_text(t(app, "card_from"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(field);
    before_field(focus, Control::CardOption, "##from");
    input_text_with_hint("##from", "0:00", part.from);
    after_field(focus, Control::CardOption);
    ImGui::SameLine();
    label_text(t(app, "card_to"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(field);
    before_field(focus, Control::CardOption, "##to");
    // The duration is only a hint here and does not enter part.to.
    input_text_with_hint("##to", result.duration ? duration_text(*result.duration) : "0:00",
                         part.to);
    after_field(focus, Control::CardOption);
    if (!result.chapters.empty()) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(button_width(t(app, "card_chapter_pick")) +
                                ImGui::GetFrameHeight());
        focus_control(focus, Control::CardOption, "##chapter");
        if (begin_combo("##chapter", t(app, "card_chapter_pick"))) {
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(result.chapters.size()));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const ProbeChapter& chapter = result.chapters[static_cast<std::size_t>(i)];
                    ImGui::PushID(i);
                    // Passed as not selected, because no link to the chapter is kept: a pick
                    // copies its start and end into the fields, which can then be edited.
                    if (selectable(duration_text(chapter.start) + "-" + duration_text(chapter.end) +
                                       " " + as_one_line(chapter.title),
                                   false)) {
                        part.from = duration_text(chapter.start);
                        part.to = duration_text(chapter.end);
                    }
                    ImGui::PopID();
                }
            ImGui::EndCombo();
        }
    }
    ImGui::SameLine();
    focus_control(focus, Control::CardOption, "###remove_part");
    const bool removed = small_button(t(app, "card_remove_part"), "remove_part");
    ImGui::PopID();
    if (removed) card.parts.erase(card.parts.begin() + static_cast<std::ptrdiff_t>(index));
    return !removed;
}

void draw_part_choices(App& app, FocusRing& focus, const ProbeResult& result) {
    // A removed row leaves i as it is, since the next part has moved to that index: with parts 0,
    // 1 and 2, removing 1 puts the former 2 at index 1, and it is drawn next. The size is asked
    // again on each pass for the same reason.
    for (std::size_t i = 0; i < current_choice(app).parts.size();)
        if (draw_part_row(app, focus, result, i)) ++i;
    focus_control(focus, Control::CardOption, "###add_part");
    // The button comes first in the test so that it is drawn even at kMaxParts, where a press adds
    // nothing. A new part covers the whole video; its end is left empty when the duration is not
    // known.
    if (small_button(t(app, "card_add_part"), "add_part") &&
        current_choice(app).parts.size() < kMaxParts)
        app.edit_card_choice().parts.push_back(
            {"0:00", result.duration ? duration_text(*result.duration) : std::string()});
    ImGui::SameLine();
    const bool exact = current_choice(app).cut_exactly;
    const std::string face = t(app, exact ? "card_cut_exactly" : "card_cut_fast");
    // Takes the wider of the two captions, so the list keeps its width when the choice changes.
    ImGui::SetNextItemWidth(
        std::max(button_width(t(app, "card_cut_exactly")), button_width(t(app, "card_cut_fast"))) +
        ImGui::GetFrameHeight());
    focus_control(focus, Control::CardOption, "##cut");
    if (begin_combo("##cut", face)) {
        // ImGui makes the id from what follows "###" alone, so it does not depend on the
        // translated caption.
        if (selectable(t(app, "card_cut_exactly") + "###exact", exact))
            app.edit_card_choice().cut_exactly = true;
        if (selectable(t(app, "card_cut_fast") + "###fast", !exact))
            app.edit_card_choice().cut_exactly = false;
        ImGui::EndCombo();
    }
    // The size scaled to the share the parts take.
    if (const auto share = parts_share(current_choice(app), result.duration)) {
        ImGui::SameLine();
        const CardChoice& card = current_choice(app);
        // A picked video stream makes the picked streams count; without one, the size comes from
        // the format and quality in the settings.
        auto size =
            card.video_stream.empty() ? chosen_size(app, result) : streams_size(result, card);
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.0f", *share * 100.0);
        const Language language = app.settings().language;
        if (size) {
            // A share of 0.25 turns 80,000,000 bytes into 20,000,000, shown with "25" as the
            // percentage. The result is an estimate even if the full size was exact, since bytes
            // are not spread evenly over time.
            size->bytes = static_cast<std::uint64_t>(static_cast<double>(size->bytes) * *share);
            size->estimate = true;
            text(fill_in(tr(language, "card_part_size"),
                         {{"share", percent}, {"size", size_text(*size)}}));
        } else {
            text(fill_in(tr(language, "card_part_share"), {{"share", percent}}));
        }
    }
}

// A row of the formats table: its kind, its figures and the buttons that pick it.
void draw_format_row(App& app, const ProbeFormat& format) {
    const CardChoice& card = current_choice(app);
    // A single stream needs a named codec to be offered, a muxed format does not. One that is none
    // of the three gets an empty first cell.
    const bool video = format.has_video() && !format.vcodec.empty();
    const bool audio = format.has_audio() && !format.acodec.empty();
    const bool muxed = format.has_video() && format.has_audio();
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // Only ids that can go to yt-dlp as they are can be picked.
    const bool pickable = is_plain_format_id(format.id);
    if (!pickable) ImGui::BeginDisabled();
    if (muxed) {
        if (selectable(t(app, "format_pick_muxed") + "##m",
                       card.video_stream == format.id && card.audio_stream.empty())) {
            // A muxed format brings its own sound, so a separately picked audio stream is dropped.
            CardChoice& edit = app.edit_card_choice();
            edit.video_stream = format.id;
            edit.audio_stream.clear();
        }
    } else if (video) {
        if (selectable(t(app, "format_pick_video") + "##v", card.video_stream == format.id)) {
            // The audio stream stays, so that a video and an audio pick add up to a pair whichever
            // is made first.
            CardChoice& edit = app.edit_card_choice();
            edit.video_stream = format.id;
        }
    } else if (audio) {
        // An audio-only format held in video_stream is shown as picked too.
        const bool picked = card.audio_stream == format.id ||
                            (card.video_stream == format.id && format.audio_only());
        if (selectable(t(app, "format_pick_audio") + "##a", picked)) {
            CardChoice& edit = app.edit_card_choice();
            // A muxed one picked before takes no second stream.
            const auto muxed_before = std::ranges::find(app.link_probe().result->formats,
                                                        edit.video_stream, &ProbeFormat::id);
            // Having audio covers both a muxed format and an audio-only one in that place; either
            // would give the sound twice. A video-only pick stays and is paired with this stream.
            if (muxed_before != app.link_probe().result->formats.end() && muxed_before->has_audio())
                edit.video_stream.clear();
            edit.audio_stream = format.id;
        }
    }
    if (!pickable) ImGui::EndDisabled();
    ImGui::TableNextColumn();
    text(as_one_line(format.id));
    ImGui::TableNextColumn();
    text(t(app, muxed ? "format_kind_muxed" : video ? "format_kind_video" : "format_kind_audio"));
    ImGui::TableNextColumn();
    // Shown as "1920x1080" with both figures and "1080p" with the height alone; otherwise the cell
    // stays blank.
    if (format.width && format.height)
        text(std::to_string(*format.width) + "x" + std::to_string(*format.height));
    else if (format.height)
        text(std::to_string(*format.height) + "p");
    ImGui::TableNextColumn();
    if (format.fps) {
        char fps[16];
        // Rounded to hundredths, and %g drops trailing zeros: 29.97003 becomes "29.97" and 30.0
        // becomes "30".
        std::snprintf(fps, sizeof fps, "%g", std::round(*format.fps * 100.0) / 100.0);
        text(fps);
    }
    ImGui::TableNextColumn();
    std::string codecs;
    if (video) codecs = format.vcodec;
    if (audio) codecs += (codecs.empty() ? "" : " + ") + format.acodec;
    text(as_one_line(codecs));
    ImGui::TableNextColumn();
    if (format.tbr)
        text(std::to_string(static_cast<long long>(std::lround(*format.tbr))) + " kbps");
    ImGui::TableNextColumn();
    // The exact size is preferred; the flag marks the figure as an estimate when only the
    // approximate one is there.
    if (const auto bytes = format.filesize ? format.filesize : format.filesize_approx)
        text(size_text({static_cast<std::uint64_t>(*bytes), !format.filesize}));
    ImGui::TableNextColumn();
    text(as_one_line(format.note));
}

void draw_formats_popup(App& app, const ProbeResult& result) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Both calls must precede BeginPopup, as they apply to the next window. On a display of 1000
    // by 800 this asks for 900 by 560, and the pivot of 0.5 puts its middle at 500, 400.
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.9f, display.y * 0.7f), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // ImGui wants EndPopup only after a BeginPopup that returned true, hence the early return.
    if (!ImGui::BeginPopup("formats_table")) return;
    text(t(app, "card_formats_title"));
    ImGui::SameLine();
    if (small_button(t(app, "format_done"), "formats_done")) ImGui::CloseCurrentPopup();
    // Must equal the number of header keys below and of the TableNextColumn calls in
    // draw_format_row; a mismatch would shift the cells into wrong columns.
    constexpr int kColumns = 9;
    if (ImGui::BeginTable("##formats", kColumns,
                          ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg |
                              ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingFixedFit,
                          ImVec2(0.0f, ImGui::GetContentRegionAvail().y))) {
        // Keeps the header in sight while the rows scroll; ImGui needs it before the first row.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (std::string_view key :
             {"", "", "format_kind", "format_resolution", "format_fps", "format_codecs",
              "format_bitrate", "format_size", "format_note"}) {
            ImGui::TableNextColumn();
            if (!key.empty()) text(t(app, key));
        }
        // Only the rows in sight are laid out: a manifest can name thousands.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(result.formats.size()));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::PushID(i);
                draw_format_row(app, result.formats[static_cast<std::size_t>(i)]);
                ImGui::PopID();
            }
        ImGui::EndTable();
    }
    ImGui::EndPopup();
}

void draw_stream_choices(App& app, FocusRing& focus, const ProbeResult& result) {
    focus_control(focus, Control::CardOption, "###formats");
    if (button(t(app, "card_formats"), "formats")) ImGui::OpenPopup("formats_table");
    // Called on every frame, since BeginPopup itself tells whether the popup is open. It has to
    // stay in the same id scope as OpenPopup, or the name would mean another popup.
    draw_formats_popup(app, result);
    // Read after the popup is drawn, so that a stream just picked in it already shows.
    const CardChoice& card = current_choice(app);
    if (card.video_stream.empty() && card.audio_stream.empty()) return;
    // Two streams read as "137+140", a single one as its id alone.
    std::string streams = card.video_stream.empty() ? card.audio_stream : card.video_stream;
    if (!card.video_stream.empty() && !card.audio_stream.empty())
        streams += "+" + card.audio_stream;
    ImGui::SameLine();
    text(fill_in(tr(app.settings().language, "card_streams_chosen"), {{"streams", streams}}));
    ImGui::SameLine();
    focus_control(focus, Control::CardOption, "###streams_clear");
    if (small_button(t(app, "card_streams_clear"), "streams_clear")) {
        CardChoice& edit = app.edit_card_choice();
        edit.video_stream.clear();
        edit.audio_stream.clear();
    }
}

void draw_video_choices(App& app, FocusRing& focus, const ProbeResult& result) {
    bool only_part = current_choice(app).only_part;
    focus_control(focus, Control::CardOption, "###only_part");
    if (checkbox(t(app, "card_only_part"), "only_part", only_part)) {
        CardChoice& card = app.edit_card_choice();
        card.only_part = only_part;
        // The first tick adds one part over the whole video, to have a row to edit. Unticking
        // keeps the parts, so ticking again brings them back.
        if (only_part && card.parts.empty())
            card.parts.push_back(
                {"0:00", result.duration ? duration_text(*result.duration) : std::string()});
    }
    if (current_choice(app).only_part) draw_part_choices(app, focus, result);
    // This condition and those below must match video_rows, which counts one row for each of them.
    if (!result.chapters.empty()) {
        bool split = current_choice(app).split_chapters;
        focus_control(focus, Control::CardOption, "###split_chapters");
        if (checkbox(t(app, "card_split_chapters"), "split_chapters", split))
            app.edit_card_choice().split_chapters = split;
    }
    if (!result.formats.empty()) draw_stream_choices(app, focus, result);
    if (is_live(result)) {
        bool from_start = current_choice(app).live_from_start;
        focus_control(focus, Control::CardOption, "###live_from_start");
        if (checkbox(t(app, "card_live_from_start"), "live_from_start", from_start))
            app.edit_card_choice().live_from_start = from_start;
    } else if (is_upcoming(result)) {
        bool wait = current_choice(app).wait_for_video;
        focus_control(focus, Control::CardOption, "###wait_for_video");
        if (checkbox(t(app, "card_wait_for_video"), "wait_for_video", wait))
            app.edit_card_choice().wait_for_video = wait;
    }
}

}  // namespace

// Height 0 goes with the cases in which draw_choice_panel draws nothing: no finished answer, or a
// list without entries.
float choice_panel_height(const App& app) {
    const ProbeResult* result = probed(app);
    if (!result) return 0.0f;
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    if (result->is_list)
        return result->entries.empty()
                   ? 0.0f
                   : gap + row_height() + entries_height(result->entries.size()) + gap;
    // The spacing after the last row is already in row_height, so no second gap is added as it is
    // for a list.
    return gap + static_cast<float>(video_rows(*result, current_choice(app))) * row_height();
}

void draw_choice_panel(App& app, FocusRing& focus) {
    const ProbeResult* result = probed(app);
    // The list's drawing relies on this test for its count of at least one.
    if (!result || (result->is_list && result->entries.empty())) return;
    // The answer is held while drawn: a choice made here never frees it.
    const std::shared_ptr<const ProbeResult> held = app.link_probe().result;
    ImGui::PushID("choices");
    if (result->is_list)
        draw_list_choices(app, focus, *result);
    else
        draw_video_choices(app, focus, *result);
    ImGui::PopID();
}

}  // namespace korvane

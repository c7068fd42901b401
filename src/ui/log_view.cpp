#include "ui/log_view.h"
#include "ui/keyboard_focus.h"

#include <imgui.h>
#include <imgui_internal.h>  // SetNextWindowScroll, ImRect

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/app.h"
#include "common/text.h"
#include "ui/context_menu.h"
#include "ui/opaque_fill.h"
#include "ui/theme.h"
#include "ui/view_state.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

constexpr std::size_t kMarkedLines = 64;    // long lines whose marks are kept
constexpr std::string_view kNulSign = "␀";  // U+2400 SYMBOL FOR NULL

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first character boundary at or after i.
std::size_t boundary_after(std::string_view s, std::size_t i) {
    while (i < s.size() && is_continuation_byte(s[i]))
        ++i;
    return std::min(i, s.size());
}

// The last character boundary at or before i.
std::size_t boundary_before(std::string_view s, std::size_t i) {
    i = std::min(i, s.size());
    while (i > 0 && i < s.size() && is_continuation_byte(s[i]))
        --i;
    return i;
}

// 1234567 as "1,234,567".
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, 1, ',');
    return digits;
}

float width_of(std::string_view s) {
    return ImGui::GetFont()
        ->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, s.data(), s.data() + s.size())
        .x;
}

void draw_text(ImDrawList* list, ImVec2 at, ImU32 colour, std::string_view s) {
    add_text(*list, at, colour, s);
}

// The note after a line cut short.
std::string not_shown_note(const App& app, const LineMarks& marks) {
    return fill_in(tr(app.settings().language, "log_line_not_shown"),
                   {{"bytes", grouped(marks.length - marks.shown)}});
}

// The marks of a long line, measured when it first needs them.
const LineMarks& marks_of(LogViewState& view, std::size_t line_no, std::string_view line) {
    for (const LineMarks& m : view.marks)
        if (m.line == line_no && m.length == line.size()) return m;
    if (view.marks.size() >= kMarkedLines) view.marks.erase(view.marks.begin());
    LineMarks m;
    m.line = line_no;
    m.length = line.size();
    m.shown = line.size() > kShownLineBytes ? boundary_before(line, kShownLineBytes) : line.size();
    m.bytes.push_back(0);
    m.xs.push_back(0.0f);
    double x = 0.0;  // a float sum of a million advances would drift
    for (std::size_t at = 0; at < m.shown;) {
        const std::size_t next = std::min(m.shown, boundary_after(line, at + LineMarks::kStride));
        x += static_cast<double>(width_of(line.substr(at, next - at)));
        at = next;
        m.bytes.push_back(at);
        m.xs.push_back(static_cast<float>(x));
    }
    view.marks.push_back(std::move(m));
    return view.marks.back();
}

bool is_long(std::string_view line) {
    return line.size() > LineMarks::kStride;
}

// Points from the line's start to column; past what a cut line shows, to the end of its note.
float x_of(LogViewState& view, const App& app, std::size_t line_no, std::string_view line,
           std::size_t column) {
    column = std::min(column, line.size());
    if (!is_long(line)) return width_of(line.substr(0, column));
    const LineMarks& m = marks_of(view, line_no, line);
    if (column >= m.shown)
        return m.xs.back() + (column > m.shown ? width_of(not_shown_note(app, m)) : 0.0f);
    const auto k = static_cast<std::size_t>(
        std::upper_bound(m.bytes.begin(), m.bytes.end(), column) - m.bytes.begin() - 1);
    return m.xs[k] + width_of(line.substr(m.bytes[k], column - m.bytes[k]));
}

// Where the text of a log line is cut by x (points from the line's start), at the nearer
// side of the character under it; on a cut line's note, its start or the line's end.
std::size_t column_at(LogViewState& view, const App& app, std::size_t line_no,
                      std::string_view line, float x) {
    std::size_t begin = 0, end = line.size();
    float left = 0.0f;
    if (is_long(line)) {
        const LineMarks& m = marks_of(view, line_no, line);
        if (x >= m.xs.back()) {
            if (m.shown == line.size()) return line.size();
            return x < m.xs.back() + width_of(not_shown_note(app, m)) / 2.0f ? m.shown
                                                                             : line.size();
        }
        const auto k = static_cast<std::size_t>(std::upper_bound(m.xs.begin(), m.xs.end(), x) -
                                                m.xs.begin() - 1);
        begin = m.bytes[k];
        end = m.bytes[k + 1];
        left = m.xs[k];
    }
    for (std::size_t i = begin; i < end;) {
        const std::size_t n = leading_char_length(line.substr(i));
        const float w = width_of(line.substr(i, n));
        if (x < left + w / 2.0f) return i;
        left += w;
        i += n;
    }
    return end;
}

// Draws what of line lies between the clip edges, at its origin; of a cut line, its note too.
// Returns the width of the whole.
float draw_line(LogViewState& view, const App& app, std::size_t line_no, std::string_view line,
                ImVec2 at, float clip_left, float clip_right) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const std::vector<LineKind>& kinds = app.shown_log().kinds;
    const LineKind kind = line_no < kinds.size() ? kinds[line_no] : LineKind::Plain;
    const ImU32 colour = kind == LineKind::Error     ? ImGui::GetColorU32(log_colours().error)
                         : kind == LineKind::Warning ? ImGui::GetColorU32(log_colours().warning)
                                                     : ImGui::GetColorU32(ImGuiCol_Text);
    if (!is_long(line)) {
        draw_text(list, at, colour, line);
        return width_of(line);
    }
    const LineMarks& m = marks_of(view, line_no, line);
    const float left = clip_left - at.x;
    const float right = clip_right - at.x;
    const auto first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(
        0, std::upper_bound(m.xs.begin(), m.xs.end(), left) - m.xs.begin() - 1));
    const auto last = std::min(
        m.xs.size() - 1,
        static_cast<std::size_t>(std::lower_bound(m.xs.begin(), m.xs.end(), right) - m.xs.begin()));
    if (first < last)
        draw_text(list, ImVec2(at.x + m.xs[first], at.y), colour,
                  line.substr(m.bytes[first], m.bytes[last] - m.bytes[first]));
    if (m.shown == line.size()) return m.xs.back();
    const std::string note = not_shown_note(app, m);
    if (m.xs.back() < right)
        draw_text(list, ImVec2(at.x + m.xs.back(), at.y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                  note);
    return m.xs.back() + width_of(note);
}

// The longest line's width, measured again only when it, the font or the language changed.
void measure_longest(LogViewState& view, const App& app) {
    const std::size_t longest = view.lines.longest_line();
    const std::string_view text = view.lines.line(app.shown_log().text, longest);
    const ImFont* font = ImGui::GetFont();
    const int language = static_cast<int>(app.settings().language);
    if (longest == view.measured_line && text.size() == view.measured_length &&
        ImGui::GetFontSize() == view.measured_font_size &&
        font->Glyphs.Size == view.measured_glyph_count && language == view.measured_language)
        return;
    if (ImGui::GetFontSize() != view.measured_font_size ||
        font->Glyphs.Size != view.measured_glyph_count)
        view.marks.clear();  // every width changes with the font
    view.longest_width = x_of(view, app, longest, text, text.size());
    view.measured_line = longest;
    view.measured_length = text.size();
    view.measured_font_size = ImGui::GetFontSize();
    view.measured_glyph_count = font->Glyphs.Size;
    view.measured_language = language;
}

// Follows the log's changes: a new log starts the view over; lines dropped from its front
// move the selection and the scroll with the lines that stay.
void follow_log(LogViewState& view, const App& app, float row_h) {
    const Log& shown = app.shown_log();
    // Another row's log: nothing of the old one holds.
    const bool other_source = app.shown_log_source() != view.source;
    if (other_source) {
        view.source = app.shown_log_source();
        view.lines = {};
    }
    const LogIndexChange change = view.lines.update(shown.text, shown.tally.dropped);
    if (change.started_over || other_source) {
        view.selection = {};
        view.selecting = false;
        view.follow_end = true;
        view.marks.clear();
        view.measured_line = static_cast<std::size_t>(-1);
        return;
    }
    if (change.lines_gone == 0) return;
    const std::size_t gone = change.lines_gone;
    const auto moved = [gone](LogPosition p) -> LogPosition {
        if (p.line < gone) return {1, 0};  // into the note line's place: the first that stays
        return {p.line - gone + 1, p.column};
    };
    view.selection = {moved(view.selection.anchor), moved(view.selection.cursor)};
    view.marks.clear();
    view.measured_line = static_cast<std::size_t>(-1);
    const ImGuiWindow* last = view.window_id ? ImGui::FindWindowByID(view.window_id) : nullptr;
    if (!view.follow_end && last) {
        const float up = static_cast<float>(gone - 1) * row_h;
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::max(0.0f, last->Scroll.y - up)));
    }
}

}  // namespace

ClipboardText clipboard_text(std::string_view text, std::size_t limit) {
    const auto nuls = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\0'));
    ClipboardText out;
    out.total = text.size() + nuls * (kNulSign.size() - 1);
    std::size_t from = 0;
    if (out.total > limit) {
        // The earliest byte from which the rest, NULs replaced, still fits.
        if (nuls == 0) {
            from = text.size() - limit;
        } else {
            std::size_t size = 0;
            for (from = text.size(); from > 0; --from) {
                const std::size_t n = text[from - 1] == '\0' ? kNulSign.size() : 1;
                if (size + n > limit) break;
                size += n;
            }
        }
        if (from > 0 && text[from - 1] != '\n') {
            const std::size_t feed = text.find('\n', from);
            from = feed != std::string_view::npos ? feed + 1 : boundary_after(text, from);
        }
    }
    const std::string_view kept = text.substr(from);
    out.text.reserve(kept.size() + nuls * (kNulSign.size() - 1));
    for (std::size_t at = 0; at < kept.size();) {
        const std::size_t nul = std::min(kept.find('\0', at), kept.size());
        out.text.append(kept.substr(at, nul - at));
        if (nul < kept.size()) out.text.append(kNulSign);
        at = nul + 1;
    }
    return out;
}

std::string trimmed_copy_note(const ClipboardText& clip, std::size_t limit, Language language) {
    return fill_in(tr(language, "copy_trimmed"), {{"limit", grouped(limit)},
                                                  {"copied", grouped(clip.text.size())},
                                                  {"total", grouped(clip.total)}});
}

void copy_text(MainWindow& window, const App& app, std::string_view text) {
    const ClipboardText clip = clipboard_text(text, window.clipboard_limit);
    ImGui::SetClipboardText(clip.text.c_str());
    if (clip.trimmed())
        window.log_note = trimmed_copy_note(clip, window.clipboard_limit, app.settings().language);
}

namespace {

// The rows' geometry in the view's scroll area this frame.
struct LogArea {
    ImGuiWindow* scroll = nullptr;
    ImVec2 origin;  // the first line's top-left
    float row_h = 0.0f;
    std::size_t line_count = 0;
};

// Opens the scroll area, height points tall, following the end while the view is at the end
// unless the user scrolls it in this frame; filled with a field's colour.
ImGuiWindow* begin_scroll_area(LogViewState& view, float content_h, float height) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiWindow* last = view.window_id ? ImGui::FindWindowByID(view.window_id) : nullptr;
    const bool user_scrolls = last && last->ScrollTarget.y != FLT_MAX;
    ImGui::SetNextWindowContentSize(ImVec2(0.0f, content_h));  // width: from what is drawn
    if (view.follow_end && !user_scrolls) ImGui::SetNextWindowScroll(ImVec2(-1.0f, content_h));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));  // filled below
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.FramePadding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, style.FrameRounding);
    ImGui::BeginChild("##log", ImVec2(-FLT_MIN, height), false,
                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_HorizontalScrollbar |
                          ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGuiWindow* scroll_area = ImGui::GetCurrentWindow();
    view.window_id = scroll_area->ID;
    // The field's colour over the window's, as a frame field's background would be drawn.
    add_opaque_fill(*scroll_area->DrawList, scroll_area->OuterRectClipped.Min,
                    scroll_area->OuterRectClipped.Max,
                    opaque_over(ImGui::GetStyleColorVec4(ImGuiCol_FrameBg),
                                ImGui::GetStyleColorVec4(ImGuiCol_WindowBg)));
    return scroll_area;
}

void end_scroll_area(LogViewState& view) {
    view.follow_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

// The place in the log under a point of the screen.
LogPosition position_at(LogViewState& view, const App& app, std::string_view log,
                        const LogArea& area, ImVec2 at) {
    if (at.y < area.origin.y) return {0, 0};
    const auto line = static_cast<std::size_t>((at.y - area.origin.y) / area.row_h);
    if (line >= area.line_count) return view.lines.end_position(log);
    return {line, column_at(view, app, line, view.lines.line(log, line), at.x - area.origin.x)};
}

// The visible area is one item that takes the clicks and drags of a selection (it leaves the
// width to scroll across alone); a drag past an edge scrolls towards it, faster the farther
// out. Whether a secondary click asks for the menu.
bool take_pointer(LogViewState& view, const App& app, std::string_view log, const LogArea& area) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImRect inner = area.scroll->InnerRect;
    const ImVec2 keep_max = area.scroll->DC.CursorMaxPos;
    ImGui::SetCursorScreenPos(inner.Min);
    ImGui::InvisibleButton(
        "##log_area", ImVec2(std::max(1.0f, inner.GetWidth()), std::max(1.0f, inner.GetHeight())));
    area.scroll->DC.CursorMaxPos = keep_max;
    if (ImGui::IsItemActivated()) {
        const LogPosition at = position_at(view, app, log, area, io.MousePos);
        if (io.MouseDoubleClicked[ImGuiMouseButton_Left])
            view.selection = word_at(view.lines.line(log, std::min(at.line, area.line_count - 1)),
                                     at.line, at.column);
        else if (io.KeyShift)
            view.selection.cursor = at;
        else
            view.selection = {at, at};
        view.selecting = true;
    } else if (ImGui::IsItemActive() && view.selecting) {
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Left))
            view.selection.cursor = position_at(view, app, log, area, io.MousePos);
        const auto towards = [](float below, float above) {
            return below > 0.0f ? -below : above > 0.0f ? above : 0.0f;
        };
        const float dy = towards(inner.Min.y - io.MousePos.y, io.MousePos.y - inner.Max.y);
        const float dx = towards(inner.Min.x - io.MousePos.x, io.MousePos.x - inner.Max.x);
        if (dy != 0.0f) ImGui::SetScrollY(ImGui::GetScrollY() + dy * 0.5f);
        if (dx != 0.0f) ImGui::SetScrollX(ImGui::GetScrollX() + dx * 0.5f);
    } else {
        view.selecting = false;
    }
    return ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
           ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// Ctrl+A selects the whole log and Ctrl+C copies the selection, while the view has the focus.
void take_keys(MainWindow& window, const App& app, std::string_view log) {
    const ImGuiIO& io = ImGui::GetIO();
    LogViewState& view = window.log_view;
    if (!ImGui::IsWindowFocused() || !io.KeyCtrl || io.KeyAlt) return;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A), false))
        view.selection = select_all(log, view.lines);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false)) {
        const std::string_view selected = selected_text(log, view.lines, view.selection);
        if (!selected.empty()) copy_text(window, app, selected);
    }
}

// Only the rows between the clip edges, and of each only what is in view, with the selection
// behind them; the width to scroll across grows to the widest drawn.
void draw_visible_rows(LogViewState& view, const App& app, std::string_view log,
                       const LogArea& area) {
    const ImRect clip = area.scroll->InnerClipRect;
    const auto row_at = [&](float y) {
        return static_cast<std::size_t>(std::clamp(std::floor((y - area.origin.y) / area.row_h),
                                                   0.0f, static_cast<float>(area.line_count)));
    };
    const std::size_t first_row = row_at(clip.Min.y);
    const std::size_t end_row = std::min(area.line_count, row_at(clip.Max.y) + 1);
    const ImU32 selected_bg = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    const float line_break_w = width_of(" ");  // a selected line end shows as this
    const LogPosition begin = view.selection.begin();
    const LogPosition end = view.selection.end();
    float widest = view.longest_width;
    for (std::size_t n = first_row; n < end_row; ++n) {
        const std::string_view line = view.lines.line(log, n);
        const ImVec2 at(area.origin.x, area.origin.y + static_cast<float>(n) * area.row_h);
        if (view.selection.covers_line(n)) {
            const float x0 = n == begin.line ? x_of(view, app, n, line, begin.column) : 0.0f;
            const float x1 = n == end.line ? x_of(view, app, n, line, end.column)
                                           : x_of(view, app, n, line, line.size()) + line_break_w;
            if (x1 > x0)
                area.scroll->DrawList->AddRectFilled(
                    ImVec2(at.x + x0, at.y), ImVec2(at.x + x1, at.y + area.row_h), selected_bg);
        }
        widest = std::max(widest, draw_line(view, app, n, line, at, clip.Min.x, clip.Max.x));
    }
    area.scroll->DC.CursorMaxPos.x =
        std::max(area.scroll->DC.CursorMaxPos.x, area.origin.x + widest);
}

}  // namespace

void draw_log_view(MainWindow& window, const App& app, float height) {
    LogViewState& view = window.log_view;
    const float row_h = ImGui::GetTextLineHeight();
    follow_log(view, app, row_h);
    const std::string_view log = app.shown_log().text;
    measure_longest(view, app);  // the longest line sets the width to scroll across
    LogArea area;
    area.row_h = row_h;
    area.line_count = view.lines.line_count();
    area.scroll = begin_scroll_area(view, row_h * static_cast<float>(area.line_count), height);
    area.origin = ImGui::GetCursorScreenPos();
    focus_control(window.focus, Control::Log, "##log_area");
    const bool focused = is_focused(window.focus, "##log_area");
    const bool open_menu = take_pointer(view, app, log, area);
    take_keys(window, app, log);
    draw_visible_rows(view, app, log, area);
    end_scroll_area(view);
    // The focus frame, around the view: the toolkit draws none for its area.
    if (focused)
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                            ImGui::GetColorU32(ImGuiCol_NavHighlight),
                                            ImGui::GetStyle().FrameRounding, 0, 2.0f);
    if (open_menu)
        open_menu_at_pointer(window.menu, ContextMenu::Target::Log, {}, app.settings().language);
}

}  // namespace korvane

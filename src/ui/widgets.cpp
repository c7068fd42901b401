/*
 * Wraps the toolkit's widgets so that drawing also reports what was drawn. Texts go to the
 * callback a DrawnTextScope installed, and the controls that call note_place also add their
 * rectangle to the list of a ControlPlaceScope. Both destinations are static, shared by all views
 * and empty outside a scope, when reporting does nothing.
 */
#include "ui/widgets.h"

#include <imgui_stdlib.h>

#include <utility>

#include "app/app.h"

namespace korvane {

namespace {

std::function<void(std::string_view)>& drawn_text_note() {
    static std::function<void(std::string_view)> note;  // the window's thread alone draws
    return note;
}

std::vector<ControlPlace>*& control_places() {
    static std::vector<ControlPlace>* places = nullptr;  // the window's thread alone draws
    return places;
}

// The control just drawn, under id.
void note_place(std::string_view id) {
    // The rectangle is that of the item submitted last, so this must run right after the widget,
    // before another item is drawn.
    if (auto* places = control_places())
        places->push_back({std::string(id), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

// For "Update" and "update" the label is "Update###update": the toolkit shows the part before
// "###" and hashes the rest as the id.
std::string with_id(std::string_view caption, std::string_view id) {
    std::string label(caption);
    label += "###";
    label += id;
    return label;
}

// The visible part of a label: what comes before its "##", if any.
std::string_view shown_part(std::string_view label) {
    // "Best##3" gives "Best"; without a "##" find returns npos and substr keeps the whole label.
    return label.substr(0, label.find("##"));
}

}  // namespace

DrawnTextScope::DrawnTextScope(std::function<void(std::string_view)> note) {
    drawn_text_note() = std::move(note);
}

DrawnTextScope::~DrawnTextScope() {
    // Clears the callback instead of restoring an earlier one, so scopes must not be nested.
    drawn_text_note() = nullptr;
}

ControlPlaceScope::ControlPlaceScope(std::vector<ControlPlace>& places) {
    // Only the address is kept: the list must outlive the scope. Entries are appended and not
    // cleared here, so the list's owner empties it between frames.
    control_places() = &places;
}

ControlPlaceScope::~ControlPlaceScope() {
    control_places() = nullptr;
}

void note_drawn_text(std::string_view text) {
    if (const auto& note = drawn_text_note()) note(text);
}

std::string t(const App& app, std::string_view key) {
    return std::string(tr(app.settings().language, key));
}

float text_width(std::string_view s) {
    // The end is passed along because a string_view need not end in a null; text and add_text do
    // the same.
    return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
}

float button_width(std::string_view caption) {
    return text_width(caption) + ImGui::GetStyle().FramePadding.x * 2.0f;
}

void text(std::string_view s) {
    note_drawn_text(s);
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
}

void wrapped_text(std::string_view s) {
    ImGui::PushTextWrapPos(0.0f);
    text(s);
    ImGui::PopTextWrapPos();
}

void label_text(std::string_view s) {
    // Lowers the text to the baseline of a framed control; the SameLine at the end then puts the
    // next item beside it.
    ImGui::AlignTextToFramePadding();
    text(s);
    ImGui::SameLine();
}

void tooltip(std::string_view s) {
    ImGui::BeginTooltip();
    text(s);
    ImGui::EndTooltip();
}

void add_text(ImDrawList& list, ImVec2 at, ImU32 colour, std::string_view s) {
    note_drawn_text(s);
    list.AddText(at, colour, s.data(), s.data() + s.size());
}

bool button(std::string_view caption, std::string_view id, ImVec2 size) {
    note_drawn_text(caption);
    const bool pressed = ImGui::Button(with_id(caption, id).c_str(), size);
    note_place(id);
    return pressed;
}

bool small_button(std::string_view caption, std::string_view id) {
    note_drawn_text(caption);
    const bool pressed = ImGui::SmallButton(with_id(caption, id).c_str());
    note_place(id);
    return pressed;
}

bool checkbox(std::string_view caption, std::string_view id, bool& value) {
    note_drawn_text(caption);
    const bool changed = ImGui::Checkbox(with_id(caption, id).c_str(), &value);
    note_place(id);
    return changed;
}

bool selectable(std::string_view label, bool selected, ImGuiSelectableFlags flags, ImVec2 size) {
    // Only the visible part is noted, since an id after "##" is never drawn and needs no glyphs.
    note_drawn_text(shown_part(label));
    return ImGui::Selectable(std::string(label).c_str(), selected, flags, size);
}

bool begin_combo(const char* id, std::string_view face, ImGuiComboFlags flags) {
    note_drawn_text(face);
    // The temporary string gives the toolkit its null-terminated text and lasts until the call
    // returns. The caller calls EndCombo only when this returns true.
    return ImGui::BeginCombo(id, std::string(face).c_str(), flags);
}

bool tree_node(std::string_view caption, std::string_view id, ImGuiTreeNodeFlags flags) {
    note_drawn_text(caption);
    const bool open = ImGui::TreeNodeEx(with_id(caption, id).c_str(), flags);
    note_place(id);
    return open;
}

void progress_bar(float fraction, ImVec2 size, std::string_view overlay) {
    note_drawn_text(overlay);
    ImGui::ProgressBar(fraction, size, std::string(overlay).c_str());
}

bool input_text(const char* id, std::string& value, ImGuiInputTextFlags flags,
                ImGuiInputTextCallback callback) {
    // Noted before the call as well as after, because the field edits value in place: text deleted
    // in this frame would otherwise go unnoted.
    note_drawn_text(value);
    const bool result = ImGui::InputText(id, &value, flags, callback);
    note_drawn_text(value);  // what was typed or pasted in this frame
    return result;
}

bool input_text_with_hint(const char* id, std::string_view hint, std::string& value,
                          ImGuiInputTextFlags flags, ImGuiInputTextCallback callback) {
    // The hint is noted even while value hides it, so its glyphs are already asked for when the
    // field becomes empty.
    note_drawn_text(hint);
    note_drawn_text(value);
    const bool result =
        ImGui::InputTextWithHint(id, std::string(hint).c_str(), &value, flags, callback);
    note_drawn_text(value);
    return result;
}

}  // namespace korvane

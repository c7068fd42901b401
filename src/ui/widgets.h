// The widgets the views draw text with. Each notes the text it draws for the font, which adds
// the characters it lacks by the next frame: a view that draws through these cannot forget a
// text's glyphs. Views call no text-drawing function of the toolkit directly (a test checks).
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "localization/catalogue.h"

namespace korvane {

struct App;

// Where drawn text is noted while the scope lives: the window's fonts, or a test's record.
class DrawnTextScope {
  public:
    explicit DrawnTextScope(std::function<void(std::string_view)> note);
    ~DrawnTextScope();
    DrawnTextScope(const DrawnTextScope&) = delete;
    DrawnTextScope& operator=(const DrawnTextScope&) = delete;
};

// Notes text as drawn this frame; nothing without a scope.
void note_drawn_text(std::string_view text);

// Where a control drawn through these widgets lies this frame, in window coordinates: what a test
// that drives the real window clicks, found by the control's id rather than a fixed point.
struct ControlPlace {
    std::string id;
    ImVec2 min, max;
};

// Where the places of this frame's controls go while the scope lives; none are kept without one.
class ControlPlaceScope {
  public:
    explicit ControlPlaceScope(std::vector<ControlPlace>& places);
    ~ControlPlaceScope();
    ControlPlaceScope(const ControlPlaceScope&) = delete;
    ControlPlaceScope& operator=(const ControlPlaceScope&) = delete;
};

// The catalogue's text for key in the App's language.
std::string t(const App& app, std::string_view key);

float text_width(std::string_view s);
// A button's width for caption, its padding included.
float button_width(std::string_view caption);

void text(std::string_view s);
// Wrapped at the window's right edge.
void wrapped_text(std::string_view s);
// A label before a framed control on the same line.
void label_text(std::string_view s);
void tooltip(std::string_view s);
// Text drawn straight into a draw list, as the log view draws its rows.
void add_text(ImDrawList& list, ImVec2 at, ImU32 colour, std::string_view s);

// "###id" keeps a control's id the same in both languages.
bool button(std::string_view caption, std::string_view id, ImVec2 size = ImVec2(0, 0));
bool small_button(std::string_view caption, std::string_view id);
bool checkbox(std::string_view caption, std::string_view id, bool& value);
// label may carry its own "##" id.
bool selectable(std::string_view label, bool selected, ImGuiSelectableFlags flags = 0,
                ImVec2 size = ImVec2(0, 0));
bool begin_combo(const char* id, std::string_view face, ImGuiComboFlags flags = 0);
bool tree_node(std::string_view caption, std::string_view id, ImGuiTreeNodeFlags flags);
void progress_bar(float fraction, ImVec2 size, std::string_view overlay);
bool input_text(const char* id, std::string& value, ImGuiInputTextFlags flags = 0,
                ImGuiInputTextCallback callback = nullptr);
bool input_text_with_hint(const char* id, std::string_view hint, std::string& value,
                          ImGuiInputTextFlags flags = 0, ImGuiInputTextCallback callback = nullptr);

}  // namespace korvane

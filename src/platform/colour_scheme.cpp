/*
 * Turns text from the desktop into a light, dark or no-preference answer, with no I/O and no state
 * kept between calls. One parser reads a portal reply, one judges a theme name, and one walks a
 * settings file line by line, passing the theme name it finds to the second. Text that holds no
 * usable answer gives NoPreference.
 */
#include "platform/colour_scheme.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace korvane {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

ColourScheme scheme_of_portal_reply(std::string_view reply) {
    // The value is a variant in a variant; the number is the last word before the brackets.
    const std::size_t at = reply.find("uint32 ");
    if (at == std::string_view::npos) return ColourScheme::NoPreference;
    // Skips the 7 characters of "uint32 "; if the reply ends there, substr gives an empty view and
    // the result is NoPreference.
    const std::string_view number = reply.substr(at + 7, 1);
    if (number == "1") return ColourScheme::Dark;
    if (number == "2") return ColourScheme::Light;
    return ColourScheme::NoPreference;
}

ColourScheme scheme_of_gtk_theme(std::string_view name) {
    name = trimmed(name);
    if (name.empty()) return ColourScheme::NoPreference;
    const std::string words = lower(name);
    // "Adwaita:dark" names the variant; "Adwaita-dark", "Yaru-Dark" and "Arc-Dark" the theme.
    return words.find("dark") != std::string::npos ? ColourScheme::Dark : ColourScheme::Light;
}

ColourScheme scheme_of_gtk_settings(std::string_view ini) {
    std::optional<ColourScheme> prefer, theme;
    bool in_settings = false;
    while (!ini.empty()) {
        const std::size_t end = std::min(ini.find('\n'), ini.size());
        const std::string_view line = trimmed(ini.substr(0, end));
        // Steps past the line feed; the min keeps a last line without one from removing more than
        // is left.
        ini.remove_prefix(std::min(end + 1, ini.size()));
        if (line.starts_with('[')) {
            in_settings = line == "[Settings]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_settings || equals == std::string_view::npos || line.starts_with('#')) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        // Only the value is lowercased, so "TRUE" counts as true while keys must match exactly. A
        // repeated key overwrites the earlier one.
        const std::string value = lower(trimmed(line.substr(equals + 1)));
        if (key == "gtk-application-prefer-dark-theme")
            prefer = value == "1" || value == "true" ? ColourScheme::Dark : ColourScheme::Light;
        else if (key == "gtk-theme-name")
            theme = scheme_of_gtk_theme(value);
    }
    // Asking for the dark variant makes any theme dark; not asking leaves the theme's own.
    if (prefer == ColourScheme::Dark) return ColourScheme::Dark;
    if (theme) return *theme;
    // Reached without a theme name: a setting of "0" gives Light.
    return prefer.value_or(ColourScheme::NoPreference);
}

}  // namespace korvane

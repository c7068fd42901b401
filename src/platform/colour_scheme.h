// Whether the user's system prefers light or dark windows.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace korvane {

enum class ColourScheme { NoPreference, Light, Dark };

// How long a start waits at most for the desktop's answer before it reads the other sources.
inline constexpr std::chrono::milliseconds kColourSchemeWait{300};

// Windows: the apps' light or dark setting (AppsUseLightTheme). Linux: the desktop portal's
// org.freedesktop.appearance color-scheme over D-Bus, when it answers within wait; else the
// GTK theme's name (GTK_THEME, then gtk-3.0 and gtk-4.0 settings.ini).
ColourScheme system_colour_scheme(std::chrono::milliseconds wait = kColourSchemeWait);

// The portal's answer as gdbus prints it, "(<<uint32 1>>,)": 1 dark, 2 light, 0 none.
ColourScheme scheme_of_portal_reply(std::string_view reply);
// A GTK theme's name: dark when it says so ("Adwaita-dark", "Adwaita:dark"), else light.
ColourScheme scheme_of_gtk_theme(std::string_view name);
// A GTK settings.ini: gtk-application-prefer-dark-theme, else the theme's name; none when it
// names neither.
ColourScheme scheme_of_gtk_settings(std::string_view ini);

}  // namespace korvane

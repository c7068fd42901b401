/*
 * Reads the user's app theme from the registry on each call; the time limit goes unused, and a
 * missing or non-DWORD value counts as no preference.
 */
#include <windows.h>

#include "platform/colour_scheme.h"

namespace korvane {

ColourScheme system_colour_scheme(std::chrono::milliseconds) {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS read = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (read != ERROR_SUCCESS) return ColourScheme::NoPreference;  // older Windows: light
    return light == 0 ? ColourScheme::Dark : ColourScheme::Light;
}

}  // namespace korvane

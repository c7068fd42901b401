// The user's preferences as Windows keeps them: the UI language, and the apps' light or dark
// setting in the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/colour_scheme.h"
#include "platform/system_language.h"

namespace korvane {
namespace {

TEST(SystemLanguageWin32, FollowsTheUsersUiLanguage) {
    const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
    EXPECT_EQ(system_language(), japanese ? Language::Japanese : Language::English);
}

// AppsUseLightTheme set to 0 and to 1, and absent, as the test's prefix holds it; what was
// there is put back.
TEST(ColourSchemeWin32, TheAppsLightOrDarkSetting) {
    constexpr const wchar_t* kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    DWORD before = 0;
    DWORD size = sizeof before;
    const bool had = RegGetValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                                  nullptr, &before, &size) == ERROR_SUCCESS;
    const auto set = [&](DWORD value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &value,
                                  sizeof value),
                  ERROR_SUCCESS);
    };
    set(0);
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Dark);
    set(1);
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Light);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::NoPreference);
    if (had) set(before);
}

}  // namespace
}  // namespace korvane

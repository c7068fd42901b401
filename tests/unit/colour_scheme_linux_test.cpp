// Whether the system prefers light or dark: the portal's answer, the GTK theme's name and its
// settings files, read in that order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/colour_scheme.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(ColourScheme, PortalRepliesThemeNamesAndSettingsFiles) {
    const std::pair<const char*, ColourScheme> replies[] = {
        {"(<<uint32 1>>,)\n", ColourScheme::Dark},
        {"(<<uint32 2>>,)\n", ColourScheme::Light},
        {"(<<uint32 0>>,)\n", ColourScheme::NoPreference},
        {"(<uint32 1>,)\n", ColourScheme::Dark},  // an older portal's single variant
        {"", ColourScheme::NoPreference},
        {"Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown",
         ColourScheme::NoPreference},
    };
    for (const auto& [reply, scheme] : replies)
        EXPECT_EQ(scheme_of_portal_reply(reply), scheme) << reply;

    const std::pair<const char*, ColourScheme> names[] = {
        {"Adwaita", ColourScheme::Light},      {"Adwaita:dark", ColourScheme::Dark},
        {"Adwaita-dark", ColourScheme::Dark},  {"Yaru-Dark", ColourScheme::Dark},
        {"HighContrast", ColourScheme::Light}, {"", ColourScheme::NoPreference},
    };
    for (const auto& [name, scheme] : names)
        EXPECT_EQ(scheme_of_gtk_theme(name), scheme) << name;

    const std::pair<const char*, ColourScheme> files[] = {
        {"[Settings]\ngtk-application-prefer-dark-theme=1\n", ColourScheme::Dark},
        {"[Settings]\ngtk-application-prefer-dark-theme = true\ngtk-theme-name=Adwaita\n",
         ColourScheme::Dark},
        {"[Settings]\ngtk-theme-name=Arc-Dark\r\n", ColourScheme::Dark},
        {"[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=0\n",
         ColourScheme::Light},
        {"[Settings]\ngtk-application-prefer-dark-theme=0\n", ColourScheme::Light},
        {"[Other]\ngtk-theme-name=Adwaita-dark\n", ColourScheme::NoPreference},
        {"# gtk-theme-name=Adwaita-dark\n[Settings]\n", ColourScheme::NoPreference},
        {"", ColourScheme::NoPreference},
    };
    for (const auto& [ini, scheme] : files)
        EXPECT_EQ(scheme_of_gtk_settings(ini), scheme) << ini;
}

// The program's own reading: a gdbus stand-in on a PATH of its own answers for the portal;
// no answer, or a slow one, leaves GTK_THEME, then settings.ini, to say.
struct SystemColourScheme : testing::Test {
    test::TempDir dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;

    void set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    void SetUp() override {
        std::filesystem::create_directories(dir / "bin");
        set("PATH", (dir / "bin").string());
        set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
        set("GTK_THEME", std::nullopt);
        set("XDG_CONFIG_HOME", (dir / "config").string());
    }
    void TearDown() override {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void gdbus(const std::string& body) {
        test::write_file(dir / "bin" / "gdbus", "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(dir / "bin" / "gdbus", std::filesystem::perms::owner_all);
    }
};

TEST_F(SystemColourScheme, PortalFirstThenTheGtkTheme) {
    // The stand-in answers only the portal's own question.
    gdbus(
        "[ \"$*\" = \"call --session --timeout 1 --dest org.freedesktop.portal.Desktop "
        "--object-path /org/freedesktop/portal/desktop --method "
        "org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme\" ] || "
        "exit 1\necho '(<<uint32 1>>,)'");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Dark);
    gdbus("echo '(<<uint32 2>>,)'");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Light);

    // No preference from the portal: the GTK theme's name says.
    gdbus("echo '(<<uint32 0>>,)'");
    set("GTK_THEME", "Adwaita:dark");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Dark);
    // A portal that fails, or does not answer within the wait, is passed by.
    gdbus("exit 1");
    set("GTK_THEME", "Adwaita");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Light);
    gdbus("exec sleep 30");
    set("GTK_THEME", "Adwaita-dark");
    EXPECT_EQ(system_colour_scheme(std::chrono::milliseconds(50)), ColourScheme::Dark);

    // Without GTK_THEME, the settings files: GTK 4's first, then GTK 3's.
    set("GTK_THEME", std::nullopt);
    EXPECT_EQ(system_colour_scheme(), ColourScheme::NoPreference);
    for (const char* gtk : {"gtk-3.0", "gtk-4.0"})
        std::filesystem::create_directories(dir / "config" / gtk);
    test::write_file(dir / "config" / "gtk-3.0" / "settings.ini",
                     "[Settings]\ngtk-theme-name=Adwaita-dark\n");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Dark);
    test::write_file(dir / "config" / "gtk-4.0" / "settings.ini",
                     "[Settings]\ngtk-theme-name=Adwaita\n");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Light);

    // No session bus at all: gdbus is not even started.
    set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    set("XDG_RUNTIME_DIR", (dir / "runtime").string());
    gdbus("echo '(<<uint32 1>>,)'");
    EXPECT_EQ(system_colour_scheme(), ColourScheme::Light);
}

}  // namespace
}  // namespace korvane

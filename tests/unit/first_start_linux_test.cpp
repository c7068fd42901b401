// What a newcomer's first start meets: the system's language, a folder that is not chosen
// until chosen, statuses that follow a language switch, and the file manager's answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/app.h"
#include "common/text.h"
#include "platform/system_language.h"
#include "support/fake_jobs.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// Sets an environment variable for a scope, and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SystemLanguage, LocaleOfMessagesFromTheEnvironment) {
    struct Case {
        std::optional<std::string_view> lc_all, lc_messages, lang;
        Language language;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "ja_JP.UTF-8", Language::Japanese},
        {std::nullopt, std::nullopt, "ja_JP.eucJP", Language::Japanese},
        {std::nullopt, std::nullopt, "ja", Language::Japanese},
        {std::nullopt, std::nullopt, "ja_JP@cjknarrow", Language::Japanese},
        {std::nullopt, std::nullopt, "en_US.UTF-8", Language::English},
        {std::nullopt, std::nullopt, "C.UTF-8", Language::English},
        {std::nullopt, std::nullopt, "jam_JM", Language::English},  // Jamaican, not Japanese
        {std::nullopt, std::nullopt, std::nullopt, Language::English},
        {"C", std::nullopt, "ja_JP.UTF-8", Language::English},  // LC_ALL wins
        {"ja_JP.UTF-8", "en_GB.UTF-8", "en_US", Language::Japanese},
        {std::nullopt, "ja_JP.UTF-8", "en_US.UTF-8", Language::Japanese},  // then LC_MESSAGES
        {std::nullopt, "en_US.UTF-8", "ja_JP.UTF-8", Language::English},
        {"", "", "ja_JP.UTF-8", Language::Japanese},  // an empty one counts as unset
        {"", "fr_FR", "ja_JP.UTF-8", Language::English},
    };
    for (const Case& c : cases) {
        const auto getenv = [&c](const char* name) -> std::optional<std::string_view> {
            const std::string_view n(name);
            return n == "LC_ALL" ? c.lc_all : n == "LC_MESSAGES" ? c.lc_messages : c.lang;
        };
        EXPECT_EQ(language_of_locale(messages_locale(getenv)), c.language)
            << c.lc_all.value_or("-") << " " << c.lc_messages.value_or("-") << " "
            << c.lang.value_or("-");
    }
    // The program's own reading of its environment.
    const ScopedEnv lc_all("LC_ALL", std::nullopt);
    const ScopedEnv lc_messages("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(system_language(), Language::Japanese);
}

struct FirstStart : testing::Test {
    test::TempDir dir;
    test::FakeJobs jobs;
    Language system = Language::Japanese;

    App make_app() {
        AppServices services;
        services.tools.directory = dir / "tools";
        services.start_job = jobs.starter();
        services.system_language = [this] { return system; };
        return App(std::move(services));
    }
    void SetUp() override { std::filesystem::create_directories(dir / "tools"); }
    std::string config_text() const {
        std::ifstream in(dir / "tools" / "config.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A first start speaks the system's language, and keeps it; a language stored speaks, whatever
// the system's.
TEST_F(FirstStart, SpeaksTheSystemsLanguageUntilOneIsStored) {
    for (const Language language : {Language::Japanese, Language::English}) {
        std::filesystem::remove(dir / "tools" / "config.json");
        system = language;
        App app = make_app();
        EXPECT_EQ(app.settings().language, language);
        app.save_settings();
        system = language == Language::Japanese ? Language::English : Language::Japanese;
        EXPECT_EQ(make_app().settings().language, language) << "stored at the first save";
    }
}

// With no Downloads folder yet the working folder is shown and used, but not saved as chosen:
// a Downloads folder made later is where the next download goes, in this run and the next.
// A folder the user chose is saved.
TEST_F(FirstStart, AFolderNeverChosenIsNotSavedAsChosen) {
    const auto home = dir / "home";
    std::filesystem::create_directories(home);
    const ScopedEnv home_env("HOME", home.string());
    const ScopedEnv config_home("XDG_CONFIG_HOME", std::nullopt);
    App app = make_app();
    const std::string working = std::filesystem::current_path().string();
    EXPECT_EQ(app.settings().output_directory, working);
    app.save_settings();
    app.remember_window_place(std::array<float, 2>{10, 20}, std::array<float, 2>{660, 540});
    EXPECT_EQ(config_text().find("output_directory\": \""), std::string::npos) << config_text();
    EXPECT_EQ(make_app().settings().output_directory, working);

    std::filesystem::create_directories(home / "Downloads");
    app.edit_settings().url = "https://example.invalid/v";
    app.queue_links();
    ASSERT_EQ(app.queue().size(), 1u);
    EXPECT_EQ(app.queue().back().settings->output_directory, (home / "Downloads").string());
    EXPECT_EQ(app.settings().output_directory, (home / "Downloads").string());
    EXPECT_EQ(config_text().find("output_directory\": \""), std::string::npos) << config_text();
    EXPECT_EQ(make_app().settings().output_directory, (home / "Downloads").string());

    app.edit_settings().output_directory = (dir / "chosen").string();
    app.save_settings_if_changed();
    EXPECT_NE(config_text().find("output_directory\": \"" + (dir / "chosen").string()),
              std::string::npos)
        << config_text();
    EXPECT_EQ(make_app().settings().output_directory, (dir / "chosen").string());
}

// A status of the App's own, said before a switch of language, reads in the new one: a
// check's reason and an answer of the file manager alike.
TEST_F(FirstStart, StatusesReadInTheLanguageOfNow) {
    system = Language::English;
    App app = make_app();
    app.edit_settings().url = "https://example.invalid/v";
    app.edit_settings().options.proxy = "socks5://host:99999";
    app.queue_links();
    for (const Language language : {Language::English, Language::Japanese, Language::English}) {
        app.edit_settings().language = language;
        EXPECT_EQ(app.status_line(),
                  fill_in(tr(language, "options_bad_proxy"), {{"value", "socks5://host:99999"}}));
    }
}

// "Open folder" on a file deleted since says it is gone (the folder opened, nothing for the
// log); a file manager that cannot be had is said in the status line and the log; both in the
// language of now.
TEST_F(FirstStart, OpenFolderSaysWhatBecameOfIt) {
    system = Language::English;
    std::optional<Failure> answer;
    AppServices services;
    services.tools.directory = dir / "tools";
    services.start_job = jobs.starter();
    services.system_language = [this] { return system; };
    services.show_in_folder =
        [&answer](const std::filesystem::path&) -> std::expected<void, Failure> {
        if (answer) return std::unexpected(*answer);
        return {};
    };
    App app(std::move(services));
    const std::string log_before = app.log();
    app.show_in_folder(dir / "clip.mp4");
    EXPECT_EQ(app.status_line(), "");

    answer = Failure{FailureCode::FileGone, "clip.mp4"};
    app.show_in_folder(dir / "clip.mp4");
    EXPECT_EQ(app.status_line(),
              "clip.mp4 is no longer in its folder; the folder is opened instead.");
    app.edit_settings().language = Language::Japanese;
    EXPECT_EQ(app.status_line(),
              "clip.mp4 はフォルダーにもうありません。代わりにフォルダーを開きました。");
    EXPECT_EQ(app.log(), log_before);

    app.edit_settings().language = Language::English;
    answer = Failure{FailureCode::FolderNotOpened, "/d/out", "xdg-open: No such file"};
    app.show_in_folder(dir / "clip.mp4");
    const std::string english =
        "Could not open the folder /d/out: no file manager answered (xdg-open: No such file)";
    EXPECT_EQ(app.status_line(), english);
    EXPECT_TRUE(app.log().ends_with(english)) << app.log();
    app.edit_settings().language = Language::Japanese;
    EXPECT_EQ(app.status_line(),
              "フォルダー /d/out を開けませんでした: "
              "ファイルマネージャーが応答しません (xdg-open: No such file)");
}

// While a download fetches yt-dlp (or FFmpeg) first, the status line says so with the bytes so
// far, in the language of now, instead of a "Preparing" that says nothing.
TEST_F(FirstStart, FetchingAToolIsSaidWithItsBytes) {
    system = Language::English;
    App app = make_app();
    app.edit_settings().output_directory = dir.path().string();
    app.edit_settings().url = "https://example.invalid/v";
    app.queue_links();
    test::FakeJobs::Started* job = jobs.newest(JobKind::Download);
    ASSERT_NE(job, nullptr);
    job->events.send({JobEvent::StageChanged{Stage::FetchingYtDlp}});
    app.drain_job_events();
    EXPECT_EQ(app.status_line(), "Fetching yt-dlp...");
    job->events.send({JobEvent::Progress{0.25f, "yt-dlp 4.0/16.0 MiB"}});
    app.drain_job_events();
    EXPECT_EQ(app.status_line(), "Fetching yt-dlp... yt-dlp 4.0/16.0 MiB");
    job->events.send({JobEvent::StageChanged{Stage::FetchingFfmpeg}});
    job->events.send({JobEvent::Progress{0.5f, "FFmpeg 40.0/80.0 MiB"}});
    app.drain_job_events();
    app.edit_settings().language = Language::Japanese;
    EXPECT_EQ(app.status_line(), "FFmpeg を取得しています... FFmpeg 40.0/80.0 MiB");
}

}  // namespace
}  // namespace korvane

#include "app/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/user_folders.h"
#include "support/fake_jobs.h"
#include "support/job_error.h"
#include "support/temp_dir.h"
#include "support/yt_dlp_reports.h"
#include "tools/tool.h"
#include "yt_dlp/output_reader.h"

namespace korvane {
namespace {

using Events = std::vector<JobEvent>;

// The job's end of a channel the App reads: events as they are, or yt-dlp's lines (its reports
// and screen lines on stdout, its errors on stderr) through the reader that turns them into
// events.
struct JobFeed {
    JobFeed(JobEventSender sender, const std::filesystem::path& folder)
        : tx(std::move(sender)),
          reader(make_output_reader_state(tx, std::string(test::kMark), folder)) {}
    JobFeed(const JobFeed&) = delete;
    JobFeed& operator=(const JobFeed&) = delete;

    bool send(JobEvent event) { return tx.send(std::move(event)); }
    void line(std::string_view text) { handle_output_line(text, OutputStream::Stdout, reader); }
    void error(std::string_view text) { handle_output_line(text, OutputStream::Stderr, reader); }
    // yt-dlp's lines, those that start with "ERROR: " or a Python exception's name on stderr,
    // but for those marked "stdout:" (a page's text, say).
    void lines(const std::vector<std::string>& all) {
        for (const std::string& text : all) {
            if (text.starts_with("stdout:")) {
                line(std::string_view(text).substr(7));
                continue;
            }
            const bool to_stderr = text.starts_with("ERROR: ") || text.starts_with("WARNING: ") ||
                                   text.find("Error: ") != std::string::npos;
            to_stderr ? error(text) : line(text);
        }
    }

    JobEventSender tx;
    OutputReaderState reader;
};

// An App whose config.json lives in a test folder, whose jobs are this test's channels.
struct AppFixture : testing::Test {
    test::TempDir dir;
    test::FakeJobs jobs;

    // A fresh queue each time: what an earlier App of the same test left would start for real.
    App make_app() {
        std::filesystem::remove(dir / "queue.json");
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        return App(std::move(services));
    }

    // A download of url added through the URL field, or the install, started by the App with
    // this test as its job.
    std::unique_ptr<JobFeed> attach_job(App& app, JobKind kind = JobKind::Download,
                                        std::string url = "https://example.invalid/v") {
        if (kind == JobKind::Download) {
            app.edit_settings().url = url;
            app.queue_links();
            // Written before a later App of the test starts afresh from the same folder.
            app.queue_store().wait();
        } else {
            app.install_tools();
        }
        test::FakeJobs::Started* started =
            jobs.newest(kind, kind == JobKind::Download ? url : std::string());
        EXPECT_NE(started, nullptr) << "the App started no job";
        if (!started) return std::make_unique<JobFeed>(make_channel<JobEvent>().first, dir.path());
        return std::make_unique<JobFeed>(started->events, dir.path());
    }
};

JobEvent log_event(std::string text) {
    return {JobEvent::Log{std::move(text)}};
}
JobEvent progress_event(float p) {
    return {JobEvent::Progress{p}};
}
JobEvent finished(Cancellable<> r) {
    return {JobEvent::Finished{std::move(r)}};
}

// A job that floods its log gets a share of a frame, not the whole of it: the others' news
// shows in the same frame, and what is left waits for the next.
TEST_F(AppFixture, AFloodingJobTakesItsShareOfAFrame) {
    App app = make_app();
    auto flood = attach_job(app, JobKind::Download, "https://example.invalid/flood");
    auto quiet = attach_job(app, JobKind::Download, "https://example.invalid/quiet");
    for (std::size_t i = 0; i < 3 * kEventsPerDrain; ++i)
        flood->send(log_event("line " + std::to_string(i)));
    quiet->send(progress_event(0.5f));
    ASSERT_EQ(app.queue().size(), 2u);

    EXPECT_TRUE(app.drain_job_events()) << "the flood is not through in one frame";
    EXPECT_EQ(app.queue()[1].activity.progress, 0.5f);
    const auto lines_of = [](const QueueItem& item) {
        return item.activity.log.text.empty() ? 0
                                              : std::count(item.activity.log.text.begin(),
                                                           item.activity.log.text.end(), '\n') +
                                                    1;
    };
    EXPECT_EQ(lines_of(app.queue()[0]), static_cast<long>(kEventsPerDrain / 2));

    int frames = 1;
    while (app.drain_job_events())
        ++frames;
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(lines_of(app.queue()[0]), static_cast<long>(3 * kEventsPerDrain));
}

TEST_F(AppFixture, StartsFromDefaultsOrTheFile) {
    const App fresh = make_app();
    EXPECT_EQ(fresh.settings().video_format, "mp4");
    EXPECT_EQ(fresh.settings().video_quality, "best");
    const auto downloads = downloads_folder();
    EXPECT_EQ(fresh.settings().output_directory,
              (downloads ? *downloads : std::filesystem::current_path()).string());
    EXPECT_EQ(fresh.settings().language, Language::English);
    EXPECT_TRUE(fresh.settings().url.empty());

    test::write_file(dir / "config.json",
                     R"({"last_url": "  x  ", "output_directory": "/v", "video_format": "flv",
                         "language": "japanese", "window_size": [1, 2]})");
    const App loaded = make_app();
    EXPECT_EQ(loaded.settings().url, "  x  ");
    EXPECT_EQ(loaded.settings().output_directory, "/v");
    EXPECT_EQ(loaded.settings().video_format, "flv");
    EXPECT_EQ(loaded.settings().video_quality, "best");
    EXPECT_EQ(loaded.settings().language, Language::Japanese);
    EXPECT_TRUE(loaded.saved_settings().url.empty()) << "the first frame saves once";
}

TEST_F(AppFixture, DrainsEveryWaitingEventInOrder) {
    App app = make_app();
    auto tx = attach_job(app);
    for (auto& e : Events{log_event("first"), progress_event(1.7f), log_event("second"),
                          progress_event(-0.2f), log_event("third")})
        tx->send(std::move(e));
    app.drain_job_events();
    EXPECT_EQ(app.shown_log().text, "first\nsecond\nthird");
    EXPECT_EQ(app.shown_progress(), 0.0f);
    tx->send(progress_event(1.7f));
    app.drain_job_events();
    EXPECT_EQ(app.shown_progress(), 1.0f);
    EXPECT_TRUE(app.is_downloading());
}

TEST_F(AppFixture, FinishedSetsTheStatus) {
    struct Case {
        Cancellable<> result;
        Language language;
        const char* status;
        float progress;
    };
    // Only the typed cancel reads as one: a failure's text that happens to say so does not.
    const Case cases[] = {
        {{}, Language::English, "Download complete.", 1.0f},
        {std::unexpected(Cancelled{}), Language::English, "Download cancelled.", 0.4f},
        {std::unexpected("Cancelled"), Language::English, "Download failed: Cancelled", 0.4f},
        {std::unexpected("cancelled"), Language::English, "Download failed: cancelled", 0.4f},
        {std::unexpected("yt-dlp exited with status exit code: 1"), Language::Japanese,
         "ダウンロードに失敗しました: yt-dlp exited with status exit code: 1", 0.4f},
    };
    for (const Case& c : cases) {
        App app = make_app();
        app.edit_settings().language = c.language;
        auto tx = attach_job(app);
        tx->send(progress_event(0.4f));
        tx->send(finished(c.result));
        tx->send(log_event("after the end"));  // not drained: Finished ends the drain
        app.drain_job_events();
        EXPECT_EQ(app.status_line(), c.status);
        EXPECT_EQ(app.shown_progress(), c.progress);
        EXPECT_FALSE(app.is_downloading());
        EXPECT_TRUE(app.shown_log().text.empty());
    }
}

// Without yt-dlp and without a way to fetch it, the status says that yt-dlp is missing, why
// it could not be fetched, and what to do, in the window's language.
TEST_F(AppFixture, MissingYtDlpThatCannotBeFetchedSaysWhatToDo) {
    for (const Language language : {Language::English, Language::Japanese}) {
        AppServices services;
        services.tools.directory = dir.path();
        services.tools.sources.yt_dlp = {"https://127.0.0.1:9/yt-dlp", "https://127.0.0.1:9/sums",
                                         "yt-dlp"};  // nothing listens there
        App app(std::move(services));
        app.edit_settings().language = language;
        app.edit_settings().url = "https://example.org/clip";
        app.edit_settings().output_directory = (dir / "out").string();
        app.queue_links();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (app.is_downloading() && std::chrono::steady_clock::now() < give_up) {
            app.drain_job_events();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A closed port refuses on Linux; Windows may only say that no connection was made.
        // The host's failure is in the window's language too.
        const auto said = [&](Language in, FailureCode how) {
            return std::string(tr(in, "download_failed")) + " " +
                   fill_in(tr(in, "yt_dlp_unavailable"),
                           {{"reason", failure_text(in, {how, "127.0.0.1"})},
                            {"subject", tool_file_name(Tool::YtDlp)}});
        };
        const auto said_in = [&](Language in) {
            return testing::AnyOf(said(in, FailureCode::ConnectionRefused),
                                  said(in, FailureCode::ConnectionFailed));
        };
        EXPECT_THAT(app.status_line(), said_in(language));
        // The same failure, read again after the language changed.
        const Language other =
            language == Language::English ? Language::Japanese : Language::English;
        app.edit_settings().language = other;
        EXPECT_THAT(app.status_line(), said_in(other));
    }
}

// yt-dlp's raw words for a failed connection become plain ones naming the host; the log keeps
// yt-dlp's own line.
TEST_F(AppFixture, NetworkFailuresInPlainWords) {
    App app = make_app();
    auto tx = attach_job(app, JobKind::Download, "https://media.example.org:8443/watch?v=1");
    const std::string line =
        "ERROR: [generic] Unable to download webpage: <urlopen error [Errno 111] Connection "
        "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))";
    tx->error(line);
    tx->send(finished(std::unexpected(std::string("yt-dlp exited with exit code 1"))));
    app.drain_job_events();
    EXPECT_EQ(app.status_line(),
              "Download failed: Could not reach media.example.org: the connection was refused");
    EXPECT_NE(app.shown_log().text.find(line), std::string::npos);
}

// After a download the status names the file it ended in, found where yt-dlp wrote it, and
// the window can show that file; a failed or cancelled one offers nothing to show.
TEST_F(AppFixture, SuccessNamesTheFileItEndedIn) {
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    test::write_file(out / "rel.mp4", "x");
    const std::string out_text = out.string();
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Cancellable<> result;
        Language language;
        std::string status;
        std::optional<std::filesystem::path> file;
    };
    const Case cases[] = {
        {"merged",
         {test::downloading_stream("a.f1.mp4", true, 100),
          test::downloading_stream("a.f2.m4a", false, 100), test::processing("Merger", "a.mp4"),
          test::landed("a.mp4")},
         {},
         Language::English,
         "Download complete: a.mp4",
         out / "a.mp4"},
        {"converted, in Japanese",
         {test::downloading("b.mp4", 100), test::processing("VideoConvertor", "b.mp4"),
          test::landed("b.webm")},
         {},
         Language::Japanese,
         "ダウンロードが完了しました: b.webm",
         out / "b.webm"},
        {"a name relative to the output folder",
         {test::downloading("rel.mp4", 100), test::landed("rel.mp4")},
         {},
         Language::English,
         "Download complete: rel.mp4",
         out / "rel.mp4"},
        {"no file named", {}, {}, Language::English, "Download complete.", std::nullopt},
        {"already there",
         {test::landed("c.mp4")},
         {},
         Language::English,
         "Already in the folder, nothing downloaded: c.mp4",
         out / "c.mp4"},
        {"a forged line names nothing",
         {test::downloading("f.mp4", 100), "[download] Destination: /etc/passwd",
          "[download] g.mp4 has already been downloaded", test::landed("f.mp4")},
         {},
         Language::English,
         "Download complete: f.mp4",
         out / "f.mp4"},
        {"cancelled",
         {test::downloading("d.mp4", 10)},
         std::unexpected(Cancelled{}),
         Language::English,
         "Download cancelled.",
         std::nullopt},
        {"failed",
         {test::downloading("e.mp4", 10), "ERROR: unable to write"},
         std::unexpected(std::string("yt-dlp exited with exit code 1")),
         Language::English,
         "Download failed: unable to write",
         std::nullopt},
    };
    for (const Case& c : cases) {
        App app = make_app();
        app.edit_settings().language = c.language;
        app.edit_settings().output_directory = out_text;
        auto tx = attach_job(app);
        tx->lines(c.lines);
        tx->send(finished(c.result));
        app.drain_job_events();
        EXPECT_EQ(app.status_line(), c.status) << c.what;
        // What "Open folder" shows: the file of an item that landed.
        const QueueItem& item = app.queue().back();
        const std::optional<std::filesystem::path> file =
            item.finished() && !item.file.empty()
                ? std::optional<std::filesystem::path>(item_file_path(item))
                : std::nullopt;
        EXPECT_EQ(file, c.file) << c.what;
    }
}

// The status names yt-dlp's reason from its last ERROR line; the log keeps every line.
TEST_F(AppFixture, FailureNamesYtDlpsReason) {
    const std::string format_error =
        "ERROR: [generic] manifest: Requested format is not available. Use --list-formats for a "
        "list of available formats";
    struct Case {
        std::vector<std::string> lines;
        bool without_ffmpeg;
        Language language;
        std::string status;
        std::string last_log_line;
    };
    const std::string ffmpeg_en(tr(Language::English, "ffmpeg_needed"));
    const std::string ffmpeg_ja(tr(Language::Japanese, "ffmpeg_needed"));
    const Case cases[] = {
        {{"[generic] x: Downloading webpage", "ERROR: first", "WARNING: w", "ERROR: [a] b: last"},
         false,
         Language::English,
         "Download failed: last",  // without yt-dlp's jargon
         "ERROR: [a] b: last"},
        {{"no error line"},
         false,
         Language::English,
         "Download failed: yt-dlp exited with exit code 1",
         "no error line"},
        {{format_error},
         false,
         Language::English,
         "Download failed: " + std::string(tr(Language::English, "diagnosis_format_unavailable")),
         std::string(tr(Language::English, "diagnosis_format_unavailable"))},
        {{format_error}, true, Language::English, "Download failed: " + ffmpeg_en, ffmpeg_en},
        {{format_error},
         true,
         Language::Japanese,
         "ダウンロードに失敗しました: " + ffmpeg_ja,
         ffmpeg_ja},
        {{"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found"},
         true,
         Language::English,
         "Download failed: The page or file was not found (HTTP 404). Check the link.",
         "The page or file was not found (HTTP 404). Check the link."},
        // mp3 from a video without sound: yt-dlp's raw warning becomes words.
        {{test::downloading("a.mp4", 100),
          "ERROR: Postprocessing: WARNING: unable to obtain file audio codec with ffprobe"},
         false,
         Language::English,
         "Download failed: " + std::string(tr(Language::English, "source_has_no_sound")),
         std::string(tr(Language::English, "source_has_no_sound"))},
    };
    for (const Case& c : cases) {
        App app = make_app();
        app.edit_settings().language = c.language;
        // Whether FFmpeg is there is looked at when the item starts.
        const auto ffmpeg = dir / tool_file_name(Tool::Ffmpeg);
        if (!c.without_ffmpeg) test::write_file(ffmpeg, "");
        auto tx = attach_job(app);
        std::filesystem::remove(ffmpeg);
        tx->lines(c.lines);
        tx->send(finished(std::unexpected(std::string("yt-dlp exited with exit code 1"))));
        app.drain_job_events();
        EXPECT_EQ(app.status_line(), c.status);
        EXPECT_TRUE(app.shown_log().text.ends_with(c.last_log_line)) << app.shown_log().text;
        for (const std::string& line : c.lines) {
            if (!line.starts_with(test::kMark)) {
                EXPECT_NE(app.shown_log().text.find(line), std::string::npos) << line;
            }
        }
    }
}

// Cookies yt-dlp could not read: the status says so in plain words and what to try, from
// either version's words (the older one ends in a Python traceback).
TEST_F(AppFixture, CookiesThatCannotBeReadAreExplained) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"Extracting cookies from firefox",
          "ERROR: could not find firefox cookies database in '/h/.config/mozilla/firefox', "
          "'/h/.mozilla/firefox'"},
         "cookies_not_found"},
        {{"Traceback (most recent call last):",
          "    raise FileNotFoundError(f'could not find {browser_name} cookies database in "
          "\"{search_root}\"')",
          "FileNotFoundError: could not find chrome cookies database in "
          "\"/h/.config/google-chrome\""},
         "cookies_not_found"},
        {{"ERROR: Could not copy Chrome cookie database. See  "
          "https://github.com/yt-dlp/yt-dlp/issues/7271  for more info"},
         "cookies_locked"},
        {{"PermissionError: [Errno 13] Permission denied: "
          "'C:\\Users\\u\\AppData\\Local\\Google\\Chrome\\User "
          "Data\\Default\\Network\\Cookies'"},
         "cookies_locked"},
        {{"ERROR: Failed to decrypt with DPAPI. See  "
          "https://github.com/yt-dlp/yt-dlp/issues/10927  for more info"},
         "cookies_encrypted"},
        {{"ERROR: '/h/c.txt' does not look like a Netscape format cookies file"},
         "cookies_bad_file"},
        {{"http.cookiejar.LoadError: '/h/c.txt' does not look like a Netscape format cookies "
          "file"},
         "cookies_bad_file"},
    };
    for (const Language language : {Language::English, Language::Japanese}) {
        for (const auto& [lines, key] : cases) {
            App app = make_app();
            app.edit_settings().language = language;
            auto tx = attach_job(app);
            tx->lines(lines);
            tx->send(finished(std::unexpected(std::string("yt-dlp exited with exit code 1"))));
            app.drain_job_events();
            const std::string advice(tr(language, key));
            ASSERT_FALSE(advice.empty()) << key;
            EXPECT_EQ(app.status_line(),
                      std::string(tr(language, "download_failed")) + " " + advice)
                << lines.back();
            EXPECT_TRUE(app.shown_log().text.ends_with(advice)) << app.shown_log().text;
        }
    }
    // A traceback about something else is no cookie problem and no reason.
    App app = make_app();
    app.edit_settings().language = Language::English;  // the loop saved Japanese last
    auto tx = attach_job(app);
    tx->error("FileNotFoundError: [Errno 2] No such file or directory: 'x'");
    tx->send(finished(std::unexpected(std::string("yt-dlp exited with exit code 1"))));
    app.drain_job_events();
    EXPECT_EQ(app.status_line(), "Download failed: yt-dlp exited with exit code 1");
}

// An option that cannot be used starts nothing and says what to change; the options are saved
// with the other settings and read back.
TEST_F(AppFixture, BadOptionsStartNothing) {
    App app = make_app();
    app.edit_settings().url = "https://example.invalid/v";
    app.edit_settings().options.proxy = "socks5://host:99999";
    app.queue_links();
    EXPECT_FALSE(app.is_installing());
    EXPECT_EQ(app.status(), fill_in(tr(Language::English, "options_bad_proxy"),
                                    {{"value", "socks5://host:99999"}}));

    app.edit_settings().options.proxy.clear();
    app.edit_settings().options.limit_rate = "2M";
    app.edit_settings().options.existing_file = ExistingFile::KeepBoth;
    app.save_settings();
    const App again = make_app();
    EXPECT_EQ(again.settings().options, app.settings().options);
    const std::string file = test::read_file(dir / "config.json");
    EXPECT_NE(file.find("\"limit_rate\": \"2M\""), std::string::npos) << file;
    EXPECT_EQ(file.find("embed_metadata"), std::string::npos) << file;  // at its default
}

// A link to a list: the bar names the item and shows its own progress; the status says how
// the list ended.
TEST_F(AppFixture, PlaylistItemOnTheBarAndCountsInTheStatus) {
    using test::ItemPlace;
    {
        // Gone before the cases below: its queue.json, written on the store's thread, is theirs.
        App app = make_app();
        auto tx = attach_job(app);
        EXPECT_EQ(app.playlist_item_text(), "");
        tx->line(test::downloading("a.mp4", 80, ItemPlace{1, 3}));
        tx->line(test::downloading("b.mp4", 0, ItemPlace{2, 3}));
        app.drain_job_events();
        EXPECT_EQ(app.shown_progress(), 0.0f) << "a new item starts its bar from nothing";
        EXPECT_EQ(app.playlist_item_text(), "item 2 of 3");
        app.edit_settings().language = Language::Japanese;
        EXPECT_EQ(app.playlist_item_text(), "3 件中 2 件目");
    }

    struct Case {
        std::vector<std::string> lines;
        Cancellable<> result;
        Language language;
        std::string status;
    };
    const std::string exit_1 = "yt-dlp exited with exit code 1";
    const auto item = [](unsigned i, unsigned n) {
        const std::string file = "v" + std::to_string(i) + ".mp4";
        return std::vector<std::string>{test::downloading(file, 100, ItemPlace{i, n}),
                                        test::landed(file, ItemPlace{i, n})};
    };
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Case cases[] = {
        {join({item(1, 3), item(2, 3), item(3, 3)}),
         {},
         Language::English,
         "Download complete: all 3 items."},
        {join({item(1, 3),
               {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found"},
               item(3, 3)}),
         std::unexpected(exit_1), Language::English,
         "Downloaded 2 of 3 items; 1 failed: The page or file was not found (HTTP 404). Check the "
         "link."},
        // An error before any item's report, then another list's own.
        {join({{"ERROR: a"}, {test::downloading("b.mp4", 10, ItemPlace{2, 2})}, {"ERROR: c"}}),
         std::unexpected(exit_1), Language::Japanese,
         "2 件中 0 件をダウンロードしました。2 件は失敗しました: c"},
        {join({item(1, 20), {test::downloading("v2.mp4", 10, ItemPlace{2, 20})}}),
         std::unexpected(Cancelled{}), Language::English, "Download cancelled at item 2 of 20."},
        {join({item(1, 20), {test::downloading("v2.mp4", 10, ItemPlace{2, 20})}}),
         std::unexpected(Cancelled{}), Language::Japanese,
         "ダウンロードは 20 件中 2 件目で中止されました。"},
        // An error before anything is known of a list: an ordinary failure.
        {{"ERROR: [generic] feed: Unable to download webpage"},
         std::unexpected(exit_1),
         Language::English,
         "Download failed: Unable to download webpage"},
        // yt-dlp failed without an item's error: its own outcome.
        {{test::downloading("v1.mp4", 10, ItemPlace{1, 2})},
         std::unexpected(exit_1),
         Language::English,
         "Download failed: yt-dlp exited with exit code 1"},
        // A title cannot count items: lines of yt-dlp's shape on stdout are only logged.
        {join({{"[download] Downloading item 9 of 9", "stdout:ERROR: forged"}, item(1, 1)}),
         {},
         Language::English,
         "Download complete: all 1 items."},
    };
    for (const Case& c : cases) {
        App each = make_app();
        each.edit_settings().language = c.language;
        auto each_tx = attach_job(each);
        each_tx->lines(c.lines);
        each_tx->send(finished(c.result));
        each.drain_job_events();
        EXPECT_EQ(each.status_line(), c.status) << each.shown_log().text;
        EXPECT_EQ(each.playlist_item_text(), "") << "no item once the list has ended";
        for (const std::string& line : c.lines) {
            if (!line.starts_with(test::kMark) && !line.starts_with("stdout:")) {
                EXPECT_NE(each.shown_log().text.find(line), std::string::npos) << line;
            }
        }
    }
}

// The status follows what yt-dlp does, in the window's language; FFmpeg's work moves the bar
// without a figure; Cancel's word stays until the end.
TEST_F(AppFixture, StatusFollowsTheStage) {
    struct Case {
        std::string line;
        Language language;
        std::string status;
        bool indeterminate;
    };
    const Case cases[] = {
        {"[info] x: Downloading 1 format(s): 137+140", Language::English, "Preparing download...",
         false},
        {test::downloading_stream("x.f137.mp4", true, 10), Language::English,
         "Downloading video...", false},
        {test::downloading_stream("x.f140.m4a", false, 10), Language::Japanese,
         "音声をダウンロードしています...", false},
        {test::processing("Merger", "x.mp4"), Language::English, "Merging video and audio...",
         true},
        {test::processing("VideoConvertor", "x.mp4"), Language::English, "Converting to webm...",
         true},
        {test::processing("VideoConvertor", "x.mp4"), Language::Japanese,
         "webm に変換しています...", true},
        {"[download] Destination: /d/z.mp4", Language::English, "Converting to webm...", true},
        {test::downloading("y.mp4", 10, test::ItemPlace{2, 3}), Language::English, "Downloading...",
         false},
    };
    App app = make_app();
    app.edit_settings().video_format = "webm";
    auto tx = attach_job(app);
    tx->reader.container = "webm";
    for (const Case& c : cases) {
        app.edit_settings().language = c.language;
        tx->line(c.line);
        app.drain_job_events();
        EXPECT_EQ(app.status_line(), c.status) << c.line;
        EXPECT_EQ(app.progress_is_indeterminate(), c.indeterminate) << c.line;
    }
    app.cancel_all();
    tx->line(test::processing("Merger", "y.mp4"));
    app.drain_job_events();
    EXPECT_EQ(app.status_line(), "Cancelling download...");
    tx->send(finished(std::unexpected(Cancelled{})));
    app.drain_job_events();
    EXPECT_FALSE(app.progress_is_indeterminate()) << "nothing moves once the job has ended";
}

// A file that was in the folder already is never reported as downloaded: nothing was fetched,
// and it may not be what was asked for this time.
TEST_F(AppFixture, FileAlreadyThereIsNotADownload) {
    for (const Language language : {Language::English, Language::Japanese}) {
        App app = make_app();
        app.edit_settings().language = language;
        auto tx = attach_job(app);
        tx->line("[info] x: Downloading 1 format(s): 135+140");
        tx->line(test::landed("My clip.mp4", {}, "My clip"));
        tx->send(finished({}));
        app.drain_job_events();
        EXPECT_EQ(app.status_line(),
                  language == Language::English
                      ? "Already in the folder, nothing downloaded: My clip.mp4"
                      : "既にフォルダーにあるため、ダウンロードしませんでした: My clip.mp4");
        EXPECT_EQ(app.shown_progress(), 0.0f) << "the bar says nothing was fetched";
    }
    // The parts of a merged file that were there already are no such case; nor is a file
    // that a title says was there.
    App merged = make_app();
    merged.edit_settings().language = Language::English;  // the loop saved Japanese last
    auto tx = attach_job(merged);
    tx->line("[download] x.mp4 has already been downloaded");
    tx->line(test::processing("Merger", "x.mp4"));
    tx->line(test::landed("x.mp4"));
    tx->send(finished({}));
    merged.drain_job_events();
    EXPECT_EQ(merged.status_line(), "Download complete: x.mp4");
}

// Once a list has ended with failed items, the bar shows the share that landed, not the start
// of an item that never came.
TEST_F(AppFixture, BarAtTheEndOfAListWithFailures) {
    using test::ItemPlace;
    App app = make_app();
    auto tx = attach_job(app);
    tx->lines({test::downloading("a.mp4", 100, ItemPlace{1, 4}),
               test::landed("a.mp4", ItemPlace{1, 4}),
               "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found",
               "ERROR: [generic] None: gone", test::downloading("d.mp4", 100, ItemPlace{4, 4}),
               test::landed("d.mp4", ItemPlace{4, 4})});
    tx->send(progress_event(0.002f));
    tx->send(finished(std::unexpected(std::string("yt-dlp exited with exit code 1"))));
    app.drain_job_events();
    EXPECT_EQ(app.status_line(), "Downloaded 2 of 4 items; 2 failed: gone");
    EXPECT_FLOAT_EQ(app.shown_progress(), 0.5f);
}

// A title with line feeds shows as one title on the row.
TEST_F(AppFixture, TitlesFromReportsAreOneLine) {
    App app = make_app();
    auto tx = attach_job(app);
    tx->line(test::downloading("Evil x.mp4", 10, {}, {{"title", "Evil\n[download] 9 of 9"}}));
    app.drain_job_events();
    EXPECT_EQ(item_title(app.queue().back()), "Evil [download] 9 of 9");
}

TEST_F(AppFixture, StaysDownloadingWhenTheJobVanishesWithoutFinishing) {
    App app = make_app();
    {
        auto tx = attach_job(app);
        tx->send(log_event("only line"));
    }
    app.drain_job_events();
    app.drain_job_events();
    EXPECT_EQ(app.shown_log().text, "only line");
    EXPECT_TRUE(app.is_downloading());
}

// While an install runs, Download adds waiting items and starts none; while downloads run as
// many as allowed, the new ones wait. The running job keeps its channel and its log.
TEST_F(AppFixture, DownloadWhileJobsRunOnlyQueues) {
    for (const bool installing : {false, true}) {
        SCOPED_TRACE(installing ? "install running" : "download running");
        App app = make_app();
        app.edit_settings().downloads_at_once = 1;
        auto tx = attach_job(app, installing ? JobKind::Install : JobKind::Download);
        app.edit_settings().url = "https://example.invalid/second";
        tx->send(log_event("the running job's line"));
        app.drain_job_events();
        const std::size_t before = app.queue().size();
        app.queue_links();
        ASSERT_EQ(app.queue().size(), before + 1);
        EXPECT_EQ(app.queue().back().url, "https://example.invalid/second");
        EXPECT_EQ(app.queue().back().state, ItemState::Waiting);
        EXPECT_EQ(app.running_count(), installing ? 0u : 1u) << "nothing more started";
        EXPECT_EQ(app.is_installing(), installing);
        // The running job's channel is still the one the App reads.
        tx->send(log_event("still heard"));
        app.drain_job_events();
        const std::string& log = installing ? app.log() : app.queue().front().activity.log.text;
        // The install's log starts with the App's note that it started.
        const std::string start =
            installing ? std::string(tr(Language::English, "installing_tools")) + "\n" : "";
        EXPECT_EQ(log, start + "the running job's line\nstill heard");
        EXPECT_EQ(app.queue().back().state, ItemState::Waiting);
    }
}

TEST_F(AppFixture, SavesWhenASettingDiffers) {
    test::write_file(dir / "config.json",
                     R"({"window_position": [120, 80], "video_format": "avi"})");
    App app = make_app();
    ASSERT_TRUE(app.settings_changed());
    app.save_settings_if_changed();
    const AppConfig first = load_config(dir / "config.json");
    EXPECT_EQ(first.window_position, (std::array<float, 2>{120.0f, 80.0f}));
    EXPECT_EQ(first.window_size, std::nullopt);
    EXPECT_EQ(first.video_format, "avi");
    EXPECT_EQ(first.last_url, std::nullopt);
    EXPECT_EQ(first.language, Language::English);
    EXPECT_FALSE(app.settings_changed());

    app.edit_settings().url = "   ";  // blanks only: saved as absent
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").last_url, std::nullopt);
    app.edit_settings().url = " https://a ";  // kept as typed
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").last_url, " https://a ");
    app.edit_settings().language = Language::Japanese;
    EXPECT_TRUE(app.settings_changed());
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").language, Language::Japanese);
    EXPECT_TRUE(app.log().empty());
}

// A config.json that cannot be read is kept as config.json.bad before the first save, and the
// log says so; where it cannot be kept, it stays as it is and no save replaces it.
TEST_F(AppFixture, RejectedConfigIsKeptAndLogged) {
    const std::string rejected = R"({"video_format": "mkv", "video_format": "webm"})";
    test::write_file(dir / "config.json", rejected);
    App app = make_app();
    EXPECT_EQ(app.settings().video_format, "mp4");
    EXPECT_EQ(app.log(),
              "config.json could not be read, so the default settings are used; the file was kept "
              "as " +
                  (dir / "config.json.bad").string() + ".");
    app.save_settings_if_changed();
    EXPECT_EQ(test::read_file(dir / "config.json.bad"), rejected);
    EXPECT_EQ(load_config(dir / "config.json").video_format, "mp4");

    std::filesystem::remove(dir / "config.json.bad");
    std::filesystem::create_directories(dir / "config.json.bad" / "in-the-way");
    test::write_file(dir / "config.json", rejected);
    App stuck = make_app();
    EXPECT_TRUE(
        stuck.log().starts_with("config.json could not be read, so the default settings are "
                                "used. It could not be kept as "))
        << stuck.log();
    stuck.save_settings_if_changed();
    EXPECT_TRUE(stuck.log().ends_with(
        "\nFailed to save config: config.json could not be read, so it is left as it is"))
        << stuck.log();
    EXPECT_EQ(test::read_file(dir / "config.json"), rejected);
}

// The same failure is logged once and retried only when a setting changes again; a different
// failure and a later success are each logged once.
TEST_F(AppFixture, FailedSaveIsLoggedOnceAndRetriedOnChange) {
    // The App's tool folder, which a file takes the place of for a while.
    const auto tools = dir / "tools";
    std::filesystem::create_directories(tools);
    AppServices services;
    services.tools.directory = tools;
    App app(std::move(services));
    // A folder where config.json should be makes every save fail, for root too.
    std::filesystem::create_directories(tools / "config.json" / "in-the-way");
    // The system's own texts for these failures ("Is a directory (os error 21)" on Linux).
    const auto in_the_way = write_file_atomically(tools / "config.json", "{}");
    ASSERT_FALSE(in_the_way);
    const std::string first = "Failed to save config: " + in_the_way.error();

    app.append_log("earlier");
    for (int frame = 0; frame < 100; ++frame)
        app.save_settings_if_changed();
    EXPECT_EQ(app.log(), "earlier\n" + first);
    EXPECT_TRUE(app.saved_settings().video_format.empty());
    EXPECT_EQ(app.config(), AppConfig{});
    EXPECT_TRUE(app.settings_changed());

    // Nothing changed: not tried again, even once the way is clear.
    std::filesystem::remove_all(tools / "config.json");
    app.save_settings_if_changed();
    EXPECT_FALSE(std::filesystem::exists(tools / "config.json"));

    // A change is tried at once; the same failure is not logged again.
    std::filesystem::create_directories(tools / "config.json" / "in-the-way");
    app.edit_settings().url = "https://a";
    app.save_settings_if_changed();
    app.save_settings();  // as Download does, without a change in between
    app.edit_settings().url = "https://b";
    app.save_settings_if_changed();
    EXPECT_EQ(app.log(), "earlier\n" + first);

    // A different failure is logged: a file where the tool folder was.
    std::filesystem::remove_all(tools);
    test::write_file(tools, "x");
    const auto below_a_file = save_config(AppConfig{}, tools / "config.json");
    ASSERT_FALSE(below_a_file);
    const std::string second =
        "Failed to save config: " + failure_text(Language::English, below_a_file.error());
    app.edit_settings().video_quality = "720p";
    app.save_settings_if_changed();
    app.save_settings_if_changed();
    EXPECT_EQ(app.log(), "earlier\n" + first + "\n" + second);

    // A success after failures is logged, once.
    std::filesystem::remove(tools);
    std::filesystem::create_directories(tools);
    app.edit_settings().language = Language::Japanese;
    app.save_settings_if_changed();
    app.save_settings_if_changed();
    EXPECT_EQ(app.log(), "earlier\n" + first + "\n" + second + "\n設定を保存しました。");
    EXPECT_FALSE(app.settings_changed());
    EXPECT_EQ(load_config(tools / "config.json").video_quality, "720p");

    // The first failure again, after a success: logged again.
    std::filesystem::remove(tools / "config.json");
    std::filesystem::create_directories(tools / "config.json" / "in-the-way");
    app.edit_settings().url = "https://c";
    app.save_settings_if_changed();
    // In the language of now: Japanese since the switch above.
    EXPECT_TRUE(app.log().ends_with("設定を保存しました。\n設定を保存できませんでした: " +
                                    in_the_way.error()))
        << app.log();
}

TEST_F(AppFixture, SuccessfulSavesLogNothing) {
    App app = make_app();
    for (const char* url : {"https://a", "https://b", ""}) {
        app.edit_settings().url = url;
        app.save_settings_if_changed();
    }
    EXPECT_TRUE(app.log().empty()) << app.log();
}

// A folder name that is not UTF-8 (the bytes of a Linux name) never reaches the file: the
// other settings are saved, the file stays readable, and the refusal is logged once.
TEST_F(AppFixture, FolderThatIsNotUtf8IsNotSaved) {
    // In the window's language, Japanese below; the reason names the setting.
    const std::string refused =
        "設定を保存できませんでした: 保存先フォルダーが UTF-8 のテキストではないため、以前に保存"
        "した値を残しました";
    for (const std::string& bad :
         {std::string("/home/u/\xC6\xE9t\xE9"), std::string("/tmp/\xFF\xFE"),
          std::string("/v/\xE5\x8B\x95\xE7")}) {
        SCOPED_TRACE(bad);
        std::filesystem::remove(dir / "config.json");
        App app = make_app();
        app.edit_settings().output_directory = "/videos";
        app.save_settings_if_changed();
        app.edit_settings().output_directory = bad;
        app.edit_settings().url = "https://a";
        app.edit_settings().language = Language::Japanese;
        for (int frame = 0; frame < 10; ++frame)
            app.save_settings_if_changed();
        EXPECT_EQ(app.log(), refused);
        const AppConfig saved = load_config(dir / "config.json");
        EXPECT_EQ(saved.output_directory, "/videos");
        EXPECT_EQ(saved.last_url, "https://a");
        EXPECT_EQ(saved.language, Language::Japanese);
        EXPECT_EQ(app.settings().output_directory, bad) << "the field keeps what the user chose";

        app.edit_settings().output_directory = "/videos/new";
        app.save_settings_if_changed();
        EXPECT_EQ(load_config(dir / "config.json").output_directory, "/videos/new");
        EXPECT_EQ(app.log(), refused + "\n設定を保存しました。");
    }
}

// A paste of 13,000 links and texts over their caps: config.json stays readable, so the next
// start keeps every setting; the last URL keeps its first whole links.
TEST_F(AppFixture, HugeTextsKeepConfigReadable) {
    std::string paste;
    for (int i = 0; i < 13'000; ++i)
        paste += "https://example.invalid/watch?v=" + std::to_string(i) + " ";
    {
        App app = make_app();
        app.edit_settings().output_directory = "/videos";
        app.edit_settings().video_format = "webm";
        app.edit_settings().options.proxy = "socks5://127.0.0.1:1080";
        app.save_settings_if_changed();
        app.edit_settings().url = paste;
        app.edit_settings().options.proxy = std::string(kMaxSettingTextBytes + 1, 'p');
        app.edit_settings().language = Language::Japanese;
        for (int frame = 0; frame < 10; ++frame)
            app.save_settings_if_changed();
        EXPECT_EQ(app.log(),
                  "設定を保存できませんでした: proxy が 8192 バイトを超えるため、以前に保存した"
                  "値を残しました");
    }
    EXPECT_LE(std::filesystem::file_size(dir / "config.json"), kMaxConfigFileSize);
    const App next = make_app();
    EXPECT_TRUE(next.log().empty()) << next.log();
    EXPECT_EQ(next.settings().output_directory, "/videos");
    EXPECT_EQ(next.settings().video_format, "webm");
    EXPECT_EQ(next.settings().language, Language::Japanese);
    EXPECT_EQ(next.settings().options.proxy, "socks5://127.0.0.1:1080");
    EXPECT_GT(next.settings().url.size(), kMaxLastUrlBytes - 64);
    EXPECT_TRUE(paste.starts_with(next.settings().url + " "));
}

// Without the executable's folder there is nowhere to keep the settings: the log says so, in
// the window's language, and the queue has no file.
TEST(AppWithoutFolder, SaysTheExecutablesFolderIsUnknown) {
    for (const Language language : {Language::English, Language::Japanese}) {
        AppServices services;
        services.tools.directory.reset();
        App app(std::move(services));
        app.edit_settings().language = language;
        app.edit_settings().url = "https://a";
        app.save_settings_if_changed();
        EXPECT_EQ(app.log(),
                  fill_in(tr(language, "config_save_failed"),
                          {{"reason", tr(language, "unable_determine_executable_dir")}}));
        EXPECT_FALSE(app.queue_path());
    }
}

// What a killed save or tool write left behind goes at start; anything else stays.
TEST_F(AppFixture, StartRemovesStaleTemporaries) {
    const std::string dead = "2147483647";  // above any process id in use
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> stale = {
        ".config.json.tmp-" + dead + "-0",
        "." + tool_file_name(Tool::YtDlp) + ".tmp-" + dead + "-12",
        "." + tool_file_name(Tool::Deno) + ".tmp-" + dead + "-3",
        "." + tool_file_name(Tool::Ffmpeg) + ".tmp-" + dead + "-4",
        "." + tool_file_name(Tool::Ffprobe) + ".tmp-" + dead + "-5"};
    const std::vector<std::string> kept = {
        ".config.json.tmp-" + own + "-7",  // a writer that still runs
        ".config.json.tmp-" + dead,
        ".config.json.tmp-" + dead + "-",
        ".config.json.tmp-" + dead + "-1x",
        ".config.json.tmp-x-1",
        "config.json.tmp-" + dead + "-0",
        ".other.tmp-" + dead + "-0",
        ".config.json.tmp-" + dead + "-0.part",
        "video.mp4.part",
        "config.json"};
    for (const auto& name : stale)
        test::write_file(dir / name, "x");
    for (const auto& name : kept)
        test::write_file(dir / name, "{}");
    // A folder of a temporary's name is not ours.
    std::filesystem::create_directories(dir / (".config.json.tmp-" + dead + "-9") / "keep");

    make_app();
    for (const auto& name : stale)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(dir / (".config.json.tmp-" + dead + "-9") / "keep"));
}

}  // namespace
}  // namespace korvane

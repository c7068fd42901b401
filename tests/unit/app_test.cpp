/*
 * Drives an App by hand, with its config.json in a temporary folder and its download events coming
 * through a real channel. The download tests attach a channel, queue events on the returned
 * sender, call drain_download_events once or twice and then compare status, progress and log. The
 * save tests set fields directly, call save_settings_if_changed as a frame would and read the file
 * back with load_config. Order matters in both: events take effect in the order sent, and whether
 * a save is tried or logged depends on the attempts before it.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/file_replace.h"
#include "platform/tool_assets.h"
#include "support/job_error.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using Events = std::vector<DownloadEvent>;

// An App whose config.json lives in a test folder, with a download channel in place.
struct AppFixture : testing::Test {
    // GoogleTest builds a new fixture for each test, so no config.json carries over between tests.
    // Apps made within one test share the folder, and a later one loads what an earlier one saved.
    test::TempDir dir;

    App make_app() {
        AppServices services;
        services.tools.directory = dir.path();
        return App(std::move(services));
    }

    // Puts the App in the state of a running download without starting a process or thread. The
    // App owns the event receiver and the caller owns the returned sender, so the caller decides
    // when events arrive and when the channel disconnects. The cancel receiver is destroyed on
    // return, so these tests can check that the App holds a cancel sender but not receive a
    // request from it.
    static DownloadEventSender attach_job(App& app) {
        auto [tx, rx] = make_channel<DownloadEvent>();
        auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
        app.download_events.emplace(std::move(rx));
        app.cancel_sender.emplace(std::move(cancel_tx));
        app.is_downloading = true;
        // A structured binding is not moved implicitly on return. Without std::move the sender
        // would be copied, and a sender's copies count as senders too.
        return std::move(tx);
    }
};

DownloadEvent log_event(std::string text) {
    return {DownloadEvent::Log{std::move(text)}};
}
DownloadEvent progress_event(float p) {
    return {DownloadEvent::Progress{p}};
}
DownloadEvent finished(Cancellable<> r) {
    return {DownloadEvent::Finished{std::move(r)}};
}

TEST_F(AppFixture, StartsFromDefaultsOrTheFile) {
    const App fresh = make_app();
    EXPECT_EQ(fresh.video_format, "mp4");
    EXPECT_EQ(fresh.video_quality, "best");
    // With no config.json the output folder falls back to the working directory of the process.
    EXPECT_EQ(fresh.output_directory, std::filesystem::current_path().string());
    EXPECT_EQ(fresh.language, Language::English);
    EXPECT_TRUE(fresh.url.empty());
    EXPECT_FALSE(fresh.context_menu_open());

    test::write_file(dir / "config.json",
                     R"({"last_url": "  x  ", "output_directory": "/v", "video_format": "flv",
                         "language": "japanese", "window_size": [1, 2]})");
    // Values from the file are taken as they stand: the blanks around the URL stay and "flv" is
    // accepted. The missing video_quality falls back to "best".
    const App loaded = make_app();
    EXPECT_EQ(loaded.url, "  x  ");
    EXPECT_EQ(loaded.output_directory, "/v");
    EXPECT_EQ(loaded.video_format, "flv");
    EXPECT_EQ(loaded.video_quality, "best");
    EXPECT_EQ(loaded.language, Language::Japanese);
    // Loading fills url but leaves saved_url empty, so the loaded App counts as changed although
    // the user touched nothing.
    EXPECT_TRUE(loaded.saved_url.empty()) << "the first frame saves once";
}

TEST_F(AppFixture, DrainsEveryWaitingEventInOrder) {
    App app = make_app();
    auto tx = attach_job(app);
    // Progress is clamped to 0..1 and the last value wins: 1.7 is replaced by -0.2, which becomes
    // 0. Log lines are joined by a newline between them, with none at the end.
    for (auto& e : Events{log_event("first"), progress_event(1.7f), log_event("second"),
                          progress_event(-0.2f), log_event("third")})
        tx.send(std::move(e));
    app.drain_download_events();
    EXPECT_EQ(app.log, "first\nsecond\nthird");
    EXPECT_TRUE(app.log_changed);
    EXPECT_EQ(app.progress, 0.0f);
    // Sent alone because the first 1.7 was overwritten within one drain; here the upper limit
    // stays visible.
    tx.send(progress_event(1.7f));
    app.drain_download_events();
    EXPECT_EQ(app.progress, 1.0f);
    // No Finished event was sent, and a full bar does not end the job.
    EXPECT_TRUE(app.is_downloading);
}

TEST_F(AppFixture, FinishedSetsTheStatus) {
    struct Case {
        // An empty Cancellable is success; its error is either a Cancelled value or a failure
        // text.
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
    // Each case needs a new App, since Finished removes the channels and leaves its status and
    // progress behind.
    for (const Case& c : cases) {
        App app = make_app();
        app.language = c.language;
        auto tx = attach_job(app);
        // Sets a bar that is neither empty nor full, so the result shows: success moves 0.4 to
        // 1.0, while a cancel or failure leaves it at 0.4.
        tx.send(progress_event(0.4f));
        tx.send(finished(c.result));
        tx.send(log_event("after the end"));  // not drained: Finished ends the drain
        app.drain_download_events();
        EXPECT_EQ(app.status, c.status);
        EXPECT_EQ(app.progress, c.progress);
        EXPECT_FALSE(app.is_downloading);
        // Finished must clear both channel ends together with is_downloading, or the App would
        // still hold parts of a job that has ended.
        EXPECT_FALSE(app.download_events);
        EXPECT_FALSE(app.cancel_sender);
        EXPECT_TRUE(app.log.empty());
    }
}

// The status names yt-dlp's reason from its last ERROR line; the log keeps every line.
TEST_F(AppFixture, FailureNamesYtDlpsReason) {
    const std::string format_error =
        "ERROR: [generic] manifest: Requested format is not available. Use --list-formats for a "
        "list of available formats";
    // One yt-dlp run and its outcome. last_log_line is what the log must end with: yt-dlp's own
    // last line, or the FFmpeg text when the App adds it after the output.
    struct Case {
        std::vector<std::string> lines;
        bool without_ffmpeg;
        Language language;
        std::string status;
        std::string last_log_line;
    };
    const std::string ffmpeg_en(tr(Language::English, "ffmpeg_needed"));
    const std::string ffmpeg_ja(tr(Language::Japanese, "ffmpeg_needed"));
    // In the first case "ERROR: first" is replaced by the later "ERROR: [a] b: last", the warning
    // is passed over, and the status drops "ERROR: " but keeps the "[a]" tag. The format error is
    // cut before ". Use --list-formats", a hint about a command line option, while the log keeps
    // it whole.
    const Case cases[] = {
        {{"[generic] x: Downloading webpage", "ERROR: first", "WARNING: w", "ERROR: [a] b: last"},
         false,
         Language::English,
         "Download failed: [a] b: last",
         "ERROR: [a] b: last"},
        {{"no error line"},
         false,
         Language::English,
         "Download failed: yt-dlp exited with exit code 1",
         "no error line"},
        {{format_error},
         false,
         Language::English,
         "Download failed: [generic] manifest: Requested format is not available",
         format_error},
        {{format_error}, true, Language::English, "Download failed: " + ffmpeg_en, ffmpeg_en},
        {{format_error},
         true,
         Language::Japanese,
         "ダウンロードに失敗しました: " + ffmpeg_ja,
         ffmpeg_ja},
        {{"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found"},
         true,
         Language::English,
         "Download failed: [generic] Unable to download webpage: HTTP Error 404: Not Found",
         "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found"},
    };
    for (const Case& c : cases) {
        App app = make_app();
        app.language = c.language;
        // The FFmpeg text needs both conditions: this flag and the "Requested format is not
        // available" error. With the flag false the format error is shown as it is, and with the
        // flag true the 404 still gives its own reason.
        app.download_without_ffmpeg = c.without_ffmpeg;
        auto tx = attach_job(app);
        for (const std::string& line : c.lines)
            tx.send(log_event(line));
        // The exit text is the fallback reason: it reaches the status in the case without an ERROR
        // line and is replaced by yt-dlp's reason in the others.
        tx.send(finished(std::unexpected(std::string("yt-dlp exited with exit code 1"))));
        app.drain_download_events();
        EXPECT_EQ(app.status, c.status);
        EXPECT_TRUE(app.log.ends_with(c.last_log_line)) << app.log;
        for (const std::string& line : c.lines)
            EXPECT_NE(app.log.find(line), std::string::npos) << line;
    }
}

// A link to a list: the bar names the item and shows its own progress; the status says how
// the list ended.
TEST_F(AppFixture, PlaylistItemOnTheBarAndCountsInTheStatus) {
    App app = make_app();
    auto tx = attach_job(app);
    EXPECT_EQ(app.playlist_item_text(), "");
    // Item lines arrive as ordinary log text, and the App reads the item number and the count out
    // of them. The second one resets the bar from 0.8 to 0, since progress belongs to one item and
    // not to the whole list.
    tx.send(log_event("[download] Downloading item 1 of 3"));
    tx.send(progress_event(0.8f));
    tx.send(log_event("[download] Downloading item 2 of 3"));
    app.drain_download_events();
    EXPECT_EQ(app.progress, 0.0f) << "a new item starts its bar from nothing";
    EXPECT_EQ(app.playlist_item_text(), "item 2 of 3");
    // The item text is made from the stored numbers when asked for, so a language change shows at
    // once without another event.
    app.language = Language::Japanese;
    EXPECT_EQ(app.playlist_item_text(), "3 件中 2 件目");

    struct Case {
        std::vector<std::string> lines;
        Cancellable<> result;
        Language language;
        std::string status;
    };
    const std::string exit_1 = "yt-dlp exited with exit code 1";
    // Items are counted, not error lines. Three items with one error under item 2 give 3 - 1 = 2
    // downloaded. In the Japanese case errors a and b both fall under item 1 and c under item 2,
    // so 2 items failed, 0 are done, and the last reason, c, is shown. A "None: " between the tag
    // and the reason is dropped from the status.
    const Case cases[] = {
        {{"[download] Downloading item 1 of 3", "[download] Downloading item 2 of 3",
          "[download] Downloading item 3 of 3"},
         {},
         Language::English,
         "Download complete: all 3 items."},
        {{"[download] Downloading item 1 of 3", "[download] Downloading item 2 of 3",
          "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found",
          "[download] Downloading item 3 of 3"},
         std::unexpected(exit_1),
         Language::English,
         "Downloaded 2 of 3 items; 1 failed: [generic] Unable to download webpage: HTTP Error "
         "404: Not Found"},
        {{"[download] Downloading item 1 of 2", "ERROR: a", "ERROR: b",
          "[download] Downloading item 2 of 2", "ERROR: c"},
         std::unexpected(exit_1),
         Language::Japanese,
         "2 件中 0 件をダウンロードしました。2 件は失敗しました: c"},
        {{"[download] Downloading item 1 of 20", "[download] Downloading item 2 of 20"},
         std::unexpected(Cancelled{}),
         Language::English,
         "Download cancelled at item 2 of 20."},
        {{"[download] Downloading item 1 of 20", "[download] Downloading item 2 of 20"},
         std::unexpected(Cancelled{}),
         Language::Japanese,
         "ダウンロードは 20 件中 2 件目で中止されました。"},
        // An error before the first item is the list's own: an ordinary failure.
        {{"ERROR: [generic] feed: Unable to download webpage"},
         std::unexpected(exit_1),
         Language::English,
         "Download failed: [generic] feed: Unable to download webpage"},
        // yt-dlp failed without an item's error: its own outcome.
        {{"[download] Downloading item 1 of 2"},
         std::unexpected(exit_1),
         Language::English,
         "Download failed: yt-dlp exited with exit code 1"},
    };
    for (const Case& c : cases) {
        App each = make_app();
        each.language = c.language;
        auto each_tx = attach_job(each);
        for (const std::string& line : c.lines)
            each_tx.send(log_event(line));
        // The result still decides the kind of status: a cancel names the item reached, and a
        // failure gives counts when an item had an error.
        each_tx.send(finished(c.result));
        each.drain_download_events();
        EXPECT_EQ(each.status, c.status);
        EXPECT_EQ(each.playlist_item_text(), "") << "no item once the list has ended";
        for (const std::string& line : c.lines)
            EXPECT_NE(each.log.find(line), std::string::npos) << line;
    }
}

TEST_F(AppFixture, StaysDownloadingWhenTheJobVanishesWithoutFinishing) {
    App app = make_app();
    {
        // The sender is destroyed at the end of this block, which disconnects the channel with one
        // line still queued.
        auto tx = attach_job(app);
        tx.send(log_event("only line"));
    }
    app.drain_download_events();
    // The first drain takes the queued line; the second meets an empty channel without senders.
    // Neither ends the download, because that is left to a Finished event.
    app.drain_download_events();
    EXPECT_EQ(app.log, "only line");
    EXPECT_TRUE(app.is_downloading);
    EXPECT_TRUE(app.download_events);
}

// While a download or an install runs, Download starts nothing: the running job keeps its
// channels, the log and the status stay, and no second job is made.
TEST_F(AppFixture, NoSecondJobWhileOneRuns) {
    for (const bool installing : {false, true}) {
        SCOPED_TRACE(installing ? "install running" : "download running");
        App app = make_app();
        app.url = "https://example.invalid/second";
        auto tx = attach_job(app);
        // attach_job marks a download as running; these two lines leave exactly one flag set, so
        // each flag is shown to block a new job by itself.
        app.is_downloading = !installing;
        app.is_installing = installing;
        // Recognizable values, so that a start_download that cleared or replaced anything before
        // checking the flags would show up below.
        app.log = "the running job's line";
        app.status = "running";
        app.progress = 0.5f;
        app.start_download();
        EXPECT_EQ(app.log, "the running job's line");
        EXPECT_EQ(app.status, "running");
        EXPECT_EQ(app.progress, 0.5f);
        // The running job's channel is still the one the App reads.
        tx.send(log_event("still heard"));
        // The install round had cleared this flag; setting it puts both rounds in the same state
        // for the drain.
        app.is_downloading = true;
        app.drain_download_events();
        EXPECT_EQ(app.log, "the running job's line\nstill heard");
    }
}

TEST_F(AppFixture, SavesWhenASettingDiffers) {
    test::write_file(dir / "config.json",
                     R"({"window_position": [120, 80], "video_format": "avi"})");
    App app = make_app();
    // The file holds neither a URL nor a language, yet a save is due: a newly loaded App has not
    // recorded anything as saved.
    ASSERT_TRUE(app.settings_changed());
    app.save_settings_if_changed();
    const AppConfig first = load_config(dir / "config.json");
    // The App was not given a window position here; it comes from the loaded file and must survive
    // the rewrite. A window size that was absent stays absent and is not filled with a default.
    EXPECT_EQ(first.window_position, (std::array<float, 2>{120.0f, 80.0f}));
    EXPECT_EQ(first.window_size, std::nullopt);
    EXPECT_EQ(first.video_format, "avi");
    EXPECT_EQ(first.last_url, std::nullopt);
    EXPECT_EQ(first.language, Language::English);
    // A successful save records the written values, and the comparison with them is what stops a
    // write in each frame.
    EXPECT_FALSE(app.settings_changed());

    app.url = "   ";  // blanks only: saved as absent
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").last_url, std::nullopt);
    app.url = " https://a ";  // kept as typed
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").last_url, " https://a ");
    app.language = Language::Japanese;
    EXPECT_TRUE(app.settings_changed());
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").language, Language::Japanese);
    EXPECT_TRUE(app.log.empty());
}

// The same failure is logged once and retried only when a setting changes again; a different
// failure and a later success are each logged once.
TEST_F(AppFixture, FailedSaveIsLoggedOnceAndRetriedOnChange) {
    // Built while the folder is still empty, so the App starts from defaults and the obstacle
    // below affects its saves alone.
    App app = make_app();
    // A folder where config.json should be makes every save fail, for root too.
    std::filesystem::create_directories(dir / "config.json" / "in-the-way");
    // The system's own texts for these failures ("Is a directory (os error 21)" on Linux).
    const auto in_the_way = write_file_atomically(dir / "config.json", "{}");
    // The expected messages are built from error() below, which may be used only when the call
    // failed, so the test stops here otherwise.
    ASSERT_FALSE(in_the_way);
    test::write_file(dir / "a-file", "x");
    // The parent of this path is a regular file, which the system reports with another text than a
    // folder standing at the target. The test needs two distinct failures to tell a repeated one
    // from a new one.
    const auto below_a_file = save_config(AppConfig{}, dir / "a-file" / "config.json");
    ASSERT_FALSE(below_a_file);
    const std::string first = "Failed to save config: " + in_the_way.error();
    const std::string second = "Failed to save config: " + below_a_file.error();

    app.log = "earlier";
    for (int frame = 0; frame < 100; ++frame)
        app.save_settings_if_changed();
    EXPECT_EQ(app.log, "earlier\n" + first);
    // A failed save must not record the values as saved or replace the App's config.
    // settings_changed therefore stays true, and what stops the retries is a memory of the
    // attempt, not this check.
    EXPECT_TRUE(app.saved_video_format.empty());
    EXPECT_EQ(app.config, AppConfig{});
    EXPECT_TRUE(app.settings_changed());

    // Nothing changed: not tried again, even once the way is clear.
    std::filesystem::remove_all(dir / "config.json");
    // The path is clear now, so an attempt would succeed and create the file; its absence below
    // proves that none was made.
    app.save_settings_if_changed();
    EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));

    // A change is tried at once; the same failure is not logged again.
    std::filesystem::create_directories(dir / "config.json" / "in-the-way");
    app.url = "https://a";
    app.save_settings_if_changed();
    // Calling this directly bypasses the check for changes, so the suppression of repeated
    // messages has to hold on this path too.
    app.save_settings();  // as Download does, without a change in between
    app.url = "https://b";
    app.save_settings_if_changed();
    EXPECT_EQ(app.log, "earlier\n" + first);

    // A different failure is logged.
    app.services.tools.directory = dir / "a-file";
    // The tools folder is not a saved setting, so moving it prompts no attempt. The new quality
    // does, and that attempt meets the second failure.
    app.video_quality = "720p";
    app.save_settings_if_changed();
    app.save_settings_if_changed();
    EXPECT_EQ(app.log, "earlier\n" + first + "\n" + second);

    // A success after failures is logged, once.
    app.services.tools.directory = dir.path();
    std::filesystem::remove_all(dir / "config.json");
    // The change of language prompts the save and also picks the language of the success line. The
    // failure lines stay English, as the last check of this test shows.
    app.language = Language::Japanese;
    app.save_settings_if_changed();
    app.save_settings_if_changed();
    EXPECT_EQ(app.log, "earlier\n" + first + "\n" + second + "\n設定を保存しました。");
    EXPECT_FALSE(app.settings_changed());
    // The quality was chosen during a failed save and is written by this later one, so a failure
    // loses no setting.
    EXPECT_EQ(load_config(dir / "config.json").video_quality, "720p");

    // The first failure again, after a success: logged again.
    std::filesystem::remove(dir / "config.json");
    // The saved file had to go first, because a folder cannot be created beneath a regular file.
    std::filesystem::create_directories(dir / "config.json" / "in-the-way");
    app.url = "https://c";
    app.save_settings_if_changed();
    // The success cleared the remembered failure. If it did not, a problem that returned after a
    // recovery would go unreported.
    EXPECT_TRUE(app.log.ends_with("設定を保存しました。\n" + first)) << app.log;
}

TEST_F(AppFixture, SuccessfulSavesLogNothing) {
    App app = make_app();
    for (const char* url : {"https://a", "https://b", ""}) {
        app.url = url;
        app.save_settings_if_changed();
    }
    EXPECT_TRUE(app.log.empty()) << app.log;
}

// A folder name that is not UTF-8 (the bytes of a Linux name) never reaches the file: the
// other settings are saved, the file stays readable, and the refusal is logged once.
TEST_F(AppFixture, FolderThatIsNotUtf8IsNotSaved) {
    const std::string refused =
        "Failed to save config: the output folder is not valid UTF-8 text; the one saved before "
        "is kept";
    // Three ways to break UTF-8: a lead byte followed by something other than a continuation byte,
    // bytes that UTF-8 does not use at all, and a complete character followed by the first byte of
    // a cut one.
    for (const std::string& bad :
         {std::string("/home/u/\xC6\xE9t\xE9"), std::string("/tmp/\xFF\xFE"),
          std::string("/v/\xE5\x8B\x95\xE7")}) {
        SCOPED_TRACE(bad);
        // Rounds share the folder, so the file of the previous round is removed and "/videos"
        // below can come only from this round's save.
        std::filesystem::remove(dir / "config.json");
        App app = make_app();
        app.output_directory = "/videos";
        // Stores a valid folder first, which is the one the refusal must keep.
        app.save_settings_if_changed();
        app.output_directory = bad;
        app.url = "https://a";
        app.language = Language::Japanese;
        // The first frame writes the URL and the language and logs the refusal; the nine after it
        // must add no line, although the chosen folder still differs from the saved one.
        for (int frame = 0; frame < 10; ++frame)
            app.save_settings_if_changed();
        EXPECT_EQ(app.log, refused);
        const AppConfig saved = load_config(dir / "config.json");
        EXPECT_EQ(saved.output_directory, "/videos");
        EXPECT_EQ(saved.last_url, "https://a");
        EXPECT_EQ(saved.language, Language::Japanese);
        EXPECT_EQ(app.output_directory, bad) << "the field keeps what the user chose";

        // A valid folder ends the refusal. This counts as a recovery from a failure, so the
        // success line follows, in the Japanese set above.
        app.output_directory = "/videos/new";
        app.save_settings_if_changed();
        EXPECT_EQ(load_config(dir / "config.json").output_directory, "/videos/new");
        EXPECT_EQ(app.log, refused + "\n設定を保存しました。");
    }
}

// What a killed save or tool write left behind goes at start; anything else stays.
TEST_F(AppFixture, StartRemovesStaleTemporaries) {
    const std::string dead = "2147483647";  // above any process id in use
    // This process is running, so a temporary that carries its id may belong to a save in progress
    // and has to stay.
    const std::string own = std::to_string(::getpid());
    // A stale name is a dot, the target's file name, ".tmp-", the id of a process that is gone,
    // "-" and a number. The targets are config.json and the four tools, whose file names come from
    // tool_file_name.
    const std::vector<std::string> stale = {
        ".config.json.tmp-" + dead + "-0", "." + tool_file_name("yt-dlp") + ".tmp-" + dead + "-12",
        "." + tool_file_name("deno") + ".tmp-" + dead + "-3",
        "." + tool_file_name("ffmpeg") + ".tmp-" + dead + "-4",
        "." + tool_file_name("ffprobe") + ".tmp-" + dead + "-5"};
    // Most names here miss the pattern in one place: no counter, an empty one, a letter after it,
    // an id that is not a number, no leading dot, an unknown target or an extra suffix. Loosening
    // the match at any of these would delete files that must stay.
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
    // The content is "{}" because config.json is among these files and the App loads it at start.
    for (const auto& name : kept)
        test::write_file(dir / name, "{}");
    // A folder of a temporary's name is not ours.
    std::filesystem::create_directories(dir / (".config.json.tmp-" + dead + "-9") / "keep");

    // The App is discarded at once, since the removal happens while it is being built.
    make_app();
    for (const auto& name : stale)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(dir / (".config.json.tmp-" + dead + "-9") / "keep"));
}

}  // namespace
}  // namespace korvane

/*
 * Exercises the download queue at two levels: free functions that split pasted text and apply job
 * events to a bare QueueItem, and whole App objects working in a temporary folder. In the App
 * tests, jobs are started through FakeJobs; a test takes the sender of a started job, pushes
 * JobEvents into it, and sees their effect on the queue only after drain_job_events(). A restart
 * is played by shutting one App down and making a second on the same folder, so queue.json carries
 * the rows across. Failures travel as codes with details and become words only when a status is
 * asked for, which is why many tests read one item in two languages.
 */
#include "app/queue.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/temp_dir.h"
#include "tools/installer.h"

namespace korvane {
namespace {

// Whitespace outside quotes separates links, while a quoted run is one link whatever spaces it
// holds, and its quotes are removed. The order of the paste is kept, and pieces that end up empty
// give no link.
TEST(Queue, SplitsAPasteIntoLinks) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> links;
    };
    // The ideographic space is three bytes in UTF-8, E3 80 80, and the letter え in the non-ASCII
    // row starts with the same E3 (E3 81 88). The two rows together demand that the separator is
    // matched as a whole character: splitting at a single byte would cut the Japanese host name in
    // pieces.
    const Case cases[] = {
        {"one link", "https://a/1", {"https://a/1"}},
        {"blank", " \t\r\n ", {}},
        {"one a line, blank lines and CRLF",
         "https://a/1\r\n\r\nhttps://a/2\n  https://a/3  \n",
         {"https://a/1", "https://a/2", "https://a/3"}},
        {"several on a line",
         "https://a/1 https://a/2\thttps://a/3",
         {"https://a/1", "https://a/2", "https://a/3"}},
        {"an ideographic space between",
         "https://a/1\u3000https://a/2",
         {"https://a/1", "https://a/2"}},
        {"each quoted, as a copied path",
         "\"https://a/1\" \"https://a/2\"",
         {"https://a/1", "https://a/2"}},
        {"a quoted whole with a space inside stays one",
         "\"C:\\My Videos\\clip.mp4\"",
         {"C:\\My Videos\\clip.mp4"}},
        {"empty quotes are dropped", "\"\" https://a/1", {"https://a/1"}},
        {"non-ASCII stays whole",
         "https://例え.jp/動画 https://a/2",
         {"https://例え.jp/動画", "https://a/2"}},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(split_links(c.text), c.links) << c.what;
}

// A bare item outside any App, already running but with no event applied. The language here is the
// item's own setting; the tests hand item_status its language separately, so an item added in
// English can still be read in Japanese.
QueueItem running_item(Language language = Language::English) {
    auto settings = std::make_shared<Settings>();
    settings->language = language;
    QueueItem item;
    item.id = 1;
    item.url = "https://a/1";
    item.settings = settings;
    item.state = ItemState::Running;
    return item;
}

// Taking the event by value lets a test write it in braces at the call, while the named parameter
// gives apply_to_item an lvalue, as the loop in EndStates does.
void feed(QueueItem& item, JobEvent event) {
    apply_to_item(item, event);
}

// The title comes from yt-dlp's reports; the file is where the item ended up; the state follows
// the job to its end, in words of the language asked for at the time they are shown.
TEST(Queue, ItemFollowsItsJob) {
    QueueItem item = running_item();
    EXPECT_EQ(item_title(item), "https://a/1") << "the URL until yt-dlp names the file";
    EXPECT_EQ(item_status(item, Language::English), "Preparing download...");
    // The reported file is the .f137 video stream, a part that the merge will use up. The title
    // arrives beside it, so the row can show "My clip" before a final file exists.
    feed(item, {JobEvent::StageChanged{
                   Stage::Downloading, StreamRole::Video, {}, "/d/My clip.f137.mp4", "My clip"}});
    EXPECT_EQ(item.file, "") << "one stream of a split download is not the item's file";
    EXPECT_EQ(item_title(item), "My clip");
    // The role picks the wording: a Video stream reads "Downloading video...". The same item is
    // then read in Japanese without any change to it, so the words cannot have been stored in it.
    EXPECT_EQ(item_status(item, Language::English), "Downloading video...");
    EXPECT_EQ(item_status(item, Language::Japanese), "動画をダウンロードしています...");
    feed(item, {JobEvent::Progress{0.5f, {}, "1.00MiB/s", "00:02"}});
    EXPECT_EQ(item.activity.progress, 0.5f);
    EXPECT_EQ(item.activity.speed, "1.00MiB/s");
    // Merging reports no fraction of its own, so the item must turn indeterminate even though 0.5
    // was recorded just before.
    feed(item, {JobEvent::StageChanged{Stage::Merging, StreamRole::Whole, {}, "/d/My clip.mp4"}});
    EXPECT_TRUE(item_is_indeterminate(item));
    // The detail "webm" is the target of the conversion, while the file is still the .mp4 being
    // converted.
    feed(item,
         {JobEvent::StageChanged{Stage::Converting, StreamRole::Whole, "webm", "/d/My clip.mp4"}});
    // Landed decides the item's file: the path changes from the .mp4 named by the stages to the
    // .webm that is really in the folder.
    feed(item, {JobEvent::Landed{"/d/My clip.webm", "My clip"}});
    EXPECT_EQ(item.file, "/d/My clip.webm");
    feed(item, {JobEvent::Log{"a line"}});
    EXPECT_EQ(item.activity.log.text, "a line");
    // An empty result means success. It moves the progress from the last reported 0.5 to 1.0 and
    // ends the indeterminate state left by the conversion.
    finish_item(item, {}, Language::English);
    EXPECT_EQ(item.state, ItemState::Done);
    EXPECT_FALSE(item_is_indeterminate(item));
    EXPECT_EQ(item.activity.progress, 1.0f);
    // Only the last part of the path is shown: "/d/My clip.webm" reads as "My clip.webm".
    EXPECT_EQ(item_status(item, Language::English), "Download complete: My clip.webm");
    EXPECT_EQ(item_status(item, Language::Japanese), "ダウンロードが完了しました: My clip.webm");
    EXPECT_EQ(item_title(item), "My clip");
}

// Each row plays a run from its events to its result and checks the end state with its status
// text. The state depends on both: the same kind of result can read differently according to what
// was reported before it.
TEST(Queue, EndStates) {
    struct Case {
        const char* what;
        std::vector<JobEvent> events;
        // Holds success, an error, or Cancelled. Because Cancelled is a type of its own rather
        // than a message, a stopped run can be told from a failed one without looking at any text.
        Cancellable<> result;
        ItemState state;
        std::string status;
    };
    std::vector<Case> cases;
    // The result is a success, yet the state is AlreadyThere and not Done, because the last stage
    // said that nothing had to be fetched. The detail is a full path and is shortened to the file
    // name in the status.
    cases.push_back({"already there",
                     {{JobEvent::StageChanged{Stage::AlreadyDownloaded, StreamRole::Whole,
                                              "/d/x.mp4", "/d/x.mp4"}}},
                     {},
                     ItemState::AlreadyThere,
                     "Already in the folder, nothing downloaded: x.mp4"});
    // The reason yt-dlp reported wins over the bare exit code in the result, and a known one such
    // as HTTP 404 is put in plainer words.
    cases.push_back(
        {"a 404",
         {{JobEvent::Failure{"[generic] Unable to download webpage: HTTP Error 404: Not Found"}}},
         std::unexpected(std::string("yt-dlp exited with exit code 1")),
         ItemState::Failed,
         "Download failed: The page or file was not found (HTTP 404). Check the link."});
    // With no Failure event before the end, the text of the result is the only explanation left,
    // so it is shown as it is.
    cases.push_back({"no reason from yt-dlp",
                     {},
                     std::unexpected(std::string("yt-dlp exited with exit code 2")),
                     ItemState::Failed,
                     "Download failed: yt-dlp exited with exit code 2"});
    cases.push_back({"cancelled",
                     {},
                     std::unexpected(Cancelled{}),
                     ItemState::Cancelled,
                     "Download cancelled."});
    // For a list the counts come first and the reason last. The item counts as Failed although two
    // entries came through, so it stays open to a retry.
    cases.push_back(
        {"a list with a failed item",
         {{JobEvent::ListChanged{ListProgress{2, 3, 3, 1}, false}}, {JobEvent::Failure{"gone"}}},
         std::unexpected(std::string("yt-dlp exited with exit code 1")),
         ItemState::Failed,
         "Downloaded 2 of 3 items; 1 failed: gone"});
    for (Case& c : cases) {
        // A new item for each row, so no report or log line carries over from the row before.
        QueueItem item = running_item();
        for (JobEvent& e : c.events)
            apply_to_item(item, e);
        // Must come after the events: it settles the state from what they left in the item
        // together with the result.
        finish_item(item, c.result, Language::English);
        EXPECT_EQ(item.state, c.state) << c.what;
        EXPECT_EQ(item_status(item, Language::English), c.status) << c.what;
        // AlreadyThere, Failed and Cancelled all count as ended, not success alone.
        EXPECT_TRUE(item.ended()) << c.what;
    }
    // Retry: waiting again, with nothing of the failed run left.
    QueueItem failed = running_item();
    // Gives the reset something to erase; without this line the check for an empty log would pass
    // even if the log were never cleared.
    feed(failed, {JobEvent::Log{"old"}});
    finish_item(failed, std::unexpected(std::string("boom")), Language::English);
    reset_item(failed);
    EXPECT_EQ(failed.state, ItemState::Waiting);
    EXPECT_EQ(item_status(failed, Language::English), "Waiting");
    EXPECT_EQ(item_status(failed, Language::Japanese), "待機中");
    EXPECT_TRUE(failed.activity.log.empty());
    // A default-made Failure stands for "no failure", so both the reported error and the outcome
    // of the run must be back at their initial values.
    EXPECT_TRUE(failed.report.error.empty() && failed.report.outcome == Failure{});
}

// How many items a queue.json holds; none when it cannot be read.
std::size_t unfinished_items_in(const std::filesystem::path& file) {
    // Zero can mean an empty queue or an unreadable file, so this suits only checks that expect
    // some items. A test that expects none has to parse the file itself and assert that parsing
    // worked, as ItemActions does.
    const auto items = parse_queue(test::read_file(file));
    return items ? items->size() : 0;
}

// An App whose config.json and queue.json live in a test folder.
struct QueueApp : testing::Test {
    // Made anew for each test, but shared by every App that one test makes. The Apps are locals of
    // the test body, so they are destroyed before the folder and the fake jobs.
    test::TempDir dir;
    test::FakeJobs jobs;

    // Calling it twice in one test stands for closing and reopening the program: the second App
    // finds the config.json and queue.json the first one left in the folder.
    App make_app() {
        AppServices services;
        services.tools.directory = dir.path();
        // Every job the App starts is handed to the fake, where a test can look it up by kind and
        // URL and play its events.
        services.start_job = jobs.starter();
        return App(std::move(services));
    }
    // url added through the URL field: the item waits, or runs as a job whose events the test
    // sends when the settings leave room.
    static void add(App& app, std::string url) {
        // Goes through the same field and call as typed links do, so the text is split too and one
        // call can add several rows.
        app.edit_settings().url = std::move(url);
        app.queue_links();
    }
    // Adds a link that is expected to start at once and returns the sender for its events. The
    // settings must leave room for one more download, otherwise the expectation inside fails.
    JobEventSender attach(App& app, const std::string& url) {
        add(app, url);
        const test::FakeJobs::Started* started = jobs.newest(JobKind::Download, url);
        EXPECT_NE(started, nullptr) << url << " did not start";
        // If nothing started, the test has already been marked as failed; a sender of a new
        // channel is returned so that it can run on without dereferencing null. The receiving end
        // is dropped with the temporary pair, so what is sent there reaches no queue.
        return started ? started->events : make_channel<JobEvent>().first;
    }
};

// What was unfinished comes back at the next start, with the settings it was added with;
// what was running waits, to go on from its .part file; what was done does not come back.
TEST_F(QueueApp, UnfinishedItemsComeBack) {
    {
        // The braces end this App's life before the second one is made, so the two never work on
        // the same queue.json at once.
        App app = make_app();
        // The settings are changed before the links are added, because an item keeps the settings
        // of the moment it was added.
        app.edit_settings().video_format = "webm";
        app.edit_settings().video_quality = "720p";
        app.edit_settings().output_directory = "/videos/日本";
        app.edit_settings().language = Language::Japanese;
        // Room for three, since attach() needs each of the next three links to start immediately.
        app.edit_settings().downloads_at_once = 3;
        auto running = attach(app, "https://a/running");
        auto failing = attach(app, "https://a/failing");
        auto done = attach(app, "https://a/done");
        app.edit_settings().video_format = "mp3";  // later items take the settings of their time
        // Lowering the limit leaves the three running jobs alone but keeps the next link from
        // starting. After two of them end below, one still runs and one is allowed, so the fourth
        // goes on waiting.
        app.edit_settings().downloads_at_once = 1;
        add(app, "https://a/waiting");
        EXPECT_EQ(app.queue().back().settings->video_format, "mp3");
        // Two events make a failure: Failure brings the reason, Finished ends the job. The reason
        // is what the status shows later, not "exit code 1".
        failing.send({JobEvent::Failure{"HTTP Error 404: Not Found"}});
        failing.send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
        done.send({JobEvent::Finished{}});
        app.drain_job_events();
        // ASSERT, because the checks that follow index into the queue and would read past its end
        // if a row were missing.
        ASSERT_EQ(app.queue().size(), 4u);
        EXPECT_EQ(app.queue()[1].state, ItemState::Failed);
        EXPECT_EQ(app.queue()[2].state, ItemState::Done);
        EXPECT_EQ(app.queue()[3].state, ItemState::Waiting) << "one runs, and one is allowed";
        // The window closes: the running one is stopped but stays unfinished in the file.
        app.shut_down(std::chrono::milliseconds(0));
        // Four rows less the one that is done: running, failing and waiting are left, which makes
        // three. No Finished was ever sent for the running one, so shutting down has to keep it by
        // itself.
        EXPECT_EQ(unfinished_items_in(dir / "queue.json"), 3u);
    }
    App again = make_app();
    // Positions shift because the done row is gone: the link that was at index 3 is now at index
    // 2.
    ASSERT_EQ(again.queue().size(), 3u);
    EXPECT_EQ(again.queue()[0].url, "https://a/running");
    EXPECT_EQ(again.queue()[0].state, ItemState::Waiting);
    EXPECT_EQ(again.queue()[0].settings->video_format, "webm");
    EXPECT_EQ(again.queue()[0].settings->video_quality, "720p");
    EXPECT_EQ(again.queue()[0].settings->output_directory, "/videos/日本");
    EXPECT_EQ(again.queue()[0].settings->language, Language::Japanese);
    EXPECT_EQ(again.queue()[1].url, "https://a/failing");
    // A failed row comes back as failed and is not started again by itself; only the one that was
    // running turns into a waiting one.
    EXPECT_EQ(again.queue()[1].state, ItemState::Failed);
    // The first session was Japanese, yet the restored row reads in English, so the file cannot
    // have kept the rendered sentence.
    EXPECT_EQ(item_status(again.queue()[1], Language::English),
              "Download failed: The page or file was not found (HTTP 404). Check the link.");
    EXPECT_EQ(again.queue()[2].url, "https://a/waiting");
    EXPECT_EQ(again.queue()[2].settings->video_format, "mp3");
    // Restored rows need distinct ids, since cancelling, removing, retrying and selecting address
    // a row by id.
    EXPECT_NE(again.queue()[0].id, again.queue()[1].id);
    // Reading a good file is silent; a line here would mean that part of the restore was reported
    // as a problem.
    EXPECT_TRUE(again.log().empty()) << again.log();
}

// A queue that cannot be read must not cost the user the file. It is moved to a free name, the
// queue starts empty, and the log says where the old file went.
TEST_F(QueueApp, UnreadableQueueIsKeptAsideAndTheQueueStartsEmpty) {
    // From broken syntax to well-formed JSON with wrong contents: a number as URL, no settings, an
    // unknown state, and settings index 1 where only index 0 exists. One bad item spoils the whole
    // file. The last entry is 13 bytes of valid JSON followed by 0xFF and the literal's closing
    // zero byte, hence the length 15, so trailing bytes after a complete document count as
    // unreadable too.
    const std::string bad[] = {"{\"items\": [",
                               "[]",
                               "{\"items\": [{\"url\": 5}]}",
                               "{\"items\": [{\"url\": \"https://a\"}]}",  // no settings
                               "{\"settings\": [{}], \"items\": [{\"url\": \"https://a\", "
                               "\"state\": \"odd\", \"settings\": 0}]}",
                               "{\"settings\": [{}], \"items\": [{\"url\": \"https://a\", "
                               "\"settings\": 1}]}",
                               std::string("{\"items\": []}\xff", 15)};
    // The rounds share one folder, so the kept files pile up: round 0 gives queue.json.bad, round
    // 1 gives queue.json.bad.2, and round 6 gives queue.json.bad.7.
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(bad[i]);
        test::write_file(dir / "queue.json", bad[i]);
        App app = make_app();
        EXPECT_TRUE(app.queue().empty());
        const std::string kept =
            i == 0 ? "queue.json.bad" : "queue.json.bad." + std::to_string(i + 1);
        EXPECT_EQ(test::read_file(dir / kept), bad[i]) << "never replaced by a later one";
        // The file is moved, not copied; if it stayed, the next start would find the same
        // unreadable file and set it aside again.
        EXPECT_FALSE(std::filesystem::exists(dir / "queue.json"));
        // Compared with the whole log, so the message must appear exactly once and with nothing
        // beside it.
        EXPECT_EQ(app.log(),
                  "queue.json could not be read, so the queue starts empty; the file was "
                  "kept as " +
                      (dir / kept).string() + ".");
    }
    // The message is written while the App is being made, so it can be Japanese only if
    // config.json is read before the queue. Loading them the other way round would give the
    // default language.
    test::write_file(dir / "config.json", R"({"language": "japanese"})");
    test::write_file(dir / "queue.json", "y");
    const App japanese = make_app();
    EXPECT_TRUE(japanese.log().starts_with("queue.json を読み込めなかったため")) << japanese.log();
}

TEST_F(QueueApp, ItemActions) {
    App app = make_app();
    // With one download at a time the first link runs and the second waits, which gives the test
    // one row of each kind.
    app.edit_settings().downloads_at_once = 1;
    auto first = attach(app, "https://a/1");
    add(app, "https://a/2");
    // Ids are kept instead of positions, because removing a row moves the others.
    const ItemId second_id = app.queue().back().id;
    const ItemId first_id = app.queue().front().id;
    app.remove_item(first_id);
    EXPECT_EQ(app.queue().size(), 2u) << "a running item is not removed";
    // A waiting item has no job behind it, so it becomes Cancelled in the call itself, with no
    // event to drain.
    app.cancel_item(second_id);
    EXPECT_EQ(app.find_item(second_id)->state, ItemState::Cancelled) << "a waiting one at once";
    // For a running item this only asks the job to stop. The row shows "Cancelling download..."
    // until the job answers with Finished holding Cancelled, and that answer is what settles its
    // state.
    app.cancel_item(first_id);
    EXPECT_EQ(app.status_line(), "Cancelling download...");
    EXPECT_TRUE(jobs.newest(JobKind::Download, "https://a/1")->stop.stop_requested());
    first.send({JobEvent::Finished{std::unexpected(Cancelled{})}});
    app.drain_job_events();
    EXPECT_EQ(app.find_item(first_id)->state, ItemState::Cancelled);
    // Cancelled rows stay in the queue but no longer count as unfinished.
    EXPECT_EQ(app.unfinished_count(), 0u);
    app.remove_item(second_id);
    EXPECT_EQ(app.queue().size(), 1u);
    // Clears what succeeded only: the cancelled row survives, so it can still be retried.
    app.clear_finished();
    EXPECT_EQ(app.queue().size(), 1u) << "a cancelled item is not finished";
    // The retry starts a second job for the same URL. Its sender has to be looked up again through
    // newest(), because the variable "first" still belongs to the cancelled run.
    app.retry_item(first_id);  // runs again, and this time it lands
    jobs.newest(JobKind::Download, "https://a/1")->events.send({JobEvent::Finished{}});
    app.drain_job_events();
    ASSERT_EQ(app.find_item(first_id)->state, ItemState::Done);
    app.clear_finished();
    EXPECT_TRUE(app.queue().empty());
    // Waits for the store before the file is read, so the test does not look at the state before
    // the last change.
    app.queue_store().wait();
    const auto kept = parse_queue(test::read_file(dir / "queue.json"));
    // Separates "read and empty" from "could not be read"; both would otherwise look like no
    // items.
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->empty());
}

// The status line and the log follow the picked row, else the newest running one.
TEST_F(QueueApp, ShownItemFollowsThePickAndTheNewestRunning) {
    // Relies on the default settings leaving room for two downloads, which attach() confirms for
    // each.
    App app = make_app();
    auto a = attach(app, "https://a/a");
    auto b = attach(app, "https://a/b");
    a.send({JobEvent::Log{"from a"}});
    b.send({JobEvent::Log{"from b"}});
    app.drain_job_events();
    EXPECT_EQ(app.shown_log().text, "from b");
    // The pick wins over the newest running row: the log goes back to "from a" although b was
    // started later and is still running.
    app.select_item(app.queue().front().id);
    EXPECT_EQ(app.shown_log().text, "from a");
    // Dropping the pick brings the automatic choice back. The newest running row is then b, and
    // once b ends it is a.
    app.select_item(std::nullopt);
    b.send({JobEvent::Finished{}});
    app.drain_job_events();
    EXPECT_EQ(app.shown_log().text, "from a") << "b has ended; a still runs";
    // Item a has sent only a log line and no stage, so it is still preparing; the text changes
    // with the setting although no new event came.
    app.edit_settings().language = Language::Japanese;
    EXPECT_EQ(app.status_line(), "ダウンロードを準備しています...")
        << "rendered in the language of now";
}

// While tools install, downloads wait; the installer does not start while downloads run.
TEST_F(QueueApp, InstallerAndDownloadsTakeTurns) {
    // Installing replaces the tools that downloads run, so the two must exclude each other. The
    // first half has the installer running while links arrive, the second half a download running
    // when an install is asked for.
    App app = make_app();
    app.install_tools();
    ASSERT_NE(jobs.newest(JobKind::Install), nullptr);
    JobEventSender tx = jobs.newest(JobKind::Install)->events;
    // Two links in the field at once make two rows, and both have to wait for the installer.
    app.edit_settings().url = "https://a/1 https://a/2";
    app.queue_links();
    ASSERT_EQ(app.queue().size(), 2u);
    // Draining gives the App a chance to start waiting rows; they must still be held back while
    // the install has not finished.
    app.drain_job_events();
    EXPECT_FALSE(app.is_downloading());
    EXPECT_EQ(app.queue()[0].state, ItemState::Waiting);
    app.cancel_all();  // cancels the waiting ones: nothing real starts when the install ends
    tx.send({JobEvent::Finished{}});
    app.drain_job_events();
    EXPECT_FALSE(app.is_installing());
    EXPECT_FALSE(app.is_downloading());

    auto running = attach(app, "https://a/3");
    // The request is turned down rather than put off: no install is running after the call.
    app.install_tools();
    EXPECT_FALSE(app.is_installing()) << "the tools stay as they are while downloads use them";
}

// An install that did not put every tool in place says so in the language of now: its status
// line is rendered anew after a switch, as a failed row's is.
TEST_F(QueueApp, AFailedInstallReadsInTheLanguageOfNow) {
    const Failure offline{FailureCode::NameNotResolved, "github.com"};
    // Builds the step of a tool that could not be installed or updated. "present" tells whether a
    // copy of the tool is in place all the same, as after a failed update; an empty Failure, as in
    // the first row, marks a step that went well.
    const auto failed = [](Tool tool, Failure why, bool present = true) {
        return ToolStep{tool, present, std::move(why)};
    };
    // The outcome is either a summary with a step for each tool or one failure of the whole
    // install, as when no folder is known. In the first row two of three steps went well, hence
    // "Updated 2 of 3 tools", with only the failed one named.
    const struct {
        const char* name;
        Cancellable<InstallSummary> outcome;
        const char* english;
        const char* japanese;
    } cases[] = {
        {"OneUpdateFailed",
         InstallSummary{{ToolStep{Tool::YtDlp, true, {}}, ToolStep{Tool::Deno, true, {}},
                         failed(Tool::Ffmpeg, offline)}},
         "Updated 2 of 3 tools; failed: ffmpeg/ffprobe: Could not reach github.com: the name "
         "could not be resolved (no network connection?)",
         "3 個のツールのうち 2 個を更新しました。失敗: ffmpeg/ffprobe: github.com "
         "に接続できませんでした: 名前を解決できません (ネットワークに接続されていますか?)"},
        {"TwoFailedApart",
         InstallSummary{{failed(Tool::YtDlp, offline, false),
                         failed(Tool::Deno, {FailureCode::MemberNotInArchive, "deno"})}},
         "Tool install/update failed: yt-dlp: Could not reach github.com: the name could not be "
         "resolved (no network connection?); deno: deno not found in archive",
         "ツールのインストール/更新に失敗しました: yt-dlp: github.com に接続できませんでした: "
         "名前を解決できません (ネットワークに接続されていますか?); deno: アーカイブに deno "
         "が見つかりません"},
        {"NoFolder", std::unexpected(JobError(Failure{FailureCode::InstallFolderUnknown})),
         "Tool install/update failed: Unable to determine local install location",
         "ツールのインストール/更新に失敗しました: ローカルインストール場所を判別できません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = make_app();
        // Set in every round, because the Apps share the folder and the round before ended in
        // English.
        app.edit_settings().language = Language::Japanese;
        app.install_tools();
        ASSERT_NE(jobs.newest(JobKind::Install), nullptr);
        // Folds the outcome into the single Failure that a job's end can carry. The per-tool
        // reasons must survive this, since the App gets nothing else to build its status line
        // from.
        const auto failure = install_failure(c.outcome);
        // Has to hold before the dereference below: each row of the table is an outcome with
        // something to report.
        ASSERT_TRUE(failure);
        jobs.newest(JobKind::Install)->events.send({JobEvent::Finished{std::unexpected(*failure)}});
        app.drain_job_events();
        ASSERT_FALSE(app.is_installing());
        EXPECT_EQ(app.status_line(), c.japanese);
        // The App renders from the folded failure and this call from the full outcome; both must
        // arrive at the same sentence.
        EXPECT_EQ(install_status_text(Language::Japanese, c.outcome), c.japanese);
        // The log is compared by its end only, since other lines may come before the message.
        EXPECT_TRUE(app.log().ends_with(c.japanese)) << app.log();
        app.edit_settings().language = Language::English;
        EXPECT_EQ(app.status_line(), c.english) << "the same status, rendered anew";
        EXPECT_EQ(install_status_text(Language::English, c.outcome), c.english);
    }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Each of korvane's own failures reads in the window's language, with its details as they
// are; none is left in English in a Japanese window.
TEST_F(QueueApp, OwnFailuresReadInTheLanguageOfTheWindow) {
    struct Case {
        // The code picks the sentence; the values after it are the subject, up to two details and
        // a list of causes. caused_by() puts one failure under another, whose sentence is then
        // built into the outer one in the same language.
        Failure failure;
        const char* english;
        const char* japanese;
    };
    // Details appear unchanged, so an English system message stays English inside a Japanese
    // sentence. Each language places them in its own order: InstallPartial with "1" and "3" reads
    // "Updated 1 of 3 tools", while the Japanese names the 3 first. A new failure code needs a row
    // here with both texts.
    const Case cases[] = {
        {{FailureCode::OutputFolderNotMade, "/v/x", "No such file or directory"},
         "Failed to create output folder: No such file or directory",
         "保存先フォルダーを作成できませんでした: No such file or directory"},
        {{FailureCode::YtDlpNotStarted, {}, "Permission denied"},
         "Failed to start yt-dlp: Permission denied",
         "yt-dlp を起動できませんでした: Permission denied"},
        {{FailureCode::YtDlpExited, {}, "exit code 1"},
         "yt-dlp exited with exit code 1",
         "yt-dlp が異常終了しました (exit code 1)"},
        {{FailureCode::YtDlpUnfinished, {}, "wait failed"},
         "yt-dlp did not finish: wait failed",
         "yt-dlp の終了を確認できませんでした: wait failed"},
        {{FailureCode::YtDlpOutputNotCaptured},
         "Failed to capture yt-dlp output",
         "yt-dlp の出力を受け取れませんでした"},
        {{FailureCode::YtDlpOutputNotRead, {}, "no thread"},
         "Failed to read yt-dlp output: no thread",
         "yt-dlp の出力を読み取れませんでした: no thread"},
        {{FailureCode::NoToolFolder},
         "Unable to determine yt-dlp install location",
         "yt-dlp のインストール先を特定できません"},
        {{FailureCode::NameNotResolved, "github.com"},
         "Could not reach github.com: the name could not be resolved (no network connection?)",
         "github.com に接続できませんでした: 名前を解決できません "
         "(ネットワークに接続されていますか?)"},
        {{FailureCode::ConnectionRefused, "github.com"},
         "Could not reach github.com: the connection was refused",
         "github.com に接続できませんでした: 接続を拒否されました"},
        {{FailureCode::Unreachable, "github.com"},
         "Could not reach github.com: no route to it (no network connection?)",
         "github.com に接続できませんでした: 経路がありません (ネットワークに接続されていますか?)"},
        {{FailureCode::NoAnswerInTime, "github.com"},
         "Could not reach github.com: it did not answer in time",
         "github.com に接続できませんでした: 時間内に応答がありませんでした"},
        {{FailureCode::ChecksumNotListed, "yt-dlp", "https://h/SHA2-256SUMS"},
         "no checksum listed for yt-dlp in https://h/SHA2-256SUMS",
         "https://h/SHA2-256SUMS に yt-dlp のチェックサムが載っていません"},
        {{FailureCode::NoChecksumFound, "https://h/a.sha256"},
         "no SHA-256 checksum found in https://h/a.sha256",
         "https://h/a.sha256 に SHA-256 チェックサムが見つかりません"},
        {{FailureCode::NotVerified, "https://h/a", "SHA-256 could not be computed"},
         "Could not verify https://h/a: SHA-256 could not be computed",
         "https://h/a を検証できませんでした: SHA-256 could not be computed"},
        {caused_by({FailureCode::NotVerified, "https://h/a"},
                   {FailureCode::NoChecksumFound, "https://h/a.sha256"}),
         "Could not verify https://h/a: no SHA-256 checksum found in https://h/a.sha256",
         "https://h/a を検証できませんでした: https://h/a.sha256 に SHA-256 "
         "チェックサムが見つかりません"},
        {{FailureCode::ChecksumMismatch, "https://h/a", "aa", "bb"},
         "Checksum mismatch for https://h/a: expected aa, got bb",
         "https://h/a のチェックサムが一致しません: 公開値 aa、実際 bb"},
        {{FailureCode::ArchiveInvalid, "Zip", "Truncated ZIP file header"},
         "invalid Zip archive: Truncated ZIP file header",
         "Zip アーカイブが壊れています: Truncated ZIP file header"},
        {{FailureCode::ArchiveOutOfMemory, "tar.xz"},
         "invalid tar.xz archive: out of memory",
         "tar.xz アーカイブを開けません: メモリが足りません"},
        {{FailureCode::MemberNotInArchive, "deno"},
         "deno not found in archive",
         "アーカイブに deno が見つかりません"},
        {{FailureCode::FfmpegNotInArchive, "ffmpeg", "ffprobe"},
         "Could not extract ffmpeg or ffprobe from archive",
         "アーカイブから ffmpeg または ffprobe を取り出せませんでした"},
        {{FailureCode::ProbeAnswerUnreadable},
         "yt-dlp's answer about the link is not readable",
         "リンクについての yt-dlp の応答を読み取れません"},
        {{FailureCode::ProbeAnswerTooLarge},
         "yt-dlp's answer about the link is larger than 64 MiB and was not read",
         "リンクについての yt-dlp の応答が 64 MiB を超えるため、読み込みませんでした"},
        {{FailureCode::ProbeToldNothing},
         "yt-dlp told nothing about the link",
         "yt-dlp はリンクについて何も返しませんでした"},
        {{FailureCode::JobEventsNotSent},
         "Failed to send message: sending on a closed channel",
         "処理の状況を伝えられませんでした（受け取り側が閉じています）"},
        {{FailureCode::FolderNotOpened, "/v/日本", "xdg-open: exit code: 3"},
         "Could not open the folder /v/日本: no file manager answered (xdg-open: exit code: 3)",
         "フォルダー /v/日本 を開けませんでした: ファイルマネージャーが応答しません (xdg-open: "
         "exit code: 3)"},
        {{FailureCode::FileNotOpened, "/v/a.mp4", "Access is denied."},
         "Could not open /v/a.mp4: Access is denied.",
         "/v/a.mp4 を開けませんでした: Access is denied."},
        {{FailureCode::LinksFileUnreadable, "links.txt"},
         "Cannot read the file of links links.txt",
         "リンクのファイル links.txt を読み込めません"},
        {{FailureCode::FileNameMissing, "--from-file"},
         "--from-file needs the name of a file",
         "--from-file にはファイル名が必要です"},
        {{FailureCode::UnknownOption, "--x"}, "Unknown option --x", "不明なオプションです: --x"},
        {{FailureCode::SettingTooLong, "proxy", "8192"},
         "proxy is longer than 8192 bytes",
         "proxy が 8192 バイトを超えています"},
        {{FailureCode::SettingTooLongKept, "proxy", "8192"},
         "proxy is longer than 8192 bytes; the one saved before is kept",
         "proxy が 8192 バイトを超えるため、以前に保存した値を残しました"},
        {{FailureCode::SettingNotText, "output_directory"},
         "output_directory is not valid UTF-8 text",
         "output_directory が UTF-8 のテキストではありません"},
        {{FailureCode::ConfigTooLarge},
         "config.json would be larger than its reader takes",
         "config.json が読み込める大きさを超えてしまいます"},
        {{FailureCode::ConfigLeftAsItIs, "config.json"},
         "config.json could not be read, so it is left as it is",
         "config.json を読み込めなかったため、そのままにしています"},
        {{FailureCode::EntryIsHardLink, "deno"},
         "Archive entry \"deno\" is a hard link, not a regular file",
         "アーカイブの項目「deno」はハードリンクで、通常のファイルではありません"},
        {{FailureCode::EntryIsFolder, "deno"},
         "Archive entry \"deno\" is a directory, not a regular file",
         "アーカイブの項目「deno」はフォルダーで、通常のファイルではありません"},
        {{FailureCode::EntryIsSymbolicLink, "deno"},
         "Archive entry \"deno\" is a symbolic link, not a regular file",
         "アーカイブの項目「deno」はシンボリックリンクで、通常のファイルではありません"},
        {{FailureCode::EntryIsSpecialFile, "deno"},
         "Archive entry \"deno\" is a special file, not a regular file",
         "アーカイブの項目「deno」は特殊なファイルで、通常のファイルではありません"},
        {{FailureCode::EntryTooLarge, "bin/ffmpeg", "1 GiB"},
         "Archive entry \"bin/ffmpeg\" is larger than 1 GiB, more than any tool holds",
         "アーカイブの項目「bin/ffmpeg」は 1 GiB を超えており、ツールにしては大きすぎます"},
        {{FailureCode::ChosenFolderNotText, "/v/\uFFFD"},
         "The chosen folder's name is not valid text: /v/\uFFFD",
         "選んだフォルダーの名前が有効なテキストではありません: /v/\uFFFD"},
        {{FailureCode::ChosenFileNotText, "c\uFFFD.txt"},
         "The chosen file's name is not valid text: c\uFFFD.txt",
         "選んだファイルの名前が有効なテキストではありません: c\uFFFD.txt"},
        {{FailureCode::HistoryNotSaved, {}, "Disk full"},
         "Failed to save the history: Disk full",
         "履歴を保存できませんでした: Disk full"},
        {{FailureCode::InstallFolderUnknown},
         "Unable to determine local install location",
         "ローカルインストール場所を判別できません。"},
        {caused_by({FailureCode::ToolsFailed, "yt-dlp, deno"},
                   {FailureCode::ConnectionRefused, "h"}),
         "yt-dlp, deno: Could not reach h: the connection was refused",
         "yt-dlp, deno: h に接続できませんでした: 接続を拒否されました"},
        {caused_by({FailureCode::InstallFailed}, {FailureCode::InstallFolderUnknown}),
         "Tool install/update failed: Unable to determine local install location",
         "ツールのインストール/更新に失敗しました: ローカルインストール場所を判別できません。"},
        {{FailureCode::InstallPartial,
          "1",
          {},
          "3",
          {{FailureCode::ToolsFailed, "yt-dlp", "A"}, {FailureCode::ToolsFailed, "deno", "B"}}},
         "Updated 1 of 3 tools; failed: yt-dlp: A; deno: B",
         "3 個のツールのうち 1 個を更新しました。失敗: yt-dlp: A; deno: B"},
        {caused_by({FailureCode::YtDlpUnavailable, "yt-dlp.exe"},
                   {FailureCode::NameNotResolved, "github.com"}),
         "yt-dlp is missing and could not be downloaded: Could not reach github.com: the name "
         "could not be resolved (no network connection?). Connect to the internet and press "
         "\"Install/update tools\", or put yt-dlp.exe in korvane's folder.",
         "yt-dlp が見つからず、ダウンロードもできませんでした: github.com に接続できませんでした: "
         "名前を解決できません (ネットワークに接続されていますか?)。インターネットに接続して"
         "「ツールをインストール/更新」を押すか、yt-dlp.exe を korvane "
         "のフォルダーに置いてください。"},
    };
    // One App serves all rows, so the queue grows by one failed item in each round and the current
    // one is at the back.
    App app = make_app();
    app.edit_settings().downloads_at_once = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // Switched back in each round, because the last check of the round before left the App in
        // English.
        app.edit_settings().language = Language::Japanese;
        // Built from the code's name to make the URL telling. NotVerified occurs twice, so its URL
        // does too; attach() takes the newest job for a URL and so gets the right one.
        const std::string url = "https://a/" + std::string(failure_code_name(c.failure.code));
        auto job = attach(app, url);
        // No Failure event goes ahead of the end, so the row's words must come from the code in
        // the result alone.
        job.send({JobEvent::Finished{std::unexpected(c.failure)}});
        app.drain_job_events();
        // A reference into the queue, used only until the next round adds a row.
        const QueueItem& item = app.queue().back();
        ASSERT_EQ(item.state, ItemState::Failed);
        EXPECT_EQ(item_status(item, Language::Japanese),
                  std::string("ダウンロードに失敗しました: ") + c.japanese);
        EXPECT_EQ(app.status_line(), std::string("ダウンロードに失敗しました: ") + c.japanese);
        // No event is sent between the two checks; the same stored failure has to give the English
        // sentence.
        app.edit_settings().language = Language::English;
        EXPECT_EQ(app.status_line(), std::string("Download failed: ") + c.english)
            << "the same row, rendered anew";
    }
}

// yt-dlp's network failures are the program's own words for them, in the window's language.
TEST_F(QueueApp, NetworkFailuresOfYtDlpReadInJapanese) {
    App app = make_app();
    app.edit_settings().language = Language::Japanese;
    // The host in the expected message can come only from this URL, since the error text below
    // does not name one.
    auto job = attach(app, "https://github.com/a/b");
    job.send(
        {JobEvent::Failure{"Unable to download webpage: <urlopen error [Errno 111] "
                           "Connection refused>"}});
    // The exit code ends the job as a coded failure of its own, but the reason reported before it
    // is what the row shows.
    job.send({JobEvent::Finished{
        std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 1"})}});
    app.drain_job_events();
    EXPECT_EQ(
        app.status_line(),
        "ダウンロードに失敗しました: github.com に接続できませんでした: 接続を拒否されました");
}

// queue.json keeps a failure as its code and details: a row restored from a Japanese session
// reads in English in an English one; a file of the previous version, which kept the words, is
// read as those words.
TEST_F(QueueApp, AFailedRowKeepsItsFailureNotItsWords) {
    {
        App app = make_app();
        app.edit_settings().language = Language::Japanese;
        auto job = attach(app, "https://a/failing");
        job.send({JobEvent::Finished{std::unexpected(
            Failure{FailureCode::OutputFolderNotMade, "/v/日本", "Permission denied"})}});
        // A failure with a second detail, caused by another, is kept whole too.
        auto unavailable = attach(app, "https://a/unavailable");
        // The cause has a subject and two details, so this row shows whether nested failures
        // survive the file as well as flat ones.
        unavailable.send({JobEvent::Finished{std::unexpected(
            caused_by({FailureCode::YtDlpUnavailable},
                      {FailureCode::ChecksumMismatch, "https://h/a", "aa", "bb"}))}});
        app.drain_job_events();
        // Ends the first session before the second App reads the same folder.
        app.shut_down(std::chrono::milliseconds(0));
    }
    App english = make_app();
    ASSERT_EQ(english.queue().size(), 2u);
    // The language given to the call decides, not the one the rows were saved under.
    EXPECT_EQ(item_status(english.queue()[0], Language::English),
              "Download failed: Failed to create output folder: Permission denied");
    // The folder is not part of the sentence, so the status above would not reveal its loss; the
    // field is checked directly.
    EXPECT_EQ(english.queue()[0].report.outcome.subject, "/v/日本");
    EXPECT_EQ(english.queue()[1].report.outcome,
              caused_by({FailureCode::YtDlpUnavailable},
                        {FailureCode::ChecksumMismatch, "https://h/a", "aa", "bb"}));

    // In this older form the outcome is a plain string where the current one has a code with
    // details. It must still parse, and the string is shown after "Download failed:" as it stands,
    // since there is no code to translate it from.
    const auto old = parse_queue(
        R"({"settings": [{}], "items": [{"url": "https://a", "state": "failed", "settings": 0,)"
        R"( "report": {"outcome": "yt-dlp exited with exit code 1"}}]})");
    ASSERT_TRUE(old);
    ASSERT_EQ(old->size(), 1u);
    EXPECT_EQ(item_status((*old)[0], Language::English),
              "Download failed: yt-dlp exited with exit code 1");
}

}  // namespace
}  // namespace korvane

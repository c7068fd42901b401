// queue.json as a journal: hostile files through the real load, and writes in proportion to
// what changed, counted.
#include "app/queue_store.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

std::string links(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "https://example.invalid/v/" + std::to_string(i) + "\n";
    return text;
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

const std::string kSettings =
    R"({"settings":0,"values":{"output_directory":"/v","video_format":"mp4"}})"
    "\n";
std::string item_line(int id, std::string_view url = "https://a/1", std::string_view more = "") {
    return "{\"item\":" + std::to_string(id) + ",\"url\":\"" + std::string(url) +
           "\",\"settings\":0,\"state\":\"waiting\"" + std::string(more) + "}\n";
}

// Every member queue.json keeps of an item reads back as it was written: of a failed item all
// of them, of a waiting one none of its last report.
TEST(QueueFile, EveryKeptMemberReadsBack) {
    QueueItem failed;
    failed.id = 7;
    failed.url = "https://a/1";
    failed.settings = std::make_shared<const Settings>();
    failed.title = "名前\nwith a line feed";
    failed.file = "/v/名前.mp4";
    failed.state = ItemState::Failed;
    failed.report.error = "HTTP Error 404: Not Found";
    failed.report.outcome = caused_by({FailureCode::YtDlpUnavailable},
                                      {FailureCode::ChecksumMismatch, "https://h/a", "aa", "bb"});
    failed.report.format_unavailable = failed.report.no_audio = failed.report.without_ffmpeg = true;
    failed.report.list = {3, 20, 5, 1};
    QueueItem waiting = failed;
    waiting.id = 8;
    waiting.state = ItemState::Waiting;

    const auto read = parse_queue(serialize_queue({failed, waiting}));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    const QueueItem& back = (*read)[0];
    EXPECT_EQ(back.url, failed.url);
    EXPECT_EQ(back.state, ItemState::Failed);
    EXPECT_EQ(back.title, failed.title);
    EXPECT_EQ(back.file, failed.file);
    EXPECT_EQ(back.report.error, failed.report.error);
    EXPECT_EQ(back.report.outcome, failed.report.outcome);
    EXPECT_TRUE(back.report.format_unavailable);
    EXPECT_TRUE(back.report.no_audio);
    EXPECT_TRUE(back.report.without_ffmpeg);
    EXPECT_EQ(back.report.list, failed.report.list);
    const QueueItem& again = (*read)[1];
    EXPECT_EQ(again.state, ItemState::Waiting);
    EXPECT_EQ(again.title, failed.title);
    EXPECT_EQ(again.report.error, "");
    EXPECT_EQ(again.report.outcome, Failure{});
    EXPECT_FALSE(again.report.no_audio);
    EXPECT_EQ(again.report.list, ListProgress{});
}

// Each hostile file through load_queue: what loads, how many entries are left out, and whether
// the file is kept aside.
TEST(QueueFile, HostileFilesLoadWhatTheyCan) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> urls;  // of the items that load, in order
        std::size_t skipped;
        bool kept_aside;
    };
    const std::string deep = nested(70'000);
    std::vector<Case> cases;
    cases.push_back({"an earlier document with a settings entry nested 70,000 deep",
                     R"({"settings": [{"x": )" + deep + R"(}], "items": []})",
                     {},
                     1,
                     true});
    cases.push_back({"a journal line nested 70,000 deep among good ones",
                     kSettings + item_line(1) + "{\"item\":2,\"x\":" + deep + "}\n" +
                         item_line(3, "https://a/3"),
                     {"https://a/1", "https://a/3"},
                     1,
                     true});
    cases.push_back({"a malformed item among good ones",
                     kSettings + item_line(1) + "{\"item\":2,\"url\":5,\"settings\":0}\n" +
                         item_line(3, "https://a/3"),
                     {"https://a/1", "https://a/3"},
                     1,
                     true});
    cases.push_back({"an earlier document with a malformed item among good ones",
                     R"({"settings": [{}], "items": [{"url": "https://a/1", "settings": 0},
                         {"url": 5, "settings": 0}, {"url": "https://a/3", "settings": 0}]})",
                     {"https://a/1", "https://a/3"},
                     1,
                     true});
    cases.push_back({"an item of settings never defined, and a line that is not JSON",
                     kSettings + item_line(1) +
                         "{\"item\":2,\"url\":\"https://a/2\",\"settings\":7}\n" + "not json\n" +
                         item_line(3, "https://a/3"),
                     {"https://a/1", "https://a/3"},
                     2,
                     true});
    cases.push_back({"a last append cut short by a kill",
                     kSettings + item_line(1) + item_line(2, "https://a/2") + "{\"remove\":1",
                     {"https://a/1", "https://a/2"},
                     0,
                     false});
    cases.push_back({"changes replayed: a remove and a put over an item",
                     kSettings + item_line(1) + item_line(2, "https://a/2") + "{\"remove\":1}\n" +
                         item_line(2, "https://a/2b"),
                     {"https://a/2b"},
                     0,
                     false});
    cases.push_back({"a line that is not UTF-8",
                     kSettings + item_line(1) + "{\"item\":2,\"url\":\"\xff\"}\n",
                     {"https://a/1"},
                     1,
                     true});
    cases.push_back(
        {"over 32 MiB", kSettings + item_line(1, std::string(33 << 20, 'a')), {}, 0, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::write_file(dir / "queue.json", c.text);
        const LoadedQueue loaded = load_queue(dir / "queue.json");
        std::vector<std::string> urls;
        for (const QueueItem& item : loaded.items)
            urls.push_back(item.url);
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(loaded.skipped, c.skipped);
        EXPECT_EQ(loaded.bad_file.has_value(), c.kept_aside);
        if (c.kept_aside) {
            EXPECT_EQ(test::read_file(dir / "queue.json.bad"), c.text);
        }
    }
}

// Some entries left out: the others load, the log says how many and where the file is, and
// the next write is a fresh queue.json of what loaded.
TEST(QueueFile, MalformedEntryIsSkippedAndLogged) {
    test::TempDir dir;
    test::write_file(dir / "queue.json", kSettings + item_line(1) + "{\"item\":2,\"url\":5}\n" +
                                             item_line(3, "https://a/3"));
    AppServices services;
    services.tools.directory = dir.path();
    {
        App app(std::move(services));
        ASSERT_EQ(app.queue().size(), 2u);
        EXPECT_EQ(app.log(),
                  "1 entries of queue.json could not be read and were left out; the file "
                  "was kept as " +
                      (dir / "queue.json.bad").string() + ".");
        app.queue_store().wait();
        const auto kept = parse_queue(test::read_file(dir / "queue.json"));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size(), 2u);
    }
}

// Stored texts are capped, so that no reason, title or link makes the file unreadable; the log
// keeps them whole. A link longer than a command line takes is not kept at all.
TEST(QueueFile, StoredTextsAreCapped) {
    test::TempDir dir;
    const auto settings = std::make_shared<const Settings>();
    std::vector<QueueItem> items(3);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].id = i + 1;
        items[i].settings = settings;
        items[i].url = "https://a/" + std::to_string(i);
    }
    items[0].state = ItemState::Failed;
    items[0].report.error = "ERROR: " + std::string(40 << 20, 'x');  // one 40 MiB line
    items[0].title = std::string(1 << 20, 't') + "\n日本";
    items[1].url = std::string(kMaxStoredUrl + 1, 'u');
    items[2].state = ItemState::Cancelled;
    items[2].report.outcome.reason = std::string(10 << 20, '\x01');  // escaped six times its size
    ASSERT_TRUE(save_queue(items, dir / "queue.json"));
    EXPECT_LT(std::filesystem::file_size(dir / "queue.json"), 64u << 10);
    const LoadedQueue loaded = load_queue(dir / "queue.json");
    ASSERT_EQ(loaded.items.size(), 2u);
    EXPECT_EQ(loaded.skipped, 0u);
    EXPECT_TRUE(loaded.items[0].report.error.starts_with("ERROR: xxx"));
    EXPECT_LE(loaded.items[0].report.error.size(), kMaxStoredText);
    EXPECT_TRUE(loaded.items[0].report.error.ends_with("…"));
    EXPECT_LE(loaded.items[0].title.size(), kMaxStoredText);
    EXPECT_EQ(loaded.items[1].url, "https://a/2");
    EXPECT_LE(loaded.items[1].report.outcome.reason.size(), kMaxStoredText);
}

// The App as a queue runs through it: the test is every item's job, through the App's job
// starter.
struct StoreApp : testing::Test {
    test::TempDir dir;
    std::vector<JobEventSender> running;  // the jobs started, not yet finished

    App make_app() {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = [this](const JobOrder&,
                                    JobBody) -> std::expected<JobHandle, std::string> {
            auto [tx, rx] = make_channel<JobEvent>();
            running.push_back(std::move(tx));
            return JobHandle{JobKind::Download, std::move(rx), {}};
        };
        return App(std::move(services));
    }

    // Every job that runs ends, one frame at a time, until the queue is through; every third
    // fails, so that its row stays with a reason.
    void run_through(App& app) {
        std::size_t ended = 0;
        while (!running.empty()) {
            std::vector<JobEventSender> now = std::move(running);
            running.clear();
            for (JobEventSender& job : now) {
                if (++ended % 3 == 0) {
                    job.send({JobEvent::Failure{"HTTP Error 404: Not Found"}});
                    job.send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
                } else {
                    job.send({JobEvent::Finished{}});
                }
            }
            app.drain_job_events();
        }
    }
};

// Running through a queue writes bytes in proportion to its items, not to their square: under
// ten times the file that holds them all waiting, and four times the items write about four
// times the bytes.
TEST_F(StoreApp, RunningThroughAQueueWritesInProportion) {
    std::vector<double> per_item;
    for (const std::size_t count : {1'000u, 4'000u}) {
        std::filesystem::remove(dir / "queue.json");
        App app = make_app();
        app.edit_settings().downloads_at_once = 2;
        app.edit_settings().url = links(count);
        app.queue_links();
        app.queue_store().wait();
        const std::uint64_t waiting_file = std::filesystem::file_size(dir / "queue.json");
        EXPECT_EQ(app.queue_store().writes().writes, 1u) << "the paste is one write";
        run_through(app);
        app.queue_store().wait();
        const QueueWrites writes = app.queue_store().writes();
        EXPECT_LT(writes.bytes, 10 * waiting_file) << count;
        per_item.push_back(static_cast<double>(writes.bytes) / static_cast<double>(count));
        // What is on disk is the queue: the failed third, each with its reason.
        const auto kept = parse_queue(test::read_file(dir / "queue.json"));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size(), count / 3);
        EXPECT_EQ(app.unfinished_count(), 0u);
        for (const QueueItem& item : *kept)
            EXPECT_EQ(
                item_status(item, Language::English),
                "Download failed: The page or file was not found (HTTP 404). Check the link.");
    }
    EXPECT_LT(per_item[1], 1.5 * per_item[0]);
}

// Whatever the moment a kill comes, the file on disk reads back as the queue was at the last
// write: replayed after each frame of a run, it holds exactly the unfinished items.
TEST_F(StoreApp, TheFileFollowsTheQueueAfterEveryFrame) {
    App app = make_app();
    app.edit_settings().downloads_at_once = 3;
    app.edit_settings().url = links(600);
    app.queue_links();
    std::size_t frames = 0;
    while (!running.empty()) {
        std::vector<JobEventSender> now = std::move(running);
        running.clear();
        for (std::size_t i = 0; i < now.size(); ++i) {
            if ((frames + i) % 4 == 0)
                now[i].send({JobEvent::Finished{std::unexpected(Cancelled{})}});
            else
                now[i].send({JobEvent::Finished{}});
        }
        app.drain_job_events();
        if (++frames % 7 == 0) app.remove_item(app.queue().back().id);
        if (frames % 11 == 0) app.retry_item(app.queue().front().id);
        app.queue_store().wait();
        const auto kept = parse_queue(test::read_file(dir / "queue.json"));
        ASSERT_TRUE(kept) << frames;
        std::vector<std::string> expected, found;
        for (const QueueItem& item : app.queue())
            if (!item.finished()) expected.push_back(item.url);
        for (const QueueItem& item : *kept)
            found.push_back(item.url);
        ASSERT_EQ(found, expected) << "after frame " << frames;
    }
    EXPECT_GT(app.queue_store().writes().fresh, 1u) << "the journal was written afresh meanwhile";
}

// Cancel all with thousands waiting is one write of queue.json, and the file then holds them
// all as cancelled.
TEST_F(StoreApp, CancelAllWritesOnce) {
    App app = make_app();
    app.edit_settings().downloads_at_once = 2;
    app.edit_settings().url = links(5'000);
    app.queue_links();
    app.queue_store().wait();
    const std::uint64_t before = app.queue_store().writes().writes;
    app.cancel_all();
    app.queue_store().wait();
    EXPECT_EQ(app.queue_store().writes().writes, before + 1);
    const auto kept = parse_queue(test::read_file(dir / "queue.json"));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 5'000u);
    EXPECT_EQ(std::ranges::count(*kept, ItemState::Cancelled, &QueueItem::state), 4'998);
    EXPECT_EQ(std::ranges::count(*kept, ItemState::Waiting, &QueueItem::state), 2)
        << "the two running are stopped; they end as their jobs end";
}

// A start writes queue.json afresh only when it holds something: items come back under the
// ids they have now; an empty file, or none, is left as it is.
TEST_F(StoreApp, AStartWritesOnlyWhatItLoaded) {
    test::write_file(dir / "queue.json", "");
    {
        App app = make_app();
        app.queue_store().wait();
        EXPECT_EQ(app.queue_store().writes().writes, 0u);
        app.edit_settings().url = "https://a/1 https://a/2";
        app.queue_links();
        app.queue_store().wait();
        EXPECT_EQ(app.queue_store().writes().fresh, 0u) << "appended to the empty file";
    }
    App again = make_app();
    again.queue_store().wait();
    EXPECT_EQ(again.queue().size(), 2u);
    EXPECT_EQ(again.queue_store().writes().fresh, 1u);
    const auto kept = parse_queue(test::read_file(dir / "queue.json"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 2u);
    std::filesystem::remove(dir / "queue.json");
    App none = make_app();
    none.queue_store().wait();
    EXPECT_EQ(none.queue_store().writes().writes, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "queue.json"));
}

// A file made afresh never passes what its reader takes: items that would are left out.
TEST(QueueFile, NeverWrittenLongerThanItsReaderTakes) {
    test::TempDir dir;
    QueueStore store(dir / "queue.json");
    std::vector<QueueItem> items(3);
    for (std::size_t i = 0; i < items.size(); ++i) {
        Settings settings;  // a folder of 12 MiB: two items' settings fit, three do not
        settings.output_directory = std::string(12 << 20, static_cast<char>('a' + i));
        items[i].id = i + 1;
        items[i].settings = std::make_shared<const Settings>(std::move(settings));
        items[i].url = "https://a/" + std::to_string(i);
        store.update(items[i]);
    }
    store.commit(items);
    store.wait();
    EXPECT_LE(std::filesystem::file_size(dir / "queue.json"), kMaxQueueFileSize);
    EXPECT_EQ(store.left_out(), 1u);
    const LoadedQueue loaded = load_queue(dir / "queue.json");
    ASSERT_EQ(loaded.items.size(), 2u);
    EXPECT_EQ(loaded.items[1].url, "https://a/1");
    EXPECT_EQ(loaded.skipped, 0u);
}

}  // namespace
}  // namespace korvane

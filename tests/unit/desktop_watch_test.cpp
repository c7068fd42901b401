// What the desktop hears of the queue (a notice when it ends unseen, the computer kept awake
// while items run) and the links taken from the clipboard, with the clipboard a test's text.
#include "app/desktop_watch.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "settings/config.h"
#include "support/fake_jobs.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

QueueItem item(ItemId id, ItemState state, std::string title = {}) {
    QueueItem made;
    made.id = id;
    made.state = state;
    made.title = std::move(title);
    made.url = "https://example.invalid/" + std::to_string(id);
    return made;
}

// The queue ends while the window is behind others: one notice with the count of each outcome.
// Items that ended before the stretch began are not counted; in front, nothing is said.
TEST(QueueWatch, TellsTheEndOfTheQueueOnceWhenUnseen) {
    QueueWatch watch;
    std::vector<QueueItem> queue{item(1, ItemState::Done), item(2, ItemState::Running),
                                 item(3, ItemState::Running), item(4, ItemState::Waiting)};
    EXPECT_EQ(watch_queue(watch, queue, false, Language::English), std::nullopt);
    EXPECT_TRUE(queue_keeps_awake(queue));
    queue[1].state = ItemState::Done;
    queue[2].state = ItemState::AlreadyThere;
    queue[3].state = ItemState::Running;
    EXPECT_EQ(watch_queue(watch, queue, false, Language::English), std::nullopt);
    queue[3].state = ItemState::Done;
    EXPECT_FALSE(queue_keeps_awake(queue));
    EXPECT_EQ(watch_queue(watch, queue, false, Language::English),
              (DesktopNotice{"korvane", "Downloads finished: 3 done."}));
    EXPECT_EQ(watch_queue(watch, queue, false, Language::English), std::nullopt);

    // The next stretch, ending in front of the user: nothing.
    queue.push_back(item(5, ItemState::Running));
    EXPECT_EQ(watch_queue(watch, queue, true, Language::English), std::nullopt);
    queue[4].state = ItemState::Done;
    EXPECT_EQ(watch_queue(watch, queue, true, Language::English), std::nullopt);
}

// A failure while others run is told at once, once until the window has been in front again;
// the end then counts it, in the language of the moment.
TEST(QueueWatch, TellsAFailureOnceAndCountsItAtTheEnd) {
    QueueWatch watch;
    std::vector<QueueItem> queue{item(1, ItemState::Running, "First clip"),
                                 item(2, ItemState::Running), item(3, ItemState::Running)};
    watch_queue(watch, queue, false, Language::English);
    queue[0].state = ItemState::Failed;
    EXPECT_EQ(watch_queue(watch, queue, false, Language::English),
              (DesktopNotice{"korvane", "A download failed: First clip"}));
    queue[1].state = ItemState::Failed;
    EXPECT_EQ(watch_queue(watch, queue, false, Language::English), std::nullopt);
    queue[2].state = ItemState::Cancelled;  // neither done nor failed
    EXPECT_EQ(watch_queue(watch, queue, false, Language::Japanese),
              (DesktopNotice{"korvane", "ダウンロードが終わりました: 0 件完了、2 件失敗。"}));
    // Only cancelled: nothing to tell.
    queue.push_back(item(4, ItemState::Running));
    watch_queue(watch, queue, false, Language::English);
    queue[3].state = ItemState::Cancelled;
    EXPECT_EQ(watch_queue(watch, queue, false, Language::English), std::nullopt);
}

// Only a text that is one web link, new since the last look, and not the link taken last; what
// the clipboard held when the watch began is left alone.
TEST(ClipboardWatch, TakesNewLinksOnly) {
    ClipboardWatch watch;
    struct Step {
        std::optional<std::string> clipboard;
        std::optional<std::string> taken;
    };
    const Step steps[] = {
        {"https://before.example/v", std::nullopt},  // there before the first look
        {"https://before.example/v", std::nullopt},
        {"  https://a.example/v?x=1\n", "https://a.example/v?x=1"},
        {"https://a.example/v?x=1", std::nullopt},  // the same link, only without blanks
        {"some words", std::nullopt},
        {"https://a.example/v?x=1", std::nullopt},  // the same link twice in a row
        {"\"https://b.example/v\"", "https://b.example/v"},
        {"https://c.example/one https://c.example/two", std::nullopt},
        {"ftp://c.example/file", std::nullopt},
        {"https://c.example/line\nfeed", std::nullopt},
        {std::nullopt, std::nullopt},  // no text at all
        {"https://a.example/v?x=1", "https://a.example/v?x=1"},
        {"HTTP://D.EXAMPLE/V", "HTTP://D.EXAMPLE/V"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(take_clipboard_link(watch, step.clipboard), step.taken)
            << step.clipboard.value_or("(none)");
}

struct ClipboardLinks : testing::Test {
    test::TempDir dir;
    test::FakeJobs jobs;
    App make_app() {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        App app(std::move(services));
        app.edit_settings().output_directory = (dir / "out").string();
        return app;
    }
};

// A link taken goes into the URL field in place of what it held; with "and download it at
// once" it is queued too.
TEST_F(ClipboardLinks, GoIntoTheFieldAndTheQueueAsSet) {
    App app = make_app();
    app.edit_settings().url = "typed";
    use_clipboard_link(app, "https://a.example/v");
    EXPECT_EQ(app.settings().url, "https://a.example/v");
    EXPECT_TRUE(app.queue().empty());

    app.edit_settings().desktop.clipboard_download = true;
    use_clipboard_link(app, "https://b.example/v");
    ASSERT_EQ(app.queue().size(), 1u);
    EXPECT_EQ(app.queue()[0].url, "https://b.example/v");
    app.queue_store().wait();
}

// The desktop options are kept in config.json only where they differ from their defaults, and
// read back; a value of another kind rejects the file as every setting does.
TEST(DesktopOptions, AreKeptInTheConfigFile) {
    AppConfig config;
    EXPECT_EQ(serialize_config(config).find("clipboard"), std::string::npos);
    config.desktop.clipboard_links = true;
    config.desktop.keep_awake = false;
    config.options.skip_recorded = true;
    const std::string text = serialize_config(config);
    EXPECT_NE(text.find("\"clipboard_links\": true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"keep_awake\": false"), std::string::npos) << text;
    EXPECT_NE(text.find("\"skip_recorded\": true"), std::string::npos) << text;
    EXPECT_EQ(text.find("notify_when_done"), std::string::npos) << text;
    EXPECT_EQ(parse_config(text), config);
    EXPECT_EQ(parse_config(R"({"keep_awake": "yes"})"), std::nullopt);
    const auto defaults = parse_config("{}");
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->desktop.clipboard_links);
    EXPECT_FALSE(defaults->desktop.clipboard_download);
    EXPECT_TRUE(defaults->desktop.notify_when_done);
    EXPECT_TRUE(defaults->desktop.keep_awake);
}

}  // namespace
}  // namespace korvane

// The history: add, search, remove, the bound, Download again through the App; history.json
// through the real load and the store, hostile files among them, writes counted.
#include "app/history.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/history_store.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// Makes a new object at each call: two calls with the same folder give equal settings behind
// different pointers, which the write test below uses.
std::shared_ptr<const Settings> settings_in(std::string folder) {
    Settings settings;
    settings.output_directory = std::move(folder);
    settings.video_format = "mkv";
    return std::make_shared<const Settings>(std::move(settings));
}

// The file name is built from the stored title, since the parameter has been moved from by then:
// "Dogs" gives /v/Dogs.mkv. The default settings are made anew for each call. The time is fixed,
// so entries differ only by what a test passes in.
HistoryEntry entry(std::string url, std::string title = {},
                   std::shared_ptr<const Settings> settings = settings_in("/v")) {
    HistoryEntry e;
    e.url = std::move(url);
    e.title = std::move(title);
    e.file = "/v/" + e.title + ".mkv";
    e.size = 1234;
    e.when = 1'800'000'000;
    e.settings = std::move(settings);
    return e;
}

// Keeps the history's own order, oldest first, while a search lists the newest first.
std::vector<std::string> urls(const History& history) {
    std::vector<std::string> found;
    for (const HistoryEntry& e : history.entries())
        found.push_back(e.url);
    return found;
}

TEST(History, AddSearchRemoveAndTheBound) {
    History history;
    const HistoryId first = history.add(entry("https://a.example/watch?v=1", "Cats at Play")).id;
    history.add(entry("https://b.example/CLIP-2", "Dogs"));
    history.add(entry("https://c.example/3", ""));
    EXPECT_EQ(urls(history),
              (std::vector<std::string>{"https://a.example/watch?v=1", "https://b.example/CLIP-2",
                                        "https://c.example/3"}));
    // Title or link, ASCII letters in either case.
    const struct {
        std::string_view needle;
        std::vector<std::string_view> found;  // newest first
    } cases[] = {
        {"", {"https://c.example/3", "https://b.example/CLIP-2", "https://a.example/watch?v=1"}},
        {"cats", {"https://a.example/watch?v=1"}},
        {"clip-2", {"https://b.example/CLIP-2"}},
        {"EXAMPLE/3", {"https://c.example/3"}},
        {"horses", {}},
    };
    // The limit of 100 is above the three entries, so a single step must finish the search and
    // return true.
    for (const auto& c : cases) {
        HistorySearch search;
        EXPECT_TRUE(search.step(history, c.needle, 100));
        std::vector<std::string_view> found;
        for (const HistoryId id : search.found)
            found.push_back(history.find(id)->url);
        EXPECT_EQ(found, c.found) << c.needle;
    }

    EXPECT_TRUE(history.remove(first));
    EXPECT_FALSE(history.remove(first));
    EXPECT_EQ(history.find(first), nullptr);
    EXPECT_EQ(history.size(), 2u);

    // The newest kMaxHistoryEntries stay; the oldest go, their ids told.
    std::vector<HistoryId> dropped;
    // Two entries are left from above, so adding the full bound goes over it by two: those two are
    // dropped and the first link added here becomes the oldest.
    for (std::size_t i = 0; i < kMaxHistoryEntries; ++i)
        history.add(entry("https://n.example/" + std::to_string(i)), &dropped);
    EXPECT_EQ(history.size(), kMaxHistoryEntries);
    EXPECT_EQ(dropped.size(), 2u);
    EXPECT_EQ(history.entries().front().url, "https://n.example/0");
    EXPECT_EQ(history.entries().back().url,
              "https://n.example/" + std::to_string(kMaxHistoryEntries - 1));
    history.clear();
    EXPECT_EQ(history.size(), 0u);
}

// A search in steps finds what one whole search finds, and starts again when the history or
// the needle changes under it.
TEST(History, ASearchInStepsFindsWhatAWholeOneFinds) {
    History history;
    // Every seventh entry from 0 to 9996 is a hit, which makes 1428 + 1 = 1429. The counts below
    // need all 10,000 entries to fit within the history's bound.
    for (int i = 0; i < 10'000; ++i)
        history.add(entry("https://x.example/" + std::to_string(i), i % 7 == 0 ? "Seven" : "no"));
    HistorySearch whole;
    ASSERT_TRUE(whole.step(history, "seven", kMaxHistoryEntries));
    HistorySearch steps;
    int frames = 1;
    // The call that returns true does not run the body, so the count starts at 1. Ten steps of 999
    // cover 9,990 entries and the eleventh the last ten.
    while (!steps.step(history, "seven", 999))
        ++frames;
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(steps.found, whole.found);
    EXPECT_EQ(steps.found.size(), 1429u);

    // Takes away the newest hit, so the finished search no longer counts as done and the steps
    // that follow must arrive at 1428, with no stale id kept.
    history.remove(steps.found.front());
    EXPECT_FALSE(steps.done(history));
    while (!steps.step(history, "seven", 999)) {
    }
    EXPECT_EQ(steps.found.size(), 1428u);
    // A new needle starts the search again; 20,000 is more than the entries left, so one step is
    // enough, and the empty needle matches them all.
    EXPECT_TRUE(steps.step(history, "", 20'000));
    EXPECT_EQ(steps.found.size(), history.size());
}

// One record is one line of JSON. The index is what an entry's "settings" number refers to, so
// this record has to come before the entries that use it.
std::string settings_record(int index = 0) {
    return "{\"settings\":" + std::to_string(index) +
           R"(,"values":{"output_directory":"/v","video_format":"mp4"}})"
           "\n";
}
// The extra text goes in just before the closing brace and so must begin with a comma: ,"size":-4
// gives an entry ending in "when":5,"size":-4}. The settings index is fixed at 0.
std::string entry_record(int id, std::string_view url = "https://a/1", std::string_view more = "") {
    return "{\"entry\":" + std::to_string(id) + ",\"url\":\"" + std::string(url) +
           "\",\"settings\":0,\"when\":5" + std::string(more) + "}\n";
}

// Each hostile history.json through load_history: what loads and how many entries were left
// out, nothing recursing deeper than the bound and nothing read past the file's bound.
TEST(HistoryFile, HostileFilesLoadWhatTheyCan) {
    const std::string huge_title(std::size_t{8} << 20, 'x');
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> urls;
        // Counts the lines that were refused. A last line cut off before its line feed is not one
        // of them, as an append stopped halfway is expected; nor are entries taken out by a remove
        // or clear record.
        std::size_t skipped;
        // True only for the file over the size bound, from which nothing is loaded, not even the
        // good entry at its start.
        bool set_aside = false;
    } cases[] = {
        {"empty", "", {}, 0},
        {"good",
         settings_record() + entry_record(1) + entry_record(2, "https://a/2"),
         {"https://a/1", "https://a/2"},
         0},
        {"a bad entry among good ones",
         settings_record() + entry_record(1) + "{\"entry\":2,\"url\":7,\"settings\":0}\n" +
             entry_record(3, "https://a/3"),
         {"https://a/1", "https://a/3"},
         1},
        {"deep nesting in an entry",
         settings_record() +
             entry_record(1, "https://a/1",
                          ",\"x\":" + std::string(100'000, '[') + std::string(100'000, ']')) +
             entry_record(2, "https://a/2"),
         {"https://a/2"},
         1},
        {"deep nesting alone", std::string(1'000'000, '[') + "\n", {}, 1},
        {"a huge entry is read whole",
         settings_record() + entry_record(1, "https://a/1", ",\"title\":\"" + huge_title + "\""),
         {"https://a/1"},
         0},
        {"an unknown settings index",
         settings_record() + "{\"entry\":1,\"url\":\"https://a/1\",\"settings\":9}\n",
         {},
         1},
        {"not UTF-8",
         settings_record() + "{\"entry\":1,\"url\":\"\xff\"}\n" + entry_record(2),
         {"https://a/1"},
         1},
        {"removed and cleared",
         settings_record() + entry_record(1) + entry_record(2, "https://a/2") +
             "{\"remove\":1}\n{\"clear\":true}\n" + entry_record(3, "https://a/3"),
         {"https://a/3"},
         0},
        {"a last append cut short by a kill",
         settings_record() + entry_record(1) + "{\"entry\":2,\"url\":\"https://a",
         {"https://a/1"},
         0},
        {"a negative size",
         settings_record() + entry_record(1, "https://a/1", ",\"size\":-4"),
         {},
         1},
        {"longer than the reader takes",
         settings_record() + entry_record(1) +
             std::string(static_cast<std::size_t>(kMaxHistoryFileSize), ' '),
         {},
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a history.json.bad from one cannot be taken for the
        // result of another.
        test::TempDir dir;
        const auto file = dir.path() / "history.json";
        test::write_file(file, c.text);
        const LoadedHistory loaded = load_history(file);
        EXPECT_EQ(urls(loaded.history), c.urls);
        EXPECT_EQ(loaded.skipped, c.skipped);
        EXPECT_EQ(loaded.bad_file.has_value(), c.set_aside);
        // whole, the .bad file and the message must agree: a skipped line makes the history not
        // whole and gives a message, but the file itself stays where it is.
        EXPECT_EQ(loaded.whole, c.skipped == 0 && !c.set_aside);
        EXPECT_EQ(std::filesystem::exists(dir.path() / "history.json.bad"), c.set_aside);
        EXPECT_EQ(rejected_history_text(Language::English, loaded).empty(),
                  c.skipped == 0 && !c.set_aside);
    }
}

// What the store writes reads back as the history was, entry for entry, settings included;
// each change appends about its own record, and the file is written afresh only when the
// journal has outgrown what it holds.
TEST(HistoryFile, WritesInProportionAndReadsBack) {
    test::TempDir dir;
    const auto file = dir.path() / "history.json";
    KeptHistory kept;
    ASSERT_EQ(kept.open(file, Language::English), "");
    History& history = kept.history;
    // Odd entries share this one object, while each even one brings a new object with equal
    // values, so both ways of holding settings are written and read back.
    auto other = settings_in("/elsewhere");
    std::vector<std::uint64_t> appended;
    for (int i = 0; i < 2'000; ++i) {
        std::vector<HistoryId> dropped;
        kept.store.added(
            history.add(entry("https://e.example/" + std::to_string(i),
                              "line\nfeed " + std::to_string(i), i % 2 ? other : settings_in("/v")),
                        &dropped));
        // Read before the commit and again after the wait, because the writer counts on its own
        // thread; without the wait a record could be counted for a later entry.
        const std::uint64_t before = kept.store.writes().bytes;
        ASSERT_EQ(kept.commit(), "");
        kept.store.wait();
        appended.push_back(kept.store.writes().bytes - before);
    }
    // Removes every third of the original entries. Each removal moves the later ones down by one,
    // so after k removals original 3k stands at index 2k: with 0 gone, index 2 is entry 3. That
    // takes out 667 and leaves 1,333. No commit follows, yet the read back below expects the
    // removals in the file.
    for (int i = 0; i < 2'000; i += 3)
        kept.remove(history.entries()[static_cast<std::size_t>(i) / 3 * 2].id);
    kept.store.wait();
    const JournalWrites writes = kept.store.writes();
    const auto size = std::filesystem::file_size(file);
    // Writing the whole file at each of the 2,000 additions would come to about two million
    // records, far beyond this limit.
    EXPECT_LT(writes.bytes, 4 * size) << "in proportion";
    EXPECT_LE(writes.fresh, 4u);
    // Sorted to take the median, so the few commits that wrote the file afresh do not decide the
    // result.
    std::sort(appended.begin(), appended.end());
    EXPECT_LT(appended[appended.size() / 2], 1'500u) << "a record, not the file";

    const LoadedHistory loaded = load_history(file);
    EXPECT_TRUE(loaded.whole);
    ASSERT_EQ(loaded.history.size(), history.size());
    for (std::size_t i = 0; i < history.size(); ++i)
        ASSERT_EQ(loaded.history.entries()[i], history.entries()[i]) << i;

    // A later run appends to what it loaded, settings it reuses written again first.
    KeptHistory later;
    ASSERT_EQ(later.open(file, Language::English), "");
    const std::uint64_t old_size = std::filesystem::file_size(file);
    // A copy that keeps the loaded settings object, so the added entry refers to settings this run
    // has read but not yet written.
    HistoryEntry again = later.history.entries().front();
    later.store.added(later.history.add(again));
    later.commit();
    later.store.wait();
    EXPECT_EQ(later.store.writes().fresh, 0u);
    EXPECT_LT(std::filesystem::file_size(file) - old_size, 2'000u);
    const LoadedHistory third = load_history(file);
    ASSERT_EQ(third.history.size(), later.history.size());
    // Compares the values behind the pointers, as each load makes its own settings objects.
    EXPECT_EQ(*third.history.entries().back().settings, *again.settings);

    // Changes enough for fresh files, loaded entries and new ones among them: each file reads
    // back as the history is, and appends after it too.
    const auto expect_file_is_history = [&](const History& h) {
        // Waits first, or the file could be read while the writer is still behind. A failed ASSERT
        // in here leaves only the lambda, and the test goes on after the call.
        later.store.wait();
        const LoadedHistory read = load_history(file);
        ASSERT_TRUE(read.whole);
        ASSERT_EQ(read.history.size(), h.size());
        for (std::size_t i = 0; i < h.size(); ++i)
            ASSERT_EQ(read.history.entries()[i], h.entries()[i]) << i;
    };
    // Each round adds one entry and removes the oldest, so the history stays at 1,334 entries
    // while the journal grows by records that no longer count. After 1,500 rounds all the loaded
    // entries have been replaced.
    for (int i = 0; i < 1'500; ++i) {
        HistoryEntry copy = later.history.entries()[static_cast<std::size_t>(i) % 50];
        later.store.added(later.history.add(std::move(copy)));
        later.remove(later.history.entries().front().id);
    }
    later.store.wait();  // the writer counts what it has written, on its own thread
    EXPECT_GT(later.store.writes().fresh, 0u);
    expect_file_is_history(later.history);
    // Settings the file has not held before, so their record must be appended ahead of the entry
    // that refers to them.
    later.store.added(later.history.add(entry("https://new.example/1", "n", settings_in("/n"))));
    later.commit();
    expect_file_is_history(later.history);

    later.clear();
    later.store.wait();
    // Clearing leaves an empty file rather than one ending in a clear record, though the loader
    // takes both.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(load_history(file).history.size(), 0u);
}

// At the bound, links as long as are kept: the file stays within what its reader takes, the
// newest entries in it.
TEST(HistoryFile, NeverWrittenLongerThanItsReaderTakes) {
    test::TempDir dir;
    const auto file = dir.path() / "history.json";
    KeptHistory kept;
    kept.open(file, Language::English);
    // The part before the u's is 18 characters, so this is 22 short of the longest link kept,
    // which leaves room for the index added to each.
    const std::string long_link = "https://l.example/" + std::string(kMaxStoredUrl - 40, 'u');
    const auto settings = settings_in("/v");
    // The quotient is how many links of full length would fill the file by themselves; the 200
    // more take the history past what the file may hold.
    const std::size_t count = kMaxHistoryFileSize / kMaxStoredUrl + 200;
    for (std::size_t i = 0; i < count; ++i) {
        kept.store.added(kept.history.add(entry(long_link + std::to_string(i), "t", settings)));
        // Commits at the middle and at the last entry but one, so the commit after the loop has a
        // single new entry to place when the file has no room for all.
        if (i == count / 2 || i + 2 == count) kept.commit();  // appends, then past the bound
    }
    kept.commit();
    kept.store.wait();
    EXPECT_LE(std::filesystem::file_size(file), kMaxHistoryFileSize);
    // The history in memory still has the entries that did not fit; the store counts those it kept
    // out of the file.
    EXPECT_GT(kept.store.left_out(), 0u);
    const LoadedHistory loaded = load_history(file);
    ASSERT_FALSE(loaded.bad_file);
    ASSERT_GT(loaded.history.size(), 0u);
    EXPECT_EQ(loaded.history.entries().back().url, long_link + std::to_string(count - 1));
}

// The App as a queue runs: each item that lands is in the history, and Download again queues
// its link with the settings it was made with, not those of now.
TEST(HistoryApp, FinishedItemsAreKeptAndDownloadAgainUsesTheirSettings) {
    test::TempDir dir;
    // The sending ends of the jobs the App has started. The test plays the jobs by sending their
    // results itself.
    std::vector<JobEventSender> running;
    AppServices services;
    services.tools.directory = dir.path();
    // Runs no job body: it keeps the sender, hands the App the receiver and reports the start as a
    // success.
    services.start_job = [&running](const JobOrder& order,
                                    JobBody) -> std::expected<JobHandle, std::string> {
        auto [tx, rx] = make_channel<JobEvent>();
        running.push_back(std::move(tx));
        return JobHandle{order.kind, std::move(rx), {}};
    };
    {
        App app(services);
        app.edit_settings().output_directory = (dir.path() / "out").string();
        app.edit_settings().video_format = "webm";
        app.edit_settings().url = "https://v.example/1\nhttps://v.example/2\nhttps://v.example/3";
        app.queue_links();
        while (!running.empty()) {
            // Taken out of the shared list first, because draining the events can start further
            // jobs, whose senders go into running for the next round.
            std::vector<JobEventSender> now = std::move(running);
            running.clear();
            // The second job of a round fails. If the first round holds two or three of the three
            // links, exactly one fails in all and two entries are kept.
            for (std::size_t i = 0; i < now.size(); ++i)
                now[i].send({JobEvent::Finished{
                    i == 1 ? Cancellable<>{std::unexpected(std::string("exit code 1"))}
                           : Cancellable<>{}}});
            app.drain_job_events();
        }
        ASSERT_GE(app.history().history.size(), 1u);
    }  // the App's end writes history.json
    App app(services);
    const auto& entries = app.history().history.entries();
    ASSERT_EQ(entries.size(), 2u) << "the failed one is not kept";
    EXPECT_EQ(entries.back().settings->video_format, "webm");
    // Now differs from the webm the entries were made with, so the queued item shows which
    // settings were used.
    app.edit_settings().video_format = "mp4";
    const std::size_t before = app.queue().size();
    app.download_again(entries.back().id);
    ASSERT_EQ(app.queue().size(), before + 1);
    EXPECT_EQ(app.queue().back().url, entries.back().url);
    EXPECT_EQ(app.queue().back().settings->video_format, "webm");
    EXPECT_EQ(app.queue().back().state, ItemState::Running);

    // The job queued again has sent no result, so the history still holds just the two loaded
    // entries and one is left after this.
    app.remove_from_history(entries.front().id);
    EXPECT_EQ(app.history().history.size(), 1u);
    app.clear_history();
    EXPECT_EQ(app.history().history.size(), 0u);
}

}  // namespace
}  // namespace korvane

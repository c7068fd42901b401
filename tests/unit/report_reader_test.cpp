// yt-dlp's reports through korvane's templates, and the reader that acts on them alone: a line
// a page's text could make is only logged.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "support/temp_dir.h"
#include "support/yt_dlp_reports.h"
#include "yt_dlp/output_reader.h"
#include "yt_dlp/report_lines.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::kMark;
using test::report;
using TimePoint = std::chrono::steady_clock::time_point;

TEST(ReportLines, MarksAreFreshAndLong) {
    const auto a = make_run_mark();
    const auto b = make_run_mark();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
    // The templates start with the mark, and every field goes through JSON.
    for (const std::string& t : {download_report_template(*a), postprocess_report_template(*a)}) {
        EXPECT_TRUE(t.starts_with(*a + " ")) << t;
        EXPECT_EQ(t.find(")s"), std::string::npos) << t;
    }
}

// Which lines are this run's reports, and what they say.
TEST(ReportLines, OnlyWholeLinesWithThisRunsMarkCount) {
    const std::string mark(kMark);
    const std::string body = R"({"status":"downloading","file":"a.mp4","percent":" 37.2%"})";
    const std::pair<std::string, bool> cases[] = {
        {mark + " download " + body, true},
        {std::string(32, 'f') + " download " + body, false},  // another run's mark
        {"x" + mark + " download " + body, false},            // not at the start
        {mark + "download " + body, false},
        {mark + " download " + body.substr(0, 20), false},  // cut short
        {mark + " unknown " + body, false},
        {mark + " download [1,2]", false},
        {mark + " download", false},
        {mark, false},
        {"", false},
    };
    for (const auto& [line, is_report] : cases)
        EXPECT_EQ(parse_report_line(line, kMark).has_value(), is_report) << line;
    EXPECT_FALSE(parse_report_line(mark + " download " + body, ""));
}

TEST(ReportLines, FieldsAsEitherYtDlpWritesThem) {
    const std::string mark(kMark);
    // Debian's yt-dlp writes a missing value as "NA", later releases as a bare NA.
    for (const char* missing : {"\"NA\"", "NA"}) {
        const std::string line = mark + " download {\"status\":\"downloading\",\"downloaded\":" +
                                 "1024,\"total\":" + missing + ",\"estimate\":2048.5," +
                                 "\"percent\":\"  3.1%\",\"speed\":\" Unknown B/s\"," +
                                 "\"file\":\"Evil\\n[download] Destination\\uff1a x.mp4\"," +
                                 "\"title\":\"Evil\\n\\ud800\",\"item\":" + missing +
                                 ",\"first\":\"v\",\"second\":\"a\",\"format\":\"v\"}";
        const auto report = parse_report_line(line, kMark);
        ASSERT_TRUE(report) << line;
        const auto& step = std::get<DownloadStep>(*report);
        EXPECT_EQ(step.status, "downloading");
        EXPECT_EQ(step.downloaded, 1024.0);
        EXPECT_EQ(step.total, 2048.5) << "the estimate stands in for a missing size";
        EXPECT_FLOAT_EQ(*step.percent, 3.1f);
        EXPECT_EQ(step.file, "Evil\n[download] Destination\uff1a x.mp4");
        EXPECT_EQ(step.title, "Evil\n\ufffd") << "a lone surrogate cannot silence the report";
        EXPECT_FALSE(step.place);
        EXPECT_TRUE(step.split);
        EXPECT_TRUE(step.first_of_split);
    }
    const auto processed = parse_report_line(
        mark + R"( postprocess {"processor":"MoveFiles","status":"started","file":"a.mkv",)" +
            R"("title":"T","item":3,"count":20,"list":"PL1"})",
        kMark);
    ASSERT_TRUE(processed);
    const auto& step = std::get<PostprocessStep>(*processed);
    EXPECT_EQ(step.processor, "MoveFiles");
    EXPECT_EQ(step.file, "a.mkv");
    EXPECT_EQ(step.place, (ListPlace{3, 20, "PL1"}));
    const auto name = parse_report_line(mark + " filename \"a b.mp4\"", kMark);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::get<FilenameAnswer>(*name).file, "a b.mp4");
}

// A clock the test moves by hand.
struct FakeClock {
    TimePoint now{};
    MonotonicClock function() {
        return [this] { return now; };
    }
};

// What the reader makes of lines, in a form a test can compare; logs only when asked.
struct Reader {
    test::TempDir dir;
    Sender<JobEvent> tx;
    Receiver<JobEvent> rx;
    FakeClock clock;
    OutputReaderState state;

    Reader() : Reader(make_channel<JobEvent>()) {}
    explicit Reader(std::pair<Sender<JobEvent>, Receiver<JobEvent>> channel)
        : tx(std::move(channel.first)),
          rx(std::move(channel.second)),
          state(make_output_reader_state(tx, std::string(kMark), dir.path(), clock.function())) {
        state.container = "webm";
        state.there_before.emplace();  // an empty folder
    }
    explicit Reader(std::string container) : Reader() { state.container = std::move(container); }

    void out(const std::string& line) {
        clock.now += 1s;
        handle_output_line(line, OutputStream::Stdout, state);
    }
    void err(const std::string& line) {
        clock.now += 1s;
        handle_output_line(line, OutputStream::Stderr, state);
    }

    std::vector<std::string> events(bool with_logs = false) {
        std::vector<std::string> seen;
        while (auto event = rx.try_recv())
            std::visit([&](const auto& e) { describe(e, with_logs, seen); }, event->kind);
        return seen;
    }

    template <typename E>
    static void describe(const E& e, bool with_logs, std::vector<std::string>& out) {
        if constexpr (std::is_same_v<E, JobEvent::Log>) {
            if (with_logs || e.kind != LineKind::Plain)
                out.push_back(std::string(e.kind == LineKind::Error     ? "error line: "
                                          : e.kind == LineKind::Warning ? "warning line: "
                                                                        : "log: ") +
                              e.text);
        } else if constexpr (std::is_same_v<E, JobEvent::Progress>) {
            out.push_back("progress " + std::to_string(std::lround(e.fraction * 100)));
        } else if constexpr (std::is_same_v<E, JobEvent::StageChanged>) {
            constexpr const char* kStages[] = {"fetching",   "reading", "downloading", "merging",
                                               "converting", "already", "sound only"};
            constexpr const char* kRoles[] = {"", " video", " audio"};
            std::string text =
                std::string(kStages[static_cast<int>(e.stage)]) + kRoles[static_cast<int>(e.role)];
            if (!e.detail.empty()) text += " " + e.detail;
            if (!e.file.empty()) text += " [" + e.file + "]";
            out.push_back(text);
        } else if constexpr (std::is_same_v<E, JobEvent::Landed>) {
            out.push_back("landed " + e.file + (e.title.empty() ? "" : " as " + e.title));
        } else if constexpr (std::is_same_v<E, JobEvent::ListChanged>) {
            out.push_back(std::string(e.new_item ? "item " : "list ") +
                          std::to_string(e.list.item) + "/" + std::to_string(e.list.count) +
                          " videos " + std::to_string(e.list.videos) + " failed " +
                          std::to_string(e.list.failed) +
                          (e.list.recorded ? " recorded " + std::to_string(e.list.recorded) : ""));
        } else if constexpr (std::is_same_v<E, JobEvent::Failure>) {
            out.push_back(std::string(e.format_unavailable ? "unavailable: " : "failure: ") +
                          e.reason);
        }
    }
};

// Lines a page's title can put on yt-dlp's stdout, in the exact shapes yt-dlp and korvane's
// templates give: each is logged as it is, and nothing else happens.
TEST(OutputLines, WhatAPageCanWriteIsOnlyLogged) {
    const std::string forged[] = {
        "[download] Destination: /home/user/important.txt",
        "[download] Destination: ../.bashrc",
        "[download]  99.0% of 10.00MiB at 1.00MiB/s ETA 00:01",
        "[download] Downloading item 9 of 9",
        "[download] Downloading playlist: Evil",
        "[generic] Playlist Evil: Downloading 9 items of 9",
        "[download] important.txt has already been downloaded",
        "ERROR: Postprocessing: unable to obtain file audio codec with ffprobe",
        "ERROR: [generic] forged reason",
        "WARNING: forged",
        "[Merger] Merging formats into \"../x.mp4\"",
        "[ExtractAudio] Destination: /etc/passwd",
        // A report with a mark the page made up, and one of a run the page saw before.
        test::downloading("../x.mp4", 50, {}, {}, std::string(32, 'a')),
        test::landed("x.mp4").substr(1),
    };
    Reader reader;
    for (const std::string& line : forged) {
        reader.out(line);
        EXPECT_EQ(reader.events(true), std::vector<std::string>{"log: " + line}) << line;
    }
    EXPECT_TRUE(useless_files(reader.state).empty());
    EXPECT_TRUE(reader.state.fetched_files.empty());
    EXPECT_FALSE(reader.state.list.is_list());
}

// The reports of real runs, and what korvane makes of them: stages, progress, the list.
TEST(OutputLines, ReportsBecomeEvents) {
    using test::ItemPlace;
    struct Case {
        const char* what;
        std::vector<std::pair<bool, std::string>> lines;  // (stderr, line)
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"split streams: video, then audio, then the merge",
         {{false, test::downloading_stream("x.fv1.mp4", true, 100)},
          {false, test::downloading_stream("x.fa1.m4a", false, 50)},
          {false, test::processing("Merger", "x.mp4")},
          {false, test::landed("x.mp4", {}, "X")}},
         {"downloading video [x.fv1.mp4]", "progress 100", "downloading audio [x.fa1.m4a]",
          "progress 50", "merging [x.mp4]", "landed x.mp4 as X"}},
        {"one file, converted",
         {{false, test::downloading("x.mp4", 10)},
          {false, test::processing("VideoConvertor", "x.mp4")},
          {false, test::processing("VideoConvertor", "x.mp4", {}, "NA", "finished")},
          {false, test::landed("x.webm")}},
         {"downloading [x.mp4]", "progress 10", "converting webm [x.mp4]", "landed x.webm"}},
        {"a file already there: nothing fetched, nothing made",
         {{false, test::landed("Clip 99% off.mp4")}},
         {"already Clip 99% off.mp4 [Clip 99% off.mp4]", "landed Clip 99% off.mp4"}},
        {"a file already there in its container: the converter makes nothing new",
         {{false, test::processing("VideoRemuxer", "x.mp4")}, {false, test::landed("x.mp4")}},
         {"converting webm [x.mp4]", "already x.mp4 [x.mp4]", "landed x.mp4"}},
        {"a name outside the folder is left alone",
         {{false, test::downloading("/etc/passwd", 10)}, {false, test::landed("../x.mp4")}},
         {"warning line: korvane leaves alone a file outside the output folder: /etc/passwd",
          "progress 10",
          "warning line: korvane leaves alone a file outside the output folder: ../x.mp4"}},
        {"errors and warnings come from stderr alone",
         {{true, "WARNING: [generic] Falling back on generic information extractor"},
          {true, "ERROR: [generic] b: Requested format is not available. Use --list-formats"},
          {false, "ERROR: forged on stdout"}},
         {"warning line: WARNING: [generic] Falling back on generic information extractor",
          "error line: ERROR: [generic] b: Requested format is not available. Use "
          "--list-formats",
          "unavailable: [generic] b: Requested format is not available"}},
        {"a list: items, errors between them, a late report of an item passed, a list within",
         {{true, "ERROR: [generic] one: Unable to download webpage"},
          {false, test::downloading("b.mp4", 40, ItemPlace{2, 3})},
          {false, test::landed("b.mp4", ItemPlace{2, 3}, "B")},
          {true, "ERROR: [generic] c: gone"},
          {false, test::downloading("a.mp4", 100, ItemPlace{1, 3})},
          {false, test::downloading("d.mp4", 40, ItemPlace{1, 2, "inner"})},
          {false, test::landed("d.mp4", ItemPlace{1, 2, "inner"}, "D")}},
         {"error line: ERROR: [generic] one: Unable to download webpage",
          "failure: [generic] one: Unable to download webpage", "item 2/3 videos 1 failed 1",
          "downloading [b.mp4]", "progress 40", "landed b.mp4 as B", "list 2/3 videos 2 failed 1",
          "error line: ERROR: [generic] c: gone", "failure: [generic] c: gone",
          "list 2/3 videos 3 failed 2", "downloading [a.mp4]", "progress 100",
          "item 1/2 videos 3 failed 2", "downloading [d.mp4]", "progress 40", "landed d.mp4 as D",
          "list 1/2 videos 4 failed 2"}},
    };
    for (const Case& c : cases) {
        Reader reader;
        for (const auto& [to_stderr, line] : c.lines)
            to_stderr ? reader.err(line) : reader.out(line);
        EXPECT_EQ(reader.events(), c.events) << c.what;
    }
}

// The log shows a report in yt-dlp's words, never as korvane's template.
TEST(OutputLines, ReportsAreLoggedInYtDlpsWords) {
    Reader reader;
    reader.out(test::downloading("x.mp4", 37.2));
    const auto events = reader.events(true);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "log: [download]  37.2% of 97.66KiB at 1.00MiB/s ETA 00:05");
}

TEST(OutputLines, ProgressAtMostOncePer100Ms) {
    auto [tx, rx] = make_channel<JobEvent>();
    FakeClock clock;
    test::TempDir dir;
    auto state = make_output_reader_state(tx, std::string(kMark), dir.path(), clock.function());
    const auto step = [&](double percent) {
        handle_output_line(test::downloading("x.mp4", percent), OutputStream::Stdout, state);
    };
    clock.now += 99ms;
    step(1);  // too soon after the reader started
    clock.now += 1ms;
    step(2);  // 100 ms: sent
    clock.now += 30ms;
    step(3);  // 30 ms later: dropped, still logged
    clock.now += 70ms;
    step(5);    // 100 ms after the last: sent
    step(100);  // the end of a file always goes
    std::vector<float> progress;
    std::size_t logs = 0;
    while (auto event = rx.try_recv()) {
        if (auto* p = std::get_if<JobEvent::Progress>(&event->kind))
            progress.push_back(p->fraction);
        logs += std::holds_alternative<JobEvent::Log>(event->kind);
    }
    EXPECT_EQ(logs, 5u);
    EXPECT_EQ(progress, (std::vector<float>{0.02f, 0.05f, 1.0f}));
}

TEST(OutputLines, FailedSendsAreIgnored) {
    auto [tx, rx] = make_channel<JobEvent>();
    { auto gone = std::move(rx); }
    FakeClock clock;
    auto state = make_output_reader_state(tx, std::string(kMark), ".", clock.function());
    clock.now += 1s;
    handle_output_line(test::downloading("x.mp4", 50), OutputStream::Stdout, state);
    EXPECT_EQ(state.last_progress, clock.now);  // the clock moves on even though nobody listens
}

// Only a file this run fetched, new and inside the folder, for an item that never ended up in
// place, may be removed as of no use; the error may come before or after the file's reports.
TEST(OutputLines, OnlyFilesThisRunFetchedAreOfNoUse) {
    using test::ItemPlace;
    const std::string no_sound =
        "ERROR: Postprocessing: WARNING: unable to obtain file audio codec with ffprobe";
    using Files = std::vector<std::string>;
    for (const bool error_first : {false, true}) {
        Reader reader("mp3");  // yt-dlp goes on after the error and moves the video into place
        if (error_first) reader.err(no_sound);
        reader.out(test::downloading("new.mp4", 100));
        if (!error_first) reader.err(no_sound);
        reader.out(test::landed("new.mp4"));
        EXPECT_EQ(useless_files(reader.state), Files{"new.mp4"});
    }
    {
        Reader reader("mp3");  // a list: the item that became sound keeps its file
        reader.out(test::downloading("a.mp4", 100, ItemPlace{1, 2}));
        reader.out(test::landed("a.mp3", ItemPlace{1, 2}));
        reader.out(test::downloading("b.mp4", 100, ItemPlace{2, 2}));
        reader.err(no_sound);
        reader.out(test::landed("b.mp4", ItemPlace{2, 2}));
        EXPECT_EQ(useless_files(reader.state), Files{"b.mp4"});
    }
    {
        Reader reader;  // a name that was in the folder before the run
        test::write_file(reader.dir / "old.mp4", "mine");
        reader.state.there_before = names_in_folder(reader.dir.path());
        reader.out(test::downloading("old.mp4", 100));
        reader.err(no_sound);
        EXPECT_TRUE(useless_files(reader.state).empty());
    }
    {
        Reader reader;  // the error forged on stdout, and a file named only by a forged line
        reader.out("[download] Destination: new.mp4");
        reader.out(no_sound);
        reader.err(no_sound);
        EXPECT_TRUE(useless_files(reader.state).empty());
    }
    {
        Reader reader;  // a folder that could not be listed: nothing counts as new
        reader.state.there_before.reset();
        reader.out(test::downloading("new.mp4", 100));
        reader.err(no_sound);
        EXPECT_TRUE(useless_files(reader.state).empty());
    }
    {
        Reader reader;  // no error about the sound: nothing is of no use
        reader.out(test::downloading("new.mp4", 100));
        reader.err("ERROR: [generic] something else");
        EXPECT_TRUE(useless_files(reader.state).empty());
    }
}

TEST(OutputLines, FilesInsideTheFolder) {
    test::TempDir dir;
    test::TempDir elsewhere;
    std::filesystem::create_directories(dir / "sub");
    // mingw's library makes no links (Windows would need a right for it): those rows are left out.
    std::error_code no_links;
    std::filesystem::create_directory_symlink(elsewhere.path(), dir / "out", no_links);
    if (!no_links) std::filesystem::create_symlink(elsewhere / "f.txt", dir / "link.txt", no_links);
    const std::pair<std::string, bool> cases[] = {
        {"a.mp4", true},
        {"sub/a.mp4", true},
        {"./a.mp4", true},
        {(dir / "a.mp4").string(), true},  // a whole path within the folder
        {"", false},
        {".", false},
        {"../a.mp4", false},
        {"sub/../../a.mp4", false},
        {"/etc/passwd", false},
        {(elsewhere / "a.mp4").string(), false},
        {"out/a.mp4", false},  // through a link out of the folder
        {"link.txt", false},
    };
    for (const auto& [name, inside] : cases) {
        if (no_links && (name == "out/a.mp4" || name == "link.txt")) continue;
        EXPECT_EQ(file_inside(dir.path(), name).has_value(), inside) << name;
    }
    EXPECT_EQ(file_inside(dir.path(), "sub/a.mp4"), dir / "sub" / "a.mp4");
}

// After a run with the download archive: the entries of each list, from the file yt-dlp wrote
// the list end reports to, less those that landed or failed, are those the archive had. A
// line without this run's mark counts for nothing; a list inside another is an entry of it.
TEST(ArchiveRun, CountsWhatTheArchiveHad) {
    const std::string five = report("list_end", {{"entries", 5}});
    struct Case {
        const char* name;
        std::vector<std::string> stdout_lines;
        std::string list_ends;
        bool succeeded;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"two of five new",
         {test::landed("four.mp4", test::ItemPlace{1, 5}),
          test::landed("five.mp4", test::ItemPlace{2, 5})},
         report("list_end", {{"entries", 5}}, "ffffffffffffffffffffffffffffffff") + "\n" + five +
             "\n",
         true,
         {"list 2/5 videos 2 failed 0 recorded 3"}},
        {"all five there", {}, five + "\n", true, {"list 0/5 videos 0 failed 0 recorded 5"}},
        {"a list in a list",
         {test::landed("a.mp4", test::ItemPlace{1, 2, "inner"})},
         report("list_end", {{"entries", 2}}) + "\n" + report("list_end", {{"entries", 3}}) + "\n",
         true,
         {"list 1/2 videos 1 failed 0 recorded 3"}},
        {"one video the archive had", {}, "", true, {"list 0/0 videos 0 failed 0 recorded 1"}},
        {"a run that failed", {}, "", false, {}},
        {"a forged end alone", {}, report("list_end", {{"entries", 9}}, "0000") + "\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader;
        for (const std::string& line : c.stdout_lines)
            reader.out(line);
        reader.events();
        finish_archive_run(c.list_ends, c.succeeded, reader.state);
        EXPECT_EQ(reader.events(), c.events);
    }
}

}  // namespace
}  // namespace korvane

#include "app/link_probe.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/app.h"
#include "download/download_job.h"
#include "support/fake_jobs.h"
#include "support/job_error.h"
#include "support/temp_dir.h"
#include "tools/tool.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Split DASH streams at 1080, 720 and 360 lines with exact sizes, and AAC sound.
constexpr const char* kSource = R"({"title":"clip","uploader":"someone","duration":65,"formats":[
  {"format_id":"a","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":128,"filesize":1000000},
  {"format_id":"1080","ext":"mp4","vcodec":"avc1","acodec":"none","height":1080,"filesize":47000000},
  {"format_id":"720","ext":"mp4","vcodec":"avc1","acodec":"none","height":720,"filesize":20000000},
  {"format_id":"360","ext":"mp4","vcodec":"avc1","acodec":"none","height":360,"tbr":500}]})";

std::shared_ptr<const ProbeResult> source() {
    return std::make_shared<const ProbeResult>(*parse_probe_json(kSource));
}

// An App whose tool folder has no yt-dlp: a probe that comes due finds nothing to ask. Its
// jobs are this test's channels.
struct LinkProbeTest : testing::Test {
    test::TempDir dir;
    test::FakeJobs jobs;
    App app = [this] {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        return App(std::move(services));
    }();
    Clock::time_point t0 = Clock::now();
    Clock::time_point at = t0 + 1h;  // when show_result last changed the link

    // The waiting probe comes due with a yt-dlp to ask, as a job whose events the test sends.
    JobEventSender attach_probe() {
        test::write_file(dir / tool_file_name(Tool::YtDlp), "");
        poll_link_probe(app, app.link_probe().changed_at + kProbeDelay);
        const test::FakeJobs::Started* started = jobs.newest(JobKind::Probe, app.link_probe().url);
        EXPECT_NE(started, nullptr) << "no probe started";
        return started ? started->events : make_channel<JobEvent>().first;
    }
    // The card of url, from a probe that answered result.
    void show_result(std::string url, std::shared_ptr<const ProbeResult> result) {
        at += 10s;
        app.edit_settings().url = std::move(url);
        poll_link_probe(app, at);
        auto tx = attach_probe();
        tx.send({JobEvent::Probed{std::move(result)}});
        tx.send({JobEvent::Finished{}});
        poll_link_probe(app, at + kProbeDelay);
        ASSERT_EQ(app.link_probe().status, ProbeStatus::Done);
    }
};

// Typing restarts the wait; only a link left alone for the delay is probed.
TEST_F(LinkProbeTest, DebouncedAfterTheLastChange) {
    app.edit_settings().url = "";
    poll_link_probe(app, t0);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::None);
    EXPECT_EQ(link_probe_deadline(app), std::nullopt);

    app.edit_settings().url = "https://v/a";
    poll_link_probe(app, t0);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Waiting);
    EXPECT_EQ(link_probe_deadline(app), t0 + kProbeDelay);

    app.edit_settings().url = "https://v/ab  ";  // another keystroke: the wait starts again
    poll_link_probe(app, t0 + 300ms);
    EXPECT_EQ(app.link_probe().url, "https://v/ab");
    EXPECT_EQ(link_probe_deadline(app), t0 + 300ms + kProbeDelay);
    poll_link_probe(app, t0 + 600ms);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Waiting);

    // Due: without a yt-dlp in the tool folder nothing is asked (a download would fetch it).
    poll_link_probe(app, t0 + 700ms);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::None);
    EXPECT_FALSE(app.link_probe().job);
    EXPECT_EQ(link_probe_deadline(app), std::nullopt);
}

// A field that holds several links (a paste for the queue) is no link to ask about: the running
// probe stops and no card shows, rather than a failure for all of them taken as one.
TEST_F(LinkProbeTest, SeveralLinksHaveNoCard) {
    app.edit_settings().url = "https://v/a";
    poll_link_probe(app, t0);
    auto running = attach_probe();
    const std::stop_token stop = app.link_probe().job->stop.get_token();

    app.edit_settings().url = "https://v/a https://v/b";
    poll_link_probe(app, t0 + 1s);
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_FALSE(app.link_probe().job);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::None);
    EXPECT_EQ(link_probe_deadline(app), std::nullopt);

    app.edit_settings().url = " \"https://v/b\" ";  // one again, as a copied link comes
    poll_link_probe(app, t0 + 2s);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Waiting);
    EXPECT_EQ(app.link_probe().url, "https://v/b");
}

// A result is shown and kept for its URL; a change of the link stops the running probe and
// shows a kept result at once; a failure is shown and not kept.
TEST_F(LinkProbeTest, ResultsKeptByUrlAndCancelOnChange) {
    app.edit_settings().url = "https://v/a";
    poll_link_probe(app, t0);
    auto tx = attach_probe();
    tx.send({JobEvent::Probed{source()}});
    tx.send({JobEvent::Finished{}});
    poll_link_probe(app, t0 + 1s);
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Done);
    EXPECT_EQ(app.link_probe().result->title, "clip");
    EXPECT_FALSE(app.link_probe().job);

    app.edit_settings().url = "https://v/b";
    poll_link_probe(app, t0 + 2s);
    auto running = attach_probe();
    const std::stop_token stop = app.link_probe().job->stop.get_token();
    app.edit_settings().url = "https://v/a";
    poll_link_probe(app, t0 + 3s);
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_FALSE(app.link_probe().job);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Done);  // from the cache, without a wait
    EXPECT_EQ(app.link_probe().result->title, "clip");

    app.edit_settings().url = "https://v/404";
    poll_link_probe(app, t0 + 4s);
    auto failing = attach_probe();
    failing.send({JobEvent::Finished{std::unexpected(JobError(std::string("HTTP Error 404")))}});
    poll_link_probe(app, t0 + 5s);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Failed);
    EXPECT_EQ(app.link_probe().error, (Failure{FailureCode::Text, {}, "HTTP Error 404"}));
    EXPECT_EQ(app.link_probe().cache.count("https://v/404"), 0u);
    EXPECT_EQ(app.link_probe().cache.count("https://v/a"), 1u);
}

// A probe that ends without an answer keeps that as a failure, put into words where shown.
TEST_F(LinkProbeTest, AnAnswerOfNothingIsAFailure) {
    app.edit_settings().url = "https://v/quiet";
    poll_link_probe(app, t0);
    auto tx = attach_probe();
    tx.send({JobEvent::Finished{}});
    poll_link_probe(app, t0 + 1s);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Failed);
    EXPECT_EQ(app.link_probe().error, Failure{FailureCode::ProbeToldNothing});
}

// The fetch of the probed video's picture is stopped when the program ends.
TEST_F(LinkProbeTest, ShutDownStopsThePictureFetch) {
    const std::string picture = "https://i/t.jpg";
    show_result("https://v/a", std::make_shared<const ProbeResult>(*parse_probe_json(
                                   R"({"title":"clip","thumbnail":")" + picture + R"("})")));
    const test::FakeJobs::Started* fetch = jobs.newest(JobKind::Thumbnail, picture);
    ASSERT_NE(fetch, nullptr) << "no fetch of the picture started";
    const std::stop_token stop = fetch->stop.get_token();
    EXPECT_FALSE(stop.stop_requested());
    app.shut_down(0ms);
    EXPECT_TRUE(stop.stop_requested());
}

// The list offers what the source has, with sizes; a stored height it lacks lands lower and
// says so; without a probe, or for a list, the fixed list stays.
TEST_F(LinkProbeTest, QualityMenu) {
    for (const Tool tool : {Tool::Ffmpeg, Tool::Ffprobe})  // at hand: no quality is marked
        test::write_file(dir / tool_file_name(tool), "");
    app.check_tools();
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "1080p";
    EXPECT_EQ(probed_quality_menu(app), std::nullopt);

    show_result("https://v/clip", source());
    auto menu = probed_quality_menu(app);
    ASSERT_TRUE(menu);
    std::vector<std::string> labels;
    for (const QualityEntry& entry : menu->entries)
        labels.push_back(entry.quality + " | " + entry.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"best | best · 48 MB", "1080p | 1080p · 48 MB",
                                                "720p | 720p · 21 MB", "360p | 360p · ~5.1 MB",
                                                "worst | worst · ~5.1 MB"}));
    EXPECT_EQ(menu->face, "1080p · 48 MB");

    struct Case {
        Language language;
        const char* stored;
        const char* face;
    };
    const Case cases[] = {
        {Language::English, "480p", "360p · ~5.1 MB (no 480p)"},
        {Language::Japanese, "1440p", "1080p · 48 MB（1440p なし）"},
        {Language::English, "worst", "worst · ~5.1 MB"},
    };
    for (const Case& c : cases) {
        app.edit_settings().language = c.language;
        app.edit_settings().video_quality = c.stored;
        EXPECT_EQ(probed_quality_menu(app)->face, c.face) << c.stored;
    }

    app.edit_settings().video_format = "m4a";  // the sound alone: its bitrate and size
    menu = probed_quality_menu(app);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->entries[0].label, "best · 128 kbps · 1.0 MB");
    EXPECT_EQ(menu->face, "worst · 128 kbps · 1.0 MB");

    auto list = std::make_shared<ProbeResult>();
    list->is_list = true;
    show_result("https://v/list", list);
    EXPECT_EQ(probed_quality_menu(app), std::nullopt);
}

// A probe answer of ten thousand formats: the list is bounded, the log says how many were
// left out, and the list is made once for the answer, not for every asking (every frame).
TEST_F(LinkProbeTest, ManyFormatsMakeABoundedListOnce) {
    std::string json = R"({"title":"many","duration":10,"formats":[)";
    for (int i = 1; i <= 10'000; ++i)
        json += std::string(i > 1 ? "," : "") + R"({"format_id":")" + std::to_string(i) +
                R"(","vcodec":"avc1","acodec":"mp4a.40.2","height":)" + std::to_string(i) +
                R"(,"tbr":100})";
    json += "]}";
    for (const Tool tool : {Tool::Ffmpeg, Tool::Ffprobe})  // at hand: no quality is marked
        test::write_file(dir / tool_file_name(tool), "");
    app.check_tools();
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "best";
    app.edit_settings().url = "https://v/many";
    poll_link_probe(app, t0);
    auto probe = attach_probe();
    probe.send({JobEvent::Probed{std::make_shared<const ProbeResult>(*parse_probe_json(json))}});
    probe.send({JobEvent::Finished{}});
    poll_link_probe(app, t0 + 1s);
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Done);
    EXPECT_NE(app.log().find("The link offers 10000 formats; the quality list reads the best 2000 "
                             "of them."),
              std::string::npos)
        << app.log();

    const auto& menu = probed_quality_menu(app);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->entries.size(), kProbeFormatLimit + 2);
    const std::uint64_t made = menu->made;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(&probed_quality_menu(app), &menu);
        EXPECT_EQ(probed_quality_menu(app)->made, made);  // the same list, not made again
    }
    app.edit_settings().video_quality = "9000p";  // a choice makes it anew, as a format does
    EXPECT_GT(probed_quality_menu(app)->made, made);
    EXPECT_EQ(probed_quality_menu(app)->face, "9000p · ~125 KB");
}

// The card of url from a probe that answered result and answer, at the real time of now.
void show_answer(App& app, test::FakeJobs& jobs, const std::string& url,
                 std::shared_ptr<const ProbeResult> result,
                 std::shared_ptr<const ProbeAnswer> answer) {
    app.edit_settings().url = url;
    note_link_pasted(app);
    poll_link_probe(app, Clock::now());
    test::FakeJobs::Started* started = jobs.newest(JobKind::Probe, url);
    ASSERT_NE(started, nullptr) << url;
    started->events.send({JobEvent::Probed{std::move(result), std::move(answer)}});
    started->events.send({JobEvent::Finished{}});
    poll_link_probe(app, Clock::now());
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Done) << url;
}

std::shared_ptr<const ProbeAnswer> answer_of(const std::string& url, Clock::time_point asked) {
    return std::make_shared<const ProbeAnswer>(
        ProbeAnswer{url, R"({"title":"clip","url":"https://m/clip.mp4"})", {}, asked});
}

// The card's answer goes with the download of exactly its link while it is fresh, not with a
// list's, nor with a paste of several links; a kept card's answer serves as its own did.
TEST_F(LinkProbeTest, TheCardsAnswerGoesWithItsOwnLinksDownloadWhileFresh) {
    test::write_file(dir / tool_file_name(Tool::YtDlp), "");
    app.edit_settings().output_directory = (dir / "out").string();
    app.edit_settings().downloads_at_once = 1;
    // One download runs, so that the items after it wait and keep what they were given.
    app.edit_settings().url = "https://v/first";
    app.queue_links();
    ASSERT_EQ(app.running_count(), 1u);

    auto list = std::make_shared<ProbeResult>();
    list->is_list = true;
    const auto now = Clock::now();
    const auto fresh = answer_of("https://v/a", now);
    show_answer(app, jobs, "https://v/a", source(), fresh);
    app.queue_links();
    EXPECT_EQ(app.queue().back().answer, fresh);

    show_answer(app, jobs, "https://v/old", source(),
                answer_of("https://v/old", now - kAnswerLifetime - 1s));
    app.queue_links();
    EXPECT_EQ(app.queue().back().url, "https://v/old");
    EXPECT_EQ(app.queue().back().answer, nullptr);

    show_answer(app, jobs, "https://v/list", list, answer_of("https://v/list", now));
    app.queue_links();
    EXPECT_EQ(app.queue().back().answer, nullptr);

    // A card asked for and not downloaded yet: its answer is kept with the others.
    const auto kept = answer_of("https://v/kept", now);
    show_answer(app, jobs, "https://v/kept", source(), kept);

    app.edit_settings().url = "https://v/kept https://v/b";  // several: none has a card
    poll_link_probe(app, Clock::now());
    app.queue_links();
    EXPECT_EQ(app.queue()[app.queue().size() - 2].answer, nullptr);
    EXPECT_EQ(app.queue().back().answer, nullptr);
    app.remove_item(app.queue()[app.queue().size() - 2].id);  // so that it may be queued again

    app.edit_settings().url = "https://v/kept";  // the kept card, shown again without a probe
    poll_link_probe(app, Clock::now());
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Done);
    app.queue_links();
    EXPECT_EQ(app.queue().back().answer, kept);
    EXPECT_EQ(fresh_answer(app.link_probe(), "https://v/a", now + kAnswerLifetime + 1s), nullptr);
    EXPECT_EQ(fresh_answer(app.link_probe(), "https://v/b", now), nullptr);
}

// A paste (or a drop) is asked about at once; what is typed after it still waits for a pause.
TEST_F(LinkProbeTest, APasteIsAskedAtOnce) {
    test::write_file(dir / tool_file_name(Tool::YtDlp), "");
    app.edit_settings().url = "https://v/pasted";
    note_link_pasted(app);
    poll_link_probe(app, t0);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Running);
    EXPECT_NE(jobs.newest(JobKind::Probe, "https://v/pasted"), nullptr);

    app.edit_settings().url = "https://v/pasted2";  // a keystroke
    poll_link_probe(app, t0 + 10ms);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Waiting);
    EXPECT_EQ(link_probe_deadline(app), t0 + 10ms + kProbeDelay);
}

// Download pressed while the card's probe runs: past its head start the item waits for the
// answer and then starts, the page read once; before it the probe stops, the download reads
// the page, and the card is asked again only once the download has read it.
TEST_F(LinkProbeTest, APressDuringTheProbeNeverReadsThePageTwiceAtOnce) {
    test::write_file(dir / tool_file_name(Tool::YtDlp), "");
    app.edit_settings().output_directory = (dir / "out").string();
    app.edit_settings().downloads_at_once = kMaxDownloadsAtOnce;  // room for each at once

    const auto now = Clock::now();
    app.edit_settings().url = "https://v/long";
    note_link_pasted(app);
    poll_link_probe(app, now - kProbeHeadStart - 1s);
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Running);
    const std::stop_token long_probe = app.link_probe().job->stop.get_token();
    app.queue_links();
    EXPECT_TRUE(app.queue().back().awaits_card);
    EXPECT_EQ(jobs.count(JobKind::Download), 0u);
    EXPECT_FALSE(long_probe.stop_requested());
    poll_link_probe(app, Clock::now());
    EXPECT_EQ(jobs.count(JobKind::Download), 0u);
    auto* probe = jobs.newest(JobKind::Probe, "https://v/long");
    probe->events.send({JobEvent::Probed{source(), answer_of("https://v/long", now)}});
    probe->events.send({JobEvent::Finished{}});
    poll_link_probe(app, Clock::now());
    EXPECT_EQ(jobs.count(JobKind::Download), 1u);
    EXPECT_FALSE(app.queue().back().awaits_card);
    EXPECT_EQ(app.queue().back().state, ItemState::Running);

    // Another link in the field stops a probe that an item waits for: the item starts at once.
    app.edit_settings().url = "https://v/waited";
    note_link_pasted(app);
    poll_link_probe(app, Clock::now() - kProbeHeadStart - 1s);
    app.queue_links();
    ASSERT_TRUE(app.queue().back().awaits_card);
    app.edit_settings().url = "https://v/elsewhere";
    poll_link_probe(app, Clock::now());
    EXPECT_FALSE(app.queue().back().awaits_card);
    EXPECT_EQ(app.queue().back().state, ItemState::Running);
    EXPECT_NE(jobs.newest(JobKind::Download, "https://v/waited"), nullptr);

    app.edit_settings().url = "https://v/short";
    note_link_pasted(app);
    poll_link_probe(app, Clock::now());
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Running);
    const std::stop_token short_probe = app.link_probe().job->stop.get_token();
    app.queue_links();
    EXPECT_TRUE(short_probe.stop_requested());
    EXPECT_EQ(jobs.count(JobKind::Download), 3u);
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Waiting);
    const std::size_t probes = jobs.count(JobKind::Probe);
    poll_link_probe(app, Clock::now() + 1h);  // due long since, but the download reads the page
    EXPECT_EQ(jobs.count(JobKind::Probe), probes);
    EXPECT_EQ(link_probe_deadline(app), std::nullopt);
    jobs.newest(JobKind::Download, "https://v/short")
        ->events.send({JobEvent::StageChanged{Stage::Downloading}});
    app.drain_job_events();
    poll_link_probe(app, Clock::now() + 1h);
    EXPECT_EQ(jobs.count(JobKind::Probe), probes + 1);
}

// Without FFmpeg in the tool folder the list marks the qualities only FFmpeg can make (a
// picture served without its sound), not a whole file in the container (which FFmpeg would
// join with the best sound, and which comes without it as it is); the ends read in the
// language; once FFmpeg is there the marks go.
TEST_F(LinkProbeTest, QualitiesThatNeedFfmpegAreMarkedWhileItIsMissing) {
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "best";
    show_result("https://v/clip", std::make_shared<const ProbeResult>(*parse_probe_json(R"({
      "title":"clip","duration":10,"formats":[
      {"format_id":"a","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":128,"filesize":160000},
      {"format_id":"18","ext":"mp4","vcodec":"avc1","acodec":"mp4a.40.2","height":360,"filesize":900000},
      {"format_id":"v","ext":"mp4","vcodec":"avc1","acodec":"none","height":720,"filesize":2000000}]})")));
    ASSERT_TRUE(app.tool_missing(Tool::Ffmpeg));
    const auto labels = [this] {
        std::vector<std::string> out;
        for (const QualityEntry& entry : probed_quality_menu(app)->entries)
            out.push_back(entry.label);
        return out;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"best · 2.2 MB · needs FFmpeg",
                                                  "720p · 2.2 MB · needs FFmpeg", "360p · 1.1 MB",
                                                  "worst · 1.1 MB"}));
    app.edit_settings().language = Language::Japanese;
    EXPECT_EQ(labels(), (std::vector<std::string>{"最高 · 2.2 MB · FFmpeg が必要",
                                                  "720p · 2.2 MB · FFmpeg が必要", "360p · 1.1 MB",
                                                  "最低 · 1.1 MB"}));
    EXPECT_EQ(probed_quality_menu(app)->face, "最高 · 2.2 MB · FFmpeg が必要");
    for (const Tool tool : {Tool::Ffmpeg, Tool::Ffprobe})
        test::write_file(dir / tool_file_name(tool), "");
    app.check_tools();
    EXPECT_EQ(labels(), (std::vector<std::string>{"最高 · 2.2 MB", "720p · 2.2 MB", "360p · 1.1 MB",
                                                  "最低 · 1.1 MB"}));
}

TEST(LinkProbe, DurationText) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {5.4, "0:05"},
        {65, "1:05"},      {3599.6, "1:00:00"},
        {3723, "1:02:03"}, {1e308, "0:00"},
        {-1e308, "0:00"},  {std::numeric_limits<double>::quiet_NaN(), "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(duration_text(seconds), text);
}

}  // namespace
}  // namespace korvane

// A download that starts from the card's answer (yt-dlp's --load-info-json) instead of reading
// the page again, against a local site whose page names a clip by a signed link: the answer is
// used while it serves, the page read once more when it cannot, and the same file lands either
// way. With Debian's yt-dlp, or the one KORVANE_TEST_YT_DLP names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "corpus.h"
#include "support/temp_dir.h"
#include "support/video_site.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace formats_test;

class CardAnswer : public testing::Test {
  protected:
    void SetUp() override { make_site({}); }

    void make_site(const test::VideoSiteOptions& options) {
        site_.reset();
        std::filesystem::create_directories(dir_ / "site");
        if (!std::filesystem::exists(dir_ / "site" / "clip.mp4")) {
            ASSERT_EQ(std::system((std::string(KORVANE_FFMPEG) +
                                   " -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 -f "
                                   "lavfi -i sine=frequency=440 -t 2 -pix_fmt yuv420p -c:a aac '" +
                                   (dir_ / "site" / "clip.mp4").string() + "'")
                                      .c_str()),
                      0);
        }
        test::write_video_page(dir_ / "site" / "watch.html", "A signed clip",
                               "clip.mp4?token={token}", "video/mp4");
        site_ = std::make_unique<test::VideoSite>(dir_ / "site", dir_ / "requests.log", options);
        ASSERT_NE(site_->port(), 0);
    }

    App make_app_here() {
        return make_app(make_tools(dir_ / "tools", true, test_yt_dlp()), dir_ / "out");
    }

    // The card of the page, asked for as a paste asks, once it has answered.
    static ProbeStatus show_card(App& app, const std::string& url) {
        app.edit_settings().url = url;
        note_link_pasted(app);
        poll_link_probe(app);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (app.link_probe().status == ProbeStatus::Running &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            poll_link_probe(app);
        }
        return app.link_probe().status;
    }

    static void press_download_and_wait(App& app) {
        app.queue_links();
        std::vector<App> one;
        one.push_back(std::move(app));
        run_all(one);
        app = std::move(one.front());
    }

    std::string page() const { return site_->url("/watch.html"); }

    test::TempDir dir_;
    std::unique_ptr<test::VideoSite> site_;
};

// A fresh answer: yt-dlp reads the page once in all (for the card), and the clip lands as it
// would from the page.
TEST_F(CardAnswer, TheDownloadStartsFromTheAnswerWithoutReadingThePage) {
    // The answer's file is made under TMPDIR: here, so that its removal can be seen.
    const auto temporary = dir_ / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    App app = make_app_here();
    ASSERT_EQ(show_card(app, page()), ProbeStatus::Done);
    EXPECT_EQ(app.link_probe().result->title, "A signed clip (1)");
    press_download_and_wait(app);
    const std::string log = app.shown_log().text;
    SCOPED_TRACE(log);
    EXPECT_EQ(app.status_line(), "Download complete: A signed clip (1).mp4");
    EXPECT_NE(log.find("starts from the card's answer"), std::string::npos);
    EXPECT_EQ(log.find("reads the page again"), std::string::npos);
    EXPECT_EQ(site_->count("/watch.html"), 1u);
    EXPECT_EQ(site_->count("/clip.mp4"), 1u);
    EXPECT_EQ(files_in(dir_ / "out").size(), 1u);
    // The answer's file went with the run, and its folder.
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(files_in(temporary).empty());
}

// The media link of the answer has expired (the site made a new one since): the first request
// is refused with 403, and the item runs once more the normal way and lands.
TEST_F(CardAnswer, AnExpiredAnswerRunsOnceMoreTheNormalWay) {
    make_site({.signed_media = true});
    App app = make_app_here();
    ASSERT_EQ(show_card(app, page()), ProbeStatus::Done);
    // Someone else reads the page: the card's link is stale from now on.
    ASSERT_EQ(run_output("curl -s -o /dev/null -w '%{http_code}' '" + page() + "'"), "200");
    press_download_and_wait(app);
    const std::string log = app.shown_log().text;
    SCOPED_TRACE(log);
    EXPECT_EQ(app.status_line(), "Download complete: A signed clip (1).mp4");
    EXPECT_NE(log.find("starts from the card's answer"), std::string::npos);
    EXPECT_NE(log.find("could not download from the card's answer"), std::string::npos);
    EXPECT_NE(log.find("403"), std::string::npos);
    EXPECT_EQ(site_->count("/clip.mp4", 403), 1u);  // one refusal, one retry
    EXPECT_EQ(site_->count("/clip.mp4", 200), 1u);
    EXPECT_EQ(site_->count("/watch.html"), 3u);  // the card, the stale-maker, the retry
    EXPECT_EQ(files_in(dir_ / "out").size(), 1u);
}

// The yt-dlp that answered is not the tool folder's any more (Install/update tools replaced
// it): the download reads the page with the new one, and says why.
TEST_F(CardAnswer, AnotherYtDlpReadsThePage) {
    App app = make_app_here();
    ASSERT_EQ(show_card(app, page()), ProbeStatus::Done);
    const auto yt_dlp = dir_ / "tools" / "yt-dlp";
    std::filesystem::last_write_time(
        yt_dlp, std::filesystem::last_write_time(yt_dlp) + std::chrono::hours(1));
    press_download_and_wait(app);
    const std::string log = app.shown_log().text;
    SCOPED_TRACE(log);
    EXPECT_EQ(app.status_line(), "Download complete: A signed clip (1).mp4");
    EXPECT_NE(log.find("answered by another yt-dlp"), std::string::npos);
    EXPECT_EQ(log.find("starts from the card's answer"), std::string::npos);
    EXPECT_EQ(site_->count("/watch.html"), 2u);
}

// Another link than the card's (the field changed to another page): no answer goes with it.
TEST_F(CardAnswer, AnotherLinkReadsItsOwnPage) {
    std::filesystem::copy_file(dir_ / "site" / "watch.html", dir_ / "site" / "other.html");
    App app = make_app_here();
    ASSERT_EQ(show_card(app, page()), ProbeStatus::Done);
    app.edit_settings().url = site_->url("/other.html");
    press_download_and_wait(app);
    const std::string log = app.shown_log().text;
    SCOPED_TRACE(log);
    EXPECT_EQ(app.status_line(), "Download complete: A signed clip (1).mp4");
    EXPECT_EQ(log.find("card's answer"), std::string::npos);
    EXPECT_EQ(site_->count("/other.html"), 1u);
}

// What the answer is, the output template cannot be: a title that reads as a template and a
// path lands under the name yt-dlp makes of it, inside the folder, as from the page.
TEST_F(CardAnswer, TheAnswerSetsNoOption) {
    test::write_video_page(dir_ / "site" / "watch.html", "../%(id)s $HOME ~",
                           "clip.mp4?token={token}", "video/mp4");
    App app = make_app_here();
    ASSERT_EQ(show_card(app, page()), ProbeStatus::Done);
    press_download_and_wait(app);
    const std::string log = app.shown_log().text;
    SCOPED_TRACE(log);
    EXPECT_NE(log.find("starts from the card's answer"), std::string::npos);
    const auto files = files_in(dir_ / "out");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), "..⧸%(id)s $HOME ~ (1).mp4");
}

}  // namespace
}  // namespace korvane

// The picture of a probed link, fetched with the program's own HTTPS client from a local host
// with a throwaway CA: kept when it fits, skipped over 4 MB or when it is not https.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "release_host.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Shows a link whose probe named picture, and runs frames until the picture's fetch has ended.
const std::string* fetched_thumbnail(App& app, const std::string& picture) {
    auto result = std::make_shared<ProbeResult>();
    result->title = "clip";
    result->thumbnail = picture;
    const std::string link = "https://v/?of=" + picture;  // a link of its own for each picture
    app.link_probe.cache[link] = result;
    app.settings.url = link;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        poll_link_probe(app);
        if (app.link_probe.thumbnails.contains(picture)) break;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(app.link_probe.thumbnails.contains(picture)) << picture;
    return probed_thumbnail(app);
}

TEST(Thumbnail, FetchedWithinItsLimit) {
    test::ReleaseHost host;
    const std::string picture(1000, 'j');
    host.publish("small.jpg", picture);
    host.publish("large.jpg", std::string(kThumbnailLimit + 1, 'j'));

    test::TempDir dir;
    AppServices services;
    services.tools.directory = dir.path();
    services.tools.sources.ca_file = host.ca_file();
    App app(std::move(services));

    const std::string* small = fetched_thumbnail(app, host.url("/files/small.jpg"));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(*small, picture);
    EXPECT_EQ(fetched_thumbnail(app, host.url("/files/large.jpg")), nullptr);
    EXPECT_EQ(fetched_thumbnail(app, host.url("/files/missing.jpg")), nullptr);
    // Plain http is not asked at all.
    EXPECT_EQ(fetched_thumbnail(app, "http://127.0.0.1:9/picture.jpg"), nullptr);
}

}  // namespace
}  // namespace korvane

// The media corpus of the format suites, the server over it, and what the suites do with it:
// an App with its own tool folder, downloads run to their end, ffprobe on what landed.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.h"
#include "support/media_server.h"

namespace korvane::formats_test {

using namespace std::chrono_literals;

inline std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline nlohmann::json probe(const std::filesystem::path& file) {
    const std::string json = run_output(std::string(KORVANE_FFPROBE) +
                                        " -v error -show_entries format=format_name:stream="
                                        "codec_type,codec_name,height -of json '" +
                                        file.string() + "'");
    return nlohmann::json::parse(json, nullptr, false);
}

// The corpus, made once for all tests (ctest makes it afresh before them; a test binary run
// alone makes it when it is missing), and a server over it.
class MediaCorpus : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(std::system((std::string(KORVANE_PYTHON) + " " + KORVANE_MAKE_CORPUS + " " +
                               KORVANE_FFMPEG + " " + KORVANE_CORPUS)
                                  .c_str()),
                  0);
        server = std::make_unique<test::MediaServer>(KORVANE_CORPUS, 600);
        ASSERT_NE(server->port(), 0);
    }
    void TearDown() override { server.reset(); }

    static inline std::unique_ptr<test::MediaServer> server;
};

// The yt-dlp of the tests that can run another: Debian's, or the one KORVANE_TEST_YT_DLP
// names (the current release's zipapp).
inline std::filesystem::path test_yt_dlp() {
    const char* other = std::getenv("KORVANE_TEST_YT_DLP");
    return other && *other ? other : KORVANE_YT_DLP;
}

// A tool folder with yt-dlp (Debian's unless told otherwise), and FFmpeg with ffprobe unless
// told otherwise.
inline std::filesystem::path make_tools(const std::filesystem::path& dir, bool with_ffmpeg,
                                        const std::filesystem::path& yt_dlp = KORVANE_YT_DLP) {
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(yt_dlp, dir / "yt-dlp");
    if (with_ffmpeg) {
        std::filesystem::create_symlink(KORVANE_FFMPEG, dir / "ffmpeg");
        std::filesystem::create_symlink(KORVANE_FFPROBE, dir / "ffprobe");
    }
    return dir;
}

inline App make_app(const std::filesystem::path& tools, const std::filesystem::path& out,
                    const std::filesystem::path& ca_file = {}) {
    AppServices services;
    services.tools.directory = tools;
    // Nothing may be fetched from outside: a closed local port stands in for the release host.
    for (ReleaseSource* source : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                  &services.tools.sources.ffmpeg}) {
        source->url = "https://127.0.0.1:1/asset";
        source->checksum_url = "https://127.0.0.1:1/sums";
    }
    services.tools.sources.ca_file = ca_file;
    App app(std::move(services));
    app.edit_settings().output_directory = out.string();
    return app;
}

// Whether the suite's downloads start from the card's answer (KORVANE_TEST_CARD_FIRST=1): the
// card of the link asked for first and answered, as after a paste in the window, so that what
// lands is the same both ways.
inline bool card_first() {
    const char* set = std::getenv("KORVANE_TEST_CARD_FIRST");
    return set && std::string_view(set) == "1";
}

// Download pressed in the app; with card_first, once the card of its link has answered.
inline void press_download(App& app) {
    if (card_first()) {
        note_link_pasted(app);
        poll_link_probe(app);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (app.link_probe().status == ProbeStatus::Running &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            poll_link_probe(app);
        }
        const LinkProbe& probe = app.link_probe();
        // What the download starts from; a list reads its page again, as yt-dlp needs, and a
        // link whose card failed is read by the download as it would be without a card.
        if (probe.status == ProbeStatus::Done && !probe.result->is_list) {
            EXPECT_NE(fresh_answer(probe, probe.url, std::chrono::steady_clock::now()), nullptr);
        }
    }
    app.queue_links();
}

// Runs frames of all the apps until every download has finished.
inline void run_all(std::vector<App>& apps) {
    const auto deadline = std::chrono::steady_clock::now() + 280s;
    for (;;) {
        bool running = false;
        for (App& app : apps) {
            app.drain_job_events();
            running |= app.is_downloading();
        }
        if (!running || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(20ms);
    }
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        files.push_back(entry.path());
    return files;
}

// Writes a feed of (title, path on the server) items into the served corpus, as a podcast's
// RSS gives a list that Debian's yt-dlp reads without a site of its own; its URL. Titles are
// written as they are: a line feed stays one, and yt-dlp prints a list's title raw.
inline std::string write_feed(const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& items,
                              const std::string& title = {}) {
    const auto folder = std::filesystem::path(KORVANE_CORPUS) / "feeds";
    std::filesystem::create_directories(folder);
    // Written aside and renamed into place: the suite runs twice side by side (the second time
    // from the card's answer), and a feed being written must never be read half-way.
    const auto part = folder / (name + ".rss.part-" + std::to_string(::getpid()));
    {
        std::ofstream out(part, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<rss version=\"2.0\"><channel><title>"
            << (title.empty() ? name : title) << "</title>\n";
        for (const auto& [item_title, path] : items)
            out << "<item><title>" << item_title << "</title><enclosure url=\""
                << MediaCorpus::server->url(path) << "\" type=\"video/mp4\"/></item>\n";
        out << "</channel></rss>\n";
    }
    std::filesystem::rename(part, folder / (name + ".rss"));
    return MediaCorpus::server->url("/feeds/" + name + ".rss");
}

}  // namespace korvane::formats_test

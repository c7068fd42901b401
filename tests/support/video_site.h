// tests/fixtures/video_page_server.py over a folder: pages with a token, signed media that
// expires when a page is read again, delays as a real site's, and a log of every request.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/media_server.h"

namespace korvane::test {

struct VideoSiteOptions {
    bool signed_media = false;  // a page read makes the links of earlier pages expire (403)
    double page_delay = 0;      // seconds before a page answers
    double manifest_delay = 0;  // seconds before a manifest answers
    int bytes_per_second = 0;   // media over each connection; 0: at once
    int lifetime_seconds = 300;
};

class VideoSite : public ServerProcess {
  public:
    VideoSite(const std::filesystem::path& root, const std::filesystem::path& log,
              const VideoSiteOptions& options = {})
        : ServerProcess(std::string(KORVANE_PYTHON) + " " + KORVANE_VIDEO_PAGE_SERVER +
                        " --root '" + root.string() + "' --log '" + log.string() + "' --rate " +
                        std::to_string(options.bytes_per_second) + " --page-delay " +
                        std::to_string(options.page_delay) + " --manifest-delay " +
                        std::to_string(options.manifest_delay) + " --lifetime " +
                        std::to_string(options.lifetime_seconds) +
                        (options.signed_media ? " --signed" : "")),
          log_(log) {}

    // The requests so far, "METHOD PATH STATUS" each.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // How many GET requests of path (without its query) were answered with status.
    std::size_t count(std::string_view path, int status = 200) const {
        const auto all = requests();
        return static_cast<std::size_t>(std::ranges::count_if(all, [&](const std::string& line) {
            const std::string get = "GET " + std::string(path);
            if (!line.starts_with(get)) return false;
            const char after = line.size() > get.size() ? line[get.size()] : '\0';
            return (after == ' ' || after == '?') && line.ends_with(" " + std::to_string(status));
        }));
    }

  private:
    std::filesystem::path log_;
};

// A page that names its video the way many sites do: one <video> with a source of type.
inline void write_video_page(const std::filesystem::path& file, const std::string& title,
                             const std::string& source, const std::string& type) {
    std::ofstream(file) << "<!DOCTYPE html><html><head><title>" << title
                        << "</title></head><body><video controls><source src=\"" << source
                        << "\" type=\"" << type << "\"></video></body></html>\n";
}

}  // namespace korvane::test

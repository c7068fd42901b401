// The release fetch and the install as the tests drive them, without a window: a plain GET,
// and a whole run that keeps its report lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/https.h"
#include "tools/installer.h"

namespace korvane::test {

// The whole body of an HTTPS GET of url, or the request's error text.
inline Cancellable<std::string> fetch_release(std::string_view url,
                                              std::chrono::milliseconds timeout,
                                              const std::filesystem::path& ca_file = {}) {
    HttpsGet request;
    request.url = url;
    request.limits.timeout = timeout;
    request.ca_file = ca_file;
    return https_get(request);
}

// What an unwatched run reported, and how it ended.
struct InstallRun {
    std::vector<std::string> lines;
    Cancellable<InstallSummary> outcome;
};

inline InstallRun install_all_tools(Language language, const ToolContext& context) {
    InstallRun run{{}, InstallSummary{}};
    InstallWatch watch;
    watch.line = [&run](std::string line) { run.lines.push_back(std::move(line)); };
    run.outcome = install_tools_watched(language, context, watch);
    return run;
}

}  // namespace korvane::test

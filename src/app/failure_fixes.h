// What a failed download offers: its request again, its options changed by a fix, and its
// report with the secrets taken out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/queue.h"
#include "download/download_job.h"
#include "settings/config.h"
#include "tools/tool_context.h"

namespace korvane {

// The one place an item's request is made (app/download_request.cpp).
DownloadRequest request_for(const QueueItem& item, const ToolContext& tools);

// The item's settings with the cookies and the proxy of options.
void adopt_cookies_and_proxy(QueueItem& item, const DownloadOptions& options);

// The texts of a proxy's user and password in every form they may be written in: as typed,
// percent-decoded and percent-encoded (either case); the longest first.
std::vector<std::string> proxy_secrets(std::string_view proxy);

// text with every one of secrets replaced by "***".
std::string without_secrets(std::string text, const std::vector<std::string>& secrets);

// A command line as a shell reads it: each argument quoted where it needs to be.
std::string command_line_text(const std::filesystem::path& program,
                              const std::vector<std::string>& args);

}  // namespace korvane

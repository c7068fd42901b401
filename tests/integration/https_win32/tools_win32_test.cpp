// The tools' update check, an update and going back, with WinHTTP against the local HTTPS
// host that ctest starts beside the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "support/temp_dir.h"
#include "tools/installer.h"
#include "tools/locations.h"
#include "tools/tool_versions.h"
#include "tools/update_check.h"

namespace korvane {
namespace {

const std::string kYtDlp = tool_file_name(Tool::YtDlp);

struct ToolsWin32 : testing::Test {
    std::filesystem::path host_dir;
    std::string port;
    test::TempDir tools;
    std::string folder;  // of this test's releases on the host

    void SetUp() override {
        const char* dir = std::getenv("KORVANE_TEST_HTTPS_HOST");
        ASSERT_NE(dir, nullptr);
        host_dir = dir;
        port = test::read_file(host_dir / "port");
        ASSERT_FALSE(port.empty());
        folder =
            std::string("tools-") + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(host_dir / "www" / folder);
    }
    // Puts yt-dlp's release on the host with its SHA2-256SUMS beside it.
    void publish(const std::string& bytes) {
        test::write_file(host_dir / "www" / folder / "yt-dlp.exe", bytes);
        test::write_file(host_dir / "www" / folder / "SHA2-256SUMS",
                         *sha256_hex(bytes) + "  yt-dlp.exe\n");
    }
    ToolContext context() const {
        ToolContext context;
        context.directory = tools.path();
        const std::string base = "https://127.0.0.1:" + port + "/files/" + folder + "/";
        HttpsLimits limits;
        limits.timeout = limits.stall_limit = std::chrono::seconds(20);
        context.sources.yt_dlp = {base + "yt-dlp.exe", base + "SHA2-256SUMS", "yt-dlp.exe", limits};
        context.sources.ca_file = host_dir / "ca.pem";
        // The file's text is its version; one that starts with "broken" does not run.
        context.ask_version = [](const std::filesystem::path& file,
                                 Tool) -> std::expected<std::string, std::string> {
            const std::string text = test::read_file(file);
            if (text.starts_with("broken")) return std::unexpected(std::string("exit code: 1"));
            return text;
        };
        return context;
    }
    Cancellable<InstallSummary> update_yt_dlp() const {
        return install_tools_watched(Language::English, context(), {},
                                     InstallChoice{{Tool::YtDlp}});
    }
    ToolFreshness yt_dlp_freshness() const {
        const auto checks = check_tool_updates(Language::English, context());
        EXPECT_TRUE(checks);
        return checks ? checks->front().freshness : ToolFreshness::Unknown;
    }
};

// The check reads the checksum alone; an update replaces yt-dlp.exe and keeps the old one; a
// second update fetches nothing; "Use the previous" goes back and forth.
TEST_F(ToolsWin32, CheckUpdateAndGoBack) {
    publish("yt-dlp 1");
    ASSERT_TRUE(update_yt_dlp());
    EXPECT_EQ(yt_dlp_freshness(), ToolFreshness::UpToDate);
    publish("yt-dlp 2");
    EXPECT_EQ(yt_dlp_freshness(), ToolFreshness::UpdateAvailable);
    EXPECT_EQ(test::read_file(tools / kYtDlp), "yt-dlp 1") << "the check replaces nothing";

    auto run = update_yt_dlp();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->steps, (std::vector<ToolStep>{{Tool::YtDlp, true, {}, false}}));
    EXPECT_EQ(test::read_file(tools / kYtDlp), "yt-dlp 2");
    EXPECT_EQ(test::read_file(tools / "previous" / kYtDlp), "yt-dlp 1");
    run = update_yt_dlp();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->steps, (std::vector<ToolStep>{{Tool::YtDlp, true, {}, true}}));

    ASSERT_TRUE(use_previous_tool(Language::English, context(), Tool::YtDlp));
    EXPECT_EQ(test::read_file(tools / kYtDlp), "yt-dlp 1");
    EXPECT_EQ(test::read_file(tools / "previous" / kYtDlp), "yt-dlp 2");
    ToolRecords records = load_tool_records(tools.path());
    const auto installed = installed_tools(context(), records);
    EXPECT_EQ(installed.front().version, "yt-dlp 1");
    EXPECT_EQ(installed.front().previous_version, "yt-dlp 2");
    EXPECT_EQ(yt_dlp_freshness(), ToolFreshness::UpdateAvailable);
    ASSERT_TRUE(use_previous_tool(Language::English, context(), Tool::YtDlp));
    EXPECT_EQ(test::read_file(tools / kYtDlp), "yt-dlp 2");
}

// A new yt-dlp.exe that does not run is kept out.
TEST_F(ToolsWin32, ANewToolThatDoesNotRunIsKeptOut) {
    publish("yt-dlp 1");
    ASSERT_TRUE(update_yt_dlp());
    publish("broken yt-dlp");
    auto run = update_yt_dlp();
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->steps.front().failure);
    EXPECT_EQ(failure_text(Language::English, *run->steps.front().failure),
              "The new yt-dlp did not run (exit code: 1); the installed one stays");
    EXPECT_EQ(test::read_file(tools / kYtDlp), "yt-dlp 1");
    EXPECT_FALSE(std::filesystem::exists(tools / "incoming"));
}

// The proxy of the settings stands in for the system's: the requests tunnel through it.
TEST_F(ToolsWin32, TheProxyOfTheSettingsIsUsed) {
    const std::string proxy_port = test::read_file(host_dir / "proxy_port");
    ASSERT_FALSE(proxy_port.empty());
    publish("yt-dlp 1");
    ToolContext through = context();
    // Named apart from the host: Wine's WinHTTP tunnels only to a host of another name.
    through.proxy = "http://localhost:" + proxy_port;
    const std::string before = test::read_file(host_dir / "proxy.log");
    auto run = install_tools_watched(Language::English, through, {}, InstallChoice{{Tool::YtDlp}});
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->complete()) << failure_text(Language::English,
                                                 run->steps.front().failure.value_or(Failure{}));
    const std::string connect = "CONNECT 127.0.0.1:" + port + " HTTP/1.1\n";
    // One tunnel per request, or one for both where WinHTTP keeps the connection (Wine).
    const std::string log = test::read_file(host_dir / "proxy.log");
    ASSERT_TRUE(log.starts_with(before)) << log;
    const std::string tunnels = log.substr(before.size());
    EXPECT_TRUE(tunnels == connect || tunnels == connect + connect) << tunnels;
    // A SOCKS proxy is one WinHTTP cannot use: said so, nothing replaced.
    through.proxy = "socks5://localhost:" + proxy_port;
    publish("yt-dlp 2");
    run = install_tools_watched(Language::English, through, {}, InstallChoice{{Tool::YtDlp}});
    ASSERT_TRUE(run);
    const std::string refused =
        failure_text(Language::English, run->steps.front().failure.value_or(Failure{}));
    EXPECT_NE(refused.find("WinHTTP cannot use a socks5 proxy"), std::string::npos) << refused;
    EXPECT_EQ(test::read_file(tools / kYtDlp), "yt-dlp 1");
}

}  // namespace
}  // namespace korvane

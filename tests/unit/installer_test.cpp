// The texts the installer and the release fetch put in front of the user.
#include "tools/installer.h"

#include <gtest/gtest.h>

#include "platform/https.h"
#include "support/job_error.h"

namespace korvane {
namespace {

// Both figures are byte counts, shown in MiB of 1,048,576 bytes with one decimal. The total is
// optional, so the text and the fraction each need an answer without one.
TEST(TransferText, NamesTheToolAndHowFar) {
    constexpr std::uint64_t kMiB = 1 << 20;
    // 12,897,485 bytes is a hair over 12.3 times 1,048,576, so it prints as 12.3; a whole number
    // of MiB keeps its decimal, as in 41.0.
    EXPECT_EQ(transfer_text(Tool::Deno, 12'897'485, 41 * kMiB), "Deno 12.3/41.0 MiB");
    EXPECT_EQ(transfer_text(Tool::Ffmpeg, 0, 98 * kMiB), "FFmpeg 0.0/98.0 MiB");
    EXPECT_EQ(transfer_text(Tool::YtDlp, 3 * kMiB / 2, std::nullopt), "yt-dlp 1.5 MiB");
    EXPECT_EQ(transfer_fraction(50, 200), 0.25f);
    // An unknown total gives 0, and so does a total of 0: a plain floating-point 0/0 would be NaN,
    // which equals nothing.
    EXPECT_EQ(transfer_fraction(50, std::nullopt), 0.0f);
    EXPECT_EQ(transfer_fraction(0, 0), 0.0f);
}

// The status at a run's end says what happened, in both languages.
TEST(InstallStatusText, SaysWhatTheRunDid) {
    const std::string offline =
        "Could not reach github.com: the name could not be resolved (no network connection?)";
    const auto ok = [](Tool tool) { return ToolStep{tool, true, {}}; };
    // present stays true when a failed update leaves a tool in place, and is false when a failed
    // install leaves none. It picks the wording: one failure with present true beside good steps
    // reads as a partial success, but one with present false makes the whole run read as failed.
    const auto failed = [](Tool tool, std::string why, bool present = true) {
        return ToolStep{tool, present, Failure{FailureCode::Text, {}, std::move(why)}};
    };
    // Equal reasons are merged behind a list of tools (yt-dlp, ffmpeg/ffprobe: A), and different
    // ones are kept apart by a semicolon. The count is of steps without a failure, so three steps
    // with two failures read as 1 of 3. When every step fails, the count is left out.
    const struct {
        const char* name;
        Language language;
        Cancellable<InstallSummary> outcome;
        std::string status;
    } cases[] = {
        {"Complete", Language::English,
         InstallSummary{{ok(Tool::YtDlp), ToolStep{Tool::Deno, false, {}}, ok(Tool::Ffmpeg)}},
         "Tool install/update complete."},
        {"OneUpdateFailed", Language::English,
         InstallSummary{
             {ok(Tool::YtDlp), ok(Tool::Deno), failed(Tool::Ffmpeg, "Checksum mismatch")}},
         "Updated 2 of 3 tools; failed: ffmpeg/ffprobe: Checksum mismatch"},
        {"TwoFailedAlike", Language::English,
         InstallSummary{{failed(Tool::YtDlp, "A"), ok(Tool::Deno), failed(Tool::Ffmpeg, "A")}},
         "Updated 1 of 3 tools; failed: yt-dlp, ffmpeg/ffprobe: A"},
        {"TwoFailedApart", Language::English,
         InstallSummary{{failed(Tool::YtDlp, "A"), failed(Tool::Deno, "B"), ok(Tool::Ffmpeg)}},
         "Updated 1 of 3 tools; failed: yt-dlp: A; deno: B"},
        {"EveryUpdateFailed", Language::English,
         InstallSummary{{failed(Tool::YtDlp, offline), failed(Tool::Deno, offline),
                         failed(Tool::Ffmpeg, offline)}},
         "Tool install/update failed: yt-dlp, deno, ffmpeg/ffprobe: " + offline},
        {"AnInstallFailed", Language::English,
         InstallSummary{{ok(Tool::YtDlp), failed(Tool::Deno, offline, false)}},
         "Tool install/update failed: deno: " + offline},
        {"TheFirstInstallFailed", Language::English,
         InstallSummary{{failed(Tool::YtDlp, offline, false)}},
         "Tool install/update failed: yt-dlp: " + offline},
        {"Cancelled", Language::English, std::unexpected(JobError(Cancelled{})),
         "Tool install/update cancelled."},
        {"NoFolder", Language::English,
         std::unexpected(JobError(std::string("Unable to determine local install location"))),
         "Tool install/update failed: Unable to determine local install location"},
        {"JapaneseComplete", Language::Japanese, InstallSummary{{ok(Tool::YtDlp)}},
         "ツールのインストール/更新が完了しました。"},
        {"JapaneseOneUpdateFailed", Language::Japanese,
         InstallSummary{
             {ok(Tool::YtDlp), ok(Tool::Deno), failed(Tool::Ffmpeg, "Checksum mismatch")}},
         "3 個のツールのうち 2 個を更新しました。失敗: ffmpeg/ffprobe: Checksum mismatch"},
        {"JapaneseEveryUpdateFailed", Language::Japanese,
         InstallSummary{{failed(Tool::YtDlp, offline), failed(Tool::Deno, offline),
                         failed(Tool::Ffmpeg, offline)}},
         "ツールのインストール/更新に失敗しました: yt-dlp, deno, ffmpeg/ffprobe: " + offline},
        {"JapaneseCancelled", Language::Japanese, std::unexpected(JobError(Cancelled{})),
         "ツールのインストール/更新は中止されました。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_status_text(c.language, c.outcome), c.status) << c.name;
        // The row's name is part of the test: one ending in Complete expects complete() to be
        // true, and the others expect false, so name new rows with care. The outcome is tested
        // first because one that holds an error has no summary to ask.
        EXPECT_EQ(c.outcome && c.outcome->complete(),
                  std::string_view(c.name).ends_with("Complete"))
            << c.name;
    }
}

// Scheme, user name, port, path and query fall away. An IPv6 host keeps its brackets, and the
// colons inside them do not start a port.
TEST(UrlHost, TakesTheHostAlone) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://github.com/yt-dlp/yt-dlp/releases", "github.com"},
        {"https://127.0.0.1:8443/files/a", "127.0.0.1"},
        {"https://user@example.org?x", "example.org"},
        {"https://[::1]:443/a", "[::1]"},
        {"https://example.org", "example.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
}

// Each failure names the host, in the window's language.
TEST(HttpsFailureText, SaysWhatHappenedAndNamesTheHost) {
    // The messages quote these limits: 1500 ms prints as 1.5 s, and 512 shifted left by 20 bits,
    // which is 536,870,912 bytes, as 512 MiB. Change one and its rows below must change in both
    // languages.
    HttpsGet request;
    request.limits.timeout = std::chrono::seconds(30);
    request.limits.stall_limit = std::chrono::milliseconds(1500);
    request.limits.max_body = std::uint64_t{512} << 20;
    const std::string url = "https://github.com/a";
    const struct {
        HttpsFailure failure;
        std::string english;
        std::string japanese;
    } cases[] = {
        {HttpsFailure::NameNotResolved,
         "Could not reach github.com: the name could not be resolved (no network connection?)",
         "github.com に接続できませんでした: 名前を解決できません "
         "(ネットワークに接続されていますか?)"},
        {HttpsFailure::ConnectionRefused, "Could not reach github.com: the connection was refused",
         "github.com に接続できませんでした: 接続を拒否されました"},
        {HttpsFailure::Unreachable,
         "Could not reach github.com: no route to it (no network connection?)",
         "github.com に接続できませんでした: 経路がありません (ネットワークに接続されていますか?)"},
        {HttpsFailure::ConnectionFailed,
         "Could not reach github.com: the connection could not be made",
         "github.com に接続できませんでした: 接続を確立できません"},
        {HttpsFailure::NoAnswer, "Could not reach github.com: no answer within 30 s",
         "github.com に接続できませんでした: 30 s 以内に応答がありませんでした"},
        {HttpsFailure::Stalled, "The download from github.com stopped: nothing arrived for 1.5 s",
         "github.com からのダウンロードが止まりました: 1.5 s の間何も届きませんでした"},
        {HttpsFailure::TooLarge,
         "The download from github.com is larger than the limit of 512 MiB: " + url,
         "github.com からのダウンロードが上限 512 MiB: " + url + " を超えています"},
    };
    for (const auto& c : cases) {
        // The failure is built once, with no language given, and put into words twice, so it has
        // to carry whatever both wordings need.
        const Failure failure = https_failure(c.failure, url, request);
        EXPECT_EQ(failure_text(Language::English, failure), c.english);
        EXPECT_EQ(failure_text(Language::Japanese, failure), c.japanese);
    }
}

}  // namespace
}  // namespace korvane

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "localization/catalogue.h"
#include "yt_dlp/diagnosis.h"
#include "yt_dlp/error_line.h"

namespace korvane {
namespace {

constexpr std::string_view kProxy = "http://127.0.0.2:41999";

// One of yt-dlp's error lines, word for word as the versions at hand print it (Debian's
// 2023.03.04 and the current release; "both" where they say the same), with the warning
// before it where one tells why, and what the table makes of it.
struct Case {
    std::string_view what;
    std::string_view line;
    Diagnosis code;
    std::string subject = {};
    std::string_view warning = {};
    std::string_view proxy = {};
    bool without_ffmpeg = false;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"cookies not found, current",
         "ERROR: could not find firefox cookies database in '/h/.config/mozilla/firefox', "
         "'/h/.mozilla/firefox'",
         Diagnosis::CookiesNotFound},
        {"cookies locked (Chromium on Windows), current",
         "ERROR: Could not copy Chrome cookie database. See  "
         "https://github.com/yt-dlp/yt-dlp/issues/7271  for more info",
         Diagnosis::CookiesLocked},
        {"cookies encrypted (Chromium on Windows), current",
         "ERROR: Failed to decrypt with DPAPI. See  "
         "https://github.com/yt-dlp/yt-dlp/issues/10927  for more info",
         Diagnosis::CookiesEncrypted},
        {"cookies file not Netscape, both",
         "ERROR: '/h/c.txt' does not look like a Netscape format cookies file",
         Diagnosis::CookiesBadFile},
        {"keyring unreadable, both", "ERROR: failed to read from keyring",
         Diagnosis::CookiesUnreadable},
        {"bot check, current",
         "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\xE2\x80\x99re not a bot. Use "
         "--cookies-from-browser or --cookies for the authentication. See  "
         "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to "
         "manually pass cookies. Also see  "
         "https://github.com/yt-dlp/yt-dlp/wiki/Extractors#exporting-youtube-cookies  for tips "
         "on effectively exporting YouTube cookies",
         Diagnosis::BotCheck},
        {"bot check, 2023.03.04 (the site's words as they come)",
         "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\xE2\x80\x99re not a bot. This "
         "helps protect our community. Learn more",
         Diagnosis::BotCheck},
        {"login required, both",
         "ERROR: [vimeo] 76979871: This video is only available for registered users. Use "
         "--cookies, --cookies-from-browser, --username and --password, --netrc-cmd, or --netrc "
         "(vimeo) to provide account credentials",
         Diagnosis::LoginRequired},
        {"login details needed, current",
         "ERROR: [youtube:tab] UUMO: Login details are needed to download this content. Use "
         "--cookies-from-browser or --cookies for the authentication",
         Diagnosis::LoginRequired},
        {"members only, both",
         "ERROR: [youtube] abcdefghijk: Join this channel to get access to members-only content "
         "like this video, and other exclusive perks.",
         Diagnosis::MembersOnly},
        {"private, both",
         "ERROR: [youtube] abcdefghijk: Private video. Sign in if you've been granted access to "
         "this video. Use --cookies-from-browser or --cookies for the authentication",
         Diagnosis::PrivateVideo},
        {"age, both",
         "ERROR: [youtube] abcdefghijk: Sign in to confirm your age. This video may be "
         "inappropriate for some users. Use --cookies-from-browser or --cookies for the "
         "authentication",
         Diagnosis::AgeRestricted},
        {"no JavaScript runtime, current: the warning tells why no format was found",
         "ERROR: [youtube] abcdefghijk: Requested format is not available. Use --list-formats "
         "for a list of available formats",
         Diagnosis::NoJavaScriptRuntime, "",
         "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is "
         "enabled by default; to use another runtime add  --js-runtimes RUNTIME[:PATH]  to your "
         "command/config. YouTube extraction without a JS runtime has been deprecated, and some "
         "formats may be missing. See  https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details "
         "on installing one"},
        {"n challenge, current",
         "ERROR: [youtube] abcdefghijk: Requested format is not available. Use --list-formats "
         "for a list of available formats",
         Diagnosis::SignatureFailed, "",
         "WARNING: [youtube] abcdefghijk: n challenge solving failed: Some formats may be "
         "missing. Ensure you have a supported JavaScript runtime and challenge solver script "
         "distribution installed."},
        {"nsig, 2023.03.04",
         "ERROR: [youtube] abcdefghijk: Requested format is not available. Use --list-formats "
         "for a list of available formats",
         Diagnosis::SignatureFailed, "",
         "WARNING: [youtube] abcdefghijk: nsig extraction failed: You may experience throttling "
         "for some formats"},
        {"format not available, both",
         "ERROR: [generic] manifest: Requested format is not available. Use --list-formats for a "
         "list of available formats",
         Diagnosis::FormatUnavailable},
        {"format not available without FFmpeg",
         "ERROR: [generic] manifest: Requested format is not available. Use --list-formats for a "
         "list of available formats",
         Diagnosis::FfmpegMissing, "", "", "", true},
        {"extractor, both",
         "ERROR: [youtube] abcdefghijk: Unable to extract yt initial data; please report this "
         "issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate "
         "issue template. Confirm you are on the latest version using  yt-dlp -U",
         Diagnosis::ExtractorFailed},
        {"HTTP 403, both", "ERROR: unable to download video data: HTTP Error 403: Forbidden",
         Diagnosis::Forbidden},
        {"FFmpeg missing for a merge, both",
         "ERROR: You have requested merging of multiple formats but ffmpeg is not installed. "
         "Aborting due to --abort-on-error",
         Diagnosis::FfmpegMissing},
        {"FFmpeg missing for a post-processor, both",
         "ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install or provide the "
         "path using --ffmpeg-location",
         Diagnosis::FfmpegMissing},
        {"FFmpeg failing, both", "ERROR: Postprocessing: Conversion failed!",
         Diagnosis::FfmpegFailed},
        {"HTTP 404, 2023.03.04",
         "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found "
         "(caused by <HTTPError 404: 'File not found'>); please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue "
         "template. Confirm you are on the latest version using  yt-dlp -U",
         Diagnosis::NotFound},
        {"HTTP 404, current",
         "ERROR: [generic] missing: Unable to download webpage: HTTP Error 404: File not found "
         "(caused by <HTTPError 404: File not found>)",
         Diagnosis::NotFound},
        {"unsupported URL, both", "ERROR: Unsupported URL: https://example.com/page",
         Diagnosis::UnsupportedUrl},
        {"no video, both",
         "ERROR: [generic] page: No video formats found!; please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue "
         "template. Confirm you are on the latest version using  yt-dlp -U",
         Diagnosis::NoVideo},
        {"removed, both",
         "ERROR: [youtube] abcdefghijk: Video unavailable. This video has been removed by the "
         "uploader",
         Diagnosis::VideoUnavailable},
        {"HTTP 429, both",
         "ERROR: [generic] x: Unable to download webpage: HTTP Error 429: Too Many Requests",
         Diagnosis::RateLimited},
        {"rate-limited for up to an hour, current",
         "ERROR: [youtube] abcdefghijk: This content isn't available, try again later. The "
         "current session has been rate-limited by YouTube for up to an hour. It is recommended "
         "to use `-t sleep` to add a delay between video requests to avoid exceeding the rate "
         "limit. For more information, refer to  "
         "https://github.com/yt-dlp/yt-dlp/wiki/Extractors#this-content-isnt-available-try-"
         "again-later",
         Diagnosis::RateLimited, "60"},
        {"geo-blocked by the uploader, both",
         "ERROR: [youtube] abcdefghijk: The uploader has not made this video available in your "
         "country",
         Diagnosis::GeoBlocked},
        {"geo restriction, both",
         "ERROR: [tv4] 123: This video is not available from your location due to geo "
         "restriction",
         Diagnosis::GeoBlocked},
        {"live event yet to begin, both",
         "ERROR: [youtube] abcdefghijk: This live event will begin in 3 hours.",
         Diagnosis::LiveNotStarted},
        {"a premiere, both", "ERROR: [youtube] abcdefghijk: Premieres in 10 hours",
         Diagnosis::Premiere},
        {"disk full, both", "ERROR: unable to write data: [Errno 28] No space left on device",
         Diagnosis::DiskFull, "/out"},
        {"read-only folder, both",
         "ERROR: unable to open for writing: [Errno 30] Read-only file system: 'clip.mp4.part'",
         Diagnosis::PermissionDenied, "/out"},
        {"not permitted, both",
         "ERROR: unable to open for writing: [Errno 1] Operation not permitted: 'clip.mp4.part'",
         Diagnosis::PermissionDenied, "/out"},
        {"permission denied, both",
         "ERROR: unable to open for writing: [Errno 13] Permission denied: 'clip.mp4.part'",
         Diagnosis::PermissionDenied, "/out"},
        {"name too long, both",
         "ERROR: unable to open for writing: [Errno 36] File name too long: "
         "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.mp4.part'",
         Diagnosis::NameTooLong},
        {"proxy refusing, current",
         "ERROR: [generic] clip: Unable to download webpage: ('Unable to connect to proxy', "
         "NewConnectionError(\"HTTPConnection(host='127.0.0.2', port=41999): Failed to establish "
         "a new connection: [Errno 111] Connection refused\")) (caused by ProxyError('(\\'Unable "
         "to connect to proxy\\', NewConnectionError(\"HTTPConnection(host=\\'127.0.0.2\\', "
         "port=41999): Failed to establish a new connection: [Errno 111] Connection "
         "refused\"))')); please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue "
         "template. Confirm you are on the latest version using  yt-dlp -U",
         Diagnosis::ProxyUnreachable, "127.0.0.2", "", kProxy},
        {"proxy refusing, 2023.03.04 (which names no proxy)",
         "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] "
         "Connection refused> (caused by URLError(ConnectionRefusedError(111, 'Connection "
         "refused')))",
         Diagnosis::ProxyUnreachable, "127.0.0.2", "", kProxy},
        {"SOCKS proxy refusing, current",
         "ERROR: [generic] clip: Unable to download webpage: SocksHTTPConnection(host='127.0.0.1', "
         "port=9): Failed to establish a new connection: [Errno 111] Connection refused (caused "
         "by TransportError(\"SocksHTTPConnection(host='127.0.0.1', port=9): Failed to establish "
         "a new connection: [Errno 111] Connection refused\"))",
         Diagnosis::ProxyUnreachable, "127.0.0.2", "", "socks5://user:secret@127.0.0.2:41999"},
        {"proxy from the environment, current",
         "ERROR: [generic] clip: Unable to download webpage: ('Unable to connect to proxy', "
         "NewConnectionError(\"HTTPConnection(host='10.1.2.3', port=3128): Failed\"))",
         Diagnosis::ProxyUnreachable, "10.1.2.3"},
        {"refused without a proxy, 2023.03.04",
         "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] "
         "Connection refused> (caused by URLError(ConnectionRefusedError(111, 'Connection "
         "refused')))",
         Diagnosis::ConnectionRefused, "127.0.0.1"},
        {"refused without a proxy, current",
         "ERROR: [generic] clip: Unable to download webpage: HTTPConnection(host='127.0.0.1', "
         "port=9): Failed to establish a new connection: [Errno 111] Connection refused (caused "
         "by TransportError(\"HTTPConnection(host='127.0.0.1', port=9): Failed to establish a "
         "new connection: [Errno 111] Connection refused\"))",
         Diagnosis::ConnectionRefused, "127.0.0.1"},
        {"name not resolved, 2023.03.04",
         "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or "
         "service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))",
         Diagnosis::NameNotResolved, "127.0.0.1"},
        {"no route, 2023.03.04",
         "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 101] Network "
         "is unreachable> (caused by URLError(OSError(101, 'Network is unreachable')))",
         Diagnosis::Unreachable, "127.0.0.1"},
        {"an extractor's JSON over a network that failed, current",
         "ERROR: [youtube] abcdefghijk: Unable to download JSON metadata: <urlopen error [Errno "
         "-3] Temporary failure in name resolution>",
         Diagnosis::NameNotResolved, "127.0.0.1"},
        {"no answer in time, both",
         "ERROR: [generic] x: Unable to download webpage: The read operation timed out",
         Diagnosis::NoAnswerInTime, "127.0.0.1"},
        {"a reason the table does not know", "ERROR: [foo] 12: Something new went wrong",
         Diagnosis::Unknown},
    };
    return table;
}

TEST(Diagnosis, ReadsEachFailureFromYtDlpsOwnWords) {
    for (const Case& c : cases()) {
        // As the reader takes it: the reason from the error line, without yt-dlp's advice.
        const auto reason = yt_dlp_error_reason(c.line);
        ASSERT_TRUE(reason) << c.what;
        const Diagnosed diagnosed = diagnose(*reason, c.warning,
                                             {.url = "http://127.0.0.1:9/clip.mp4",
                                              .proxy = c.proxy,
                                              .folder = "/out",
                                              .without_ffmpeg = c.without_ffmpeg});
        EXPECT_EQ(diagnosis_name(diagnosed.code), diagnosis_name(c.code)) << c.what;
        EXPECT_EQ(diagnosed.subject, c.subject) << c.what;
    }
}

// At least twenty failures told apart, each with words in both languages; a button for each
// fix they offer.
TEST(Diagnosis, EveryCodeHasWordsInBothLanguagesAndItsFixesButtons) {
    std::set<std::string_view> names;
    for (const Case& c : cases())
        names.insert(diagnosis_name(c.code));
    EXPECT_GE(names.size(), 21u) << "twenty codes and Unknown";
    for (auto n = static_cast<int>(Diagnosis::Unknown);
         n <= static_cast<int>(Diagnosis::NoAnswerInTime); ++n) {
        const auto code = static_cast<Diagnosis>(n);
        EXPECT_TRUE(names.contains(diagnosis_name(code))) << "no case of " << diagnosis_name(code);
        for (const Language language : {Language::English, Language::Japanese}) {
            const std::string words = diagnosis_text(language, {code, "host.example", "words"});
            EXPECT_FALSE(words.empty()) << diagnosis_name(code);
            EXPECT_EQ(words.find('{'), std::string::npos) << words;
        }
        for (const FixAction fix : diagnosis_fixes(code))
            for (const Language language : {Language::English, Language::Japanese})
                EXPECT_FALSE(tr(language, fix_action_key(fix)).empty()) << fix_action_key(fix);
    }
    // The three of the cookies that Chromium locks or encrypts on Windows.
    const auto locked = diagnosis_fixes(Diagnosis::CookiesLocked);
    EXPECT_EQ(std::vector<FixAction>(locked.begin(), locked.end()),
              (std::vector<FixAction>{FixAction::UseFirefoxCookies, FixAction::ChooseCookiesFile,
                                      FixAction::CloseBrowserAndRetry}));
    EXPECT_TRUE(diagnosis_fixes(Diagnosis::NotFound).empty()) << "plain words alone";
}

// The words name what failed: the proxy's host, never the site's; the folder; the time.
TEST(Diagnosis, WordsNameTheProxyTheFolderAndTheWait) {
    const Diagnosed proxy = diagnose(
        "[generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection "
        "refused>",
        "", {.url = "http://127.0.0.1:9/clip.mp4", .proxy = "http://u:p@127.0.0.2:41999"});
    for (const Language language : {Language::English, Language::Japanese}) {
        const std::string words = diagnosis_text(language, proxy);
        EXPECT_NE(words.find("127.0.0.2"), std::string::npos) << words;
        EXPECT_EQ(words.find("127.0.0.1"), std::string::npos) << words;
        EXPECT_EQ(words.find("u:p"), std::string::npos) << words;
    }
    EXPECT_EQ(diagnosis_text(Language::English,
                             diagnose("unable to open for writing: [Errno 30] Read-only file "
                                      "system: 'clip.mp4.part'",
                                      "", {.folder = "/media/videos"})),
              "The folder /media/videos cannot be written (read-only, or not yours). Choose "
              "another output folder.");
    EXPECT_EQ(diagnosis_text(Language::English,
                             diagnose("rate-limited by YouTube for up to an hour", "", {})),
              "The site is limiting requests from this connection for up to 60 minutes. Try "
              "again later.");
}

// An unknown reason keeps yt-dlp's words, without its jargon.
TEST(Diagnosis, UnknownReasonsKeepYtDlpsWordsWithoutJargon) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[generic] missing: Something odd", "Something odd"},
        {"ERROR: [youtube] abc: Something odd", "Something odd"},
        {"[generic] Unable to do it: because", "Unable to do it: because"},
        {"Something odd: <urlopen error oops>", "Something odd: oops"},
        {"plain words", "plain words"},
    };
    for (const auto& [reason, words] : cases) {
        EXPECT_EQ(without_jargon(reason), words);
        for (const Language language : {Language::English, Language::Japanese})
            EXPECT_EQ(diagnosis_text(language, diagnose(reason, "", {})), words);
    }
}

TEST(Diagnosis, SuggestedWaits) {
    EXPECT_EQ(suggested_wait_minutes("for up to an hour"), 60);
    EXPECT_EQ(suggested_wait_minutes("try again in 5 minutes"), 5);
    EXPECT_EQ(suggested_wait_minutes("Retry after 90 seconds"), 2);
    EXPECT_EQ(suggested_wait_minutes("wait 2 hours"), 120);
    EXPECT_EQ(suggested_wait_minutes("HTTP Error 429: Too Many Requests"), std::nullopt);
}

}  // namespace
}  // namespace korvane

// Every text the window draws reaches the font: drawn headless with a font that starts with
// Latin-1 alone and gains exactly the characters the views noted, no field, row, tooltip,
// status or card shows the font's fallback glyph.
#include <gtest/gtest.h>

#include <imgui.h>

#include <set>
#include <string>
#include <string_view>

#include "app/app.h"
#include "common/channel.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/widgets.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

// The missing-glyph mark: a quad at texture coordinates no real glyph has.
constexpr float kFallbackUv = 1.0f;

// The built-in font (ASCII and Latin-1), with U+FFFD as its fallback glyph: the
// characters noted are added to it with the shape of 'X'.
struct GrowingFont {
    ImFontAtlas atlas;
    ImFont* font = nullptr;
    std::set<unsigned int> added;

    GrowingFont() {
        font = atlas.AddFontDefault();
        atlas.Build();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        const ImFontGlyph x = *font->FindGlyph('X');
        font->AddGlyph(nullptr, 0xFFFD, x.X0, x.Y0, x.X1, x.Y1, kFallbackUv, kFallbackUv,
                       kFallbackUv, kFallbackUv, x.AdvanceX);
        font->FallbackChar = 0xFFFD;  // kept from the build ('?') unless set
        font->BuildLookupTable();
        IM_ASSERT(font->FallbackGlyph->U0 == kFallbackUv);
    }
    // Adds what was noted; whether anything was new.
    bool add(const std::set<unsigned int>& noted) {
        const ImFontGlyph x = *font->FindGlyph('X');
        bool grew = false;
        for (const unsigned int c : noted) {
            if (c > 0xFFFF || font->FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
            // Texture coordinates of its own, so that the test can find the text again.
            const float u = 0.5f + static_cast<float>(added.size()) / 65536.0f;
            added.insert(c);
            font->AddGlyph(nullptr, static_cast<ImWchar>(c), x.X0, x.Y0, x.X1, x.Y1, u, 0.0f, u,
                           0.5f, x.AdvanceX);
            grew = true;
        }
        if (grew) font->BuildLookupTable();
        return grew;
    }
};

std::size_t fallback_quads() {
    std::size_t count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            count += v.uv.x == kFallbackUv && v.uv.y == kFallbackUv ? 1 : 0;
    return count / 4;
}

constexpr const char* kProbed =
    R"({"title":"夜の散歩 — 東京","uploader":"投稿者さん","duration":65,
        "subtitles":{"ja":[{"ext":"vtt"}]},"automatic_captions":{"ko":[{"ext":"vtt"}]},
        "formats":[{"format_id":"720","ext":"mp4","vcodec":"avc1","acodec":"none",
                    "height":720,"filesize":20000000}]})";

struct DrawnText : testing::Test {
    GrowingFont font;
    test::TempDir dir;
    test::HeadlessUi ui{font.atlas};
    std::set<unsigned int> noted;
    DrawnTextScope scope{[this](std::string_view text) {
        for (const char* p = text.data(); p < text.data() + text.size();) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, text.data() + text.size());
            if (c >= 0x80) noted.insert(c);
        }
    }};
    test::FakeJobs jobs;
    std::optional<App> app;
    korvane::MainWindow view;
    std::vector<JobEventSender> senders;

    void SetUp() override {
        AppServices services;
        services.tools.directory = dir.path();
        services.show_in_folder = [](const std::filesystem::path&) {
            return std::expected<void, Failure>();
        };
        services.start_job = jobs.starter();
        app.emplace(std::move(services));
        ui.resize({900, 1600});  // room for every row, the card and the options unscrolled
    }
    void frame() {
        ui.frame([this] { draw_frame(view, *app); });
    }
    // Frames until the font has every character noted, as the window adds them between frames.
    void draw_until_settled() {
        frame();
        for (int i = 0; i < 5 && font.add(noted); ++i)
            frame();
        frame();
    }
    void hover(std::string_view text) {
        const auto at = ui.find(text, false);
        ASSERT_TRUE(at) << text;
        ui.move(at->centre());
        frame();
        frame();
    }
    // A queue item as a running job reports it.
    JobEventSender& add_item(std::string url) {
        const std::string field = app->settings().url;
        app->edit_settings().url = std::move(url);
        app->queue_links();
        app->edit_settings().url = field;
        return senders.emplace_back(std::move(jobs.started.back().events));
    }
};

TEST_F(DrawnText, EveryFieldRowTooltipStatusAndCardHasItsGlyphs) {
    app->edit_settings().language = Language::Japanese;
    app->edit_settings().output_directory = "/home/利用者/ダウンロード";
    app->edit_settings().downloads_at_once = 4;
    ASSERT_TRUE(
        test::show_probe_answer(*app, jobs, "https://v/動画",
                                std::make_shared<const ProbeResult>(*parse_probe_json(kProbed))));

    add_item("https://v/完了")
        .send({JobEvent::StageChanged{
            Stage::Downloading, StreamRole::Whole, {}, "/v/完了した動画.mp4", "完了した動画"}});
    senders.back().send({JobEvent::Finished{}});
    add_item("https://v/失敗")
        .send({JobEvent::Failure{"Невозможно получить видео: 地域制限 — " + std::string(40, 'x') +
                                 " 終わり"}});
    senders.back().send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
    add_item("https://v/実行中")
        .send({JobEvent::StageChanged{
            Stage::Downloading, StreamRole::Video, {}, "/v/実行中の動画.f1.mp4", "実行中の動画"}});
    senders.back().send({JobEvent::Log{"[download] 実行中の動画の行 ελληνικά"}});
    app->edit_settings().downloads_at_once = 1;  // the next one waits
    app->edit_settings().url = "https://v/待機中の動画";
    app->queue_links();
    app->edit_settings().url = "https://v/動画";
    // Options that would start nothing, set once the rows are there: only their text counts.
    DownloadOptions& options = app->edit_settings().options;
    options.subtitles = SubtitleChoice::Languages;
    options.subtitle_languages = "ja,한국어";
    options.cookies = CookieSource::File;
    options.cookies_file = "/home/利用者/クッキー/cookies.txt";
    options.proxy = "socks5://代理.example:1080";
    options.limit_rate = "５M";
    ui.move({1, 1});
    draw_until_settled();
    const auto options_header = ui.find(tr(Language::Japanese, "options"));
    ASSERT_TRUE(options_header);
    ui.move(options_header->centre());
    frame();
    ui.set_button(ImGuiMouseButton_Left, true);
    frame();
    ui.set_button(ImGuiMouseButton_Left, false);
    frame();
    ui.move({1, 1});
    draw_until_settled();
    EXPECT_EQ(fallback_quads(), 0u) << "the fields, rows, status and card";
    ASSERT_TRUE(ui.shows(tr(Language::Japanese, "proxy"))) << "the options are open";
    for (const char* shown : {"/home/利用者/クッキー/cookies.txt", "socks5://代理.example:1080",
                              "ja,한국어", "夜の散歩 — 東京", "完了した動画", "実行中の動画",
                              "https://v/待機中の動画", "/home/利用者/ダウンロード"})
        EXPECT_TRUE(ui.shows(shown, false)) << shown;

    // The failed row's long reason runs past the row: whole in its tooltip.
    hover("Невозможно");
    draw_until_settled();
    EXPECT_EQ(fallback_quads(), 0u) << "the tooltip";
    EXPECT_TRUE(ui.shows("終わり", false));

    // A picked row's log and status.
    hover("実行中の動画");
    ui.set_button(ImGuiMouseButton_Left, true);
    frame();
    ui.set_button(ImGuiMouseButton_Left, false);
    draw_until_settled();
    EXPECT_EQ(fallback_quads(), 0u) << "the picked row's log";
    EXPECT_TRUE(ui.shows("ελληνικά", false));
}

}  // namespace
}  // namespace korvane

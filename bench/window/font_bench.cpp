// The main thread's CPU for 20,000 CJK characters the window has not drawn before, in a real
// GL window (run under xvfb-run): pasted at once, and arriving over 10 s (a log full of
// titles). The window's fonts add each new glyph alone; beside them, what building the whole
// atlas again each time new characters came (the way before) costs for the same arrivals.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "localization/catalogue.h"
#include "platform/japanese_font.h"
#include "platform/mapped_file.h"
#include "ui/fonts.h"

namespace korvane {
namespace {

constexpr std::size_t kChars = 20'000;
constexpr double kArrivalSeconds = 10.0;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 20,000 ideographs from U+4E00 on, as UTF-8.
std::string cjk_text(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        append_utf8(text, static_cast<char32_t>(0x4E00 + i));
    return text;
}

// The first n characters of text, which holds 3-byte characters only.
std::string_view first_chars(std::string_view text, std::size_t n) {
    return text.substr(0, std::min(text.size(), n * 3));
}

struct Result {
    int frames = 0;
    double cpu_ms = 0;       // main thread, until every glyph is in
    double worst_frame = 0;  // ms of the longest frame's CPU
    double wall_s = 0;       // until every glyph is in
};

void print(const char* what, const Result& r) {
    std::printf("| %s | %d | %.0f ms | %.1f ms | %.1f s |\n", what, r.frames, r.cpu_ms,
                r.worst_frame, r.wall_s);
}

// Frames of the real window until every arrived character is drawn with its own glyph.
// arrived(t) is how many characters have come t seconds in.
template <typename Arrived>
Result run_window_fonts(GLFWwindow* window, WindowFonts& fonts, const std::string& text,
                        Arrived arrived) {
    Result r;
    const double start = now_s();
    std::size_t noted = 0;
    for (;;) {
        const double frame_start = thread_cpu_ms();
        fonts.rebuild_if_needed();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Begin("text");
        const std::string_view shown = first_chars(text, noted);
        ImGui::TextUnformatted(
            shown.data() + shown.size() - std::min<std::size_t>(shown.size(), 300),
            shown.data() + shown.size());
        ImGui::End();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        glfwPollEvents();
        const std::size_t now = arrived(now_s() - start);
        fonts.need_text(first_chars(text, now).substr(noted * 3));
        noted = now;
        const double cost = thread_cpu_ms() - frame_start;
        r.worst_frame = std::max(r.worst_frame, cost);
        r.cpu_ms += cost;
        ++r.frames;
        if (noted == kChars && !fonts.has_pending()) break;
    }
    r.wall_s = now_s() - start;
    return r;
}

// The way before: each frame that brings new characters builds the whole atlas again with
// every character so far (CPU only; the texture upload of each build is not counted).
template <typename Arrived>
Result run_whole_builds(const FontFile& font, Arrived arrived) {
    const auto file = MappedFile::open(font.path);
    Result r;
    if (!file) return r;
    const double start = now_s();
    std::size_t built = 0;
    ImFontGlyphRangesBuilder wanted;
    static const ImWchar kLatin[] = {0x0020, 0x00FF, 0};
    wanted.AddRanges(kLatin);
    while (built < kChars) {
        const std::size_t now = arrived(now_s() - start);
        if (now == built) continue;  // a frame with nothing new costs nothing here
        const double frame_start = thread_cpu_ms();
        for (std::size_t i = built; i < now; ++i)
            wanted.SetBit(static_cast<ImWchar>(0x4E00 + i));
        ImVector<ImWchar> ranges;
        wanted.BuildRanges(&ranges);
        ImFontAtlas atlas;
        ImFontConfig config;
        config.FontNo = font.face_index;
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        config.FontDataOwnedByAtlas = true;
        atlas.AddFontFromMemoryTTF(const_cast<void*>(file->data()), static_cast<int>(file->size()),
                                   16.0f, &config, ranges.Data);
        atlas.Build();
        for (ImFontConfig& added : atlas.ConfigData)
            added.FontData = nullptr;
        built = now;
        const double cost = thread_cpu_ms() - frame_start;
        r.worst_frame = std::max(r.worst_frame, cost);
        r.cpu_ms += cost;
        ++r.frames;
    }
    r.wall_s = now_s() - start;
    return r;
}

int run() {
    const auto font = find_japanese_font();
    if (!font || !glfwInit()) {
        std::fprintf(stderr, "needs a Japanese font and a display\n");
        return 1;
    }
    const std::string text = cjk_text(kChars);
    const auto pasted = [](double) { return kChars; };
    const auto streamed = [](double t) {
        return std::min(
            kChars, static_cast<std::size_t>(t / kArrivalSeconds * static_cast<double>(kChars)));
    };

    std::printf("| what | frames | main-thread CPU | longest frame | until all drawn |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const bool paste : {true, false}) {
        WindowFonts fonts(Language::English, 1.0f);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        GLFWwindow* window = glfwCreateWindow(660, 540, "font bench", nullptr, nullptr);
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        ImGui::CreateContext(fonts.atlas());
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 130");
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        fonts.rebuild_if_needed();
        const Result r = paste ? run_window_fonts(window, fonts, text, pasted)
                               : run_window_fonts(window, fonts, text, streamed);
        print(paste ? "paste of 20,000 CJK characters: glyphs added one by one"
                    : "20,000 CJK characters over 10 s: glyphs added one by one",
              r);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
    }
    print("paste of 20,000 CJK characters: the whole atlas built again (before)",
          run_whole_builds(*font, pasted));
    print("20,000 CJK characters over 10 s: the whole atlas built again (before)",
          run_whole_builds(*font, streamed));
    glfwTerminate();
    return 0;
}

}  // namespace
}  // namespace korvane

int main() {
    return korvane::run();
}

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/app.h"
#include "main/window.h"
#include "platform/clipboard.h"
#include "platform/folder_picker.h"
#include "platform/japanese_font.h"

namespace korvane {

namespace {

constexpr int kWidth = 660;
constexpr int kHeight = 540;
constexpr float kFontSize = 16.0f;
constexpr int kFramesAfterActivity = 3;  // popups size themselves a frame late

std::string glfw_error_text = "Failed to initialise the window system";

class GlfwSession {
  public:
    GlfwSession() : ok_(glfwInit() == GLFW_TRUE) {}
    ~GlfwSession() {
        if (ok_) glfwTerminate();
    }
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

class ImGuiSession {
  public:
    explicit ImGuiSession(GLFWwindow* window) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // keeps nothing on disk
        io.LogFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 130");
    }
    ~ImGuiSession() {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;
};

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || bytes.empty()) return std::nullopt;
    return bytes;
}

// Builds the font atlas for scale (pixels per point), sizes the style to match, uploads the
// atlas and drops the CPU copies: the font file and the atlas pixels are the largest memory
// the window has. The renderer's objects are made here too: left to its first frame, it would
// rebuild the atlas from the input data dropped below and draw every glyph as a block.
void load_fonts(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_DestroyDeviceObjects();
    io.Fonts->Clear();

    bool registered = false;
    if (const auto font = find_japanese_font()) {
        if (auto bytes = read_file(font->path)) {
            ImFontConfig config;
            config.FontNo = font->face_index;
            config.OversampleH =
                1;  // a third of the atlas width; CJK glyphs gain nothing from more
            config.OversampleV = 1;
            config.PixelSnapH = true;
            config.FontDataOwnedByAtlas = true;
            void* data = IM_ALLOC(bytes->size());
            std::memcpy(data, bytes->data(), bytes->size());
            const int size = static_cast<int>(bytes->size());
            bytes.reset();
            registered =
                io.Fonts->AddFontFromMemoryTTF(data, size, kFontSize * scale, &config,
                                               io.Fonts->GetGlyphRangesJapanese()) != nullptr;
        }
    }
    if (!registered) {
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        io.Fonts->AddFontDefault(&config);
    }
    io.Fonts->Build();
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();

    ImGuiStyle fresh;
    fresh.ScaleAllSizes(scale);
    ImGui::GetStyle() = fresh;
}

void centre_on_primary_monitor(GLFWwindow* window) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return;
    int area_x = 0, area_y = 0, area_w = 0, area_h = 0;
    glfwGetMonitorWorkarea(monitor, &area_x, &area_y, &area_w, &area_h);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwSetWindowPos(window, area_x + (area_w - width) / 2, area_y + (area_h - height) / 2);
}

float content_scale(GLFWwindow* window) {
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return std::max(1.0f, std::max(x, y));
}

bool scale_changed = false;

}  // namespace

std::expected<void, std::string> run_window(const IconImage& icon) {
    glfwSetErrorCallback([](int, const char* description) { glfw_error_text = description; });
    GlfwSession glfw;
    if (!glfw.ok()) return std::unexpected(glfw_error_text);

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // 660 x 540 points, not pixels
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "korvane", nullptr, nullptr);
    if (!window) return std::unexpected(glfw_error_text);

    GLFWimage image{icon.width, icon.height, const_cast<unsigned char*>(icon.rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
    centre_on_primary_monitor(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glfwSetWindowContentScaleCallback(window,
                                      [](GLFWwindow*, float, float) { scale_changed = true; });

    ImGuiSession imgui(window);
    float scale = content_scale(window);
    load_fonts(scale);

    AppServices services;
    services.wake = [] { glfwPostEmptyEvent(); };
    services.read_clipboard = [window] { return read_clipboard_text(window); };
    services.pick_folder = [](std::string_view title) { return pick_folder(title); };
    App app(std::move(services));
    app.ui_scale = scale;

    glfwShowWindow(window);
    int frames_left = kFramesAfterActivity;
    while (!glfwWindowShouldClose(window)) {
        // Frames on demand: an idle window sleeps until input or a job's event arrives.
        if (frames_left > 0) {
            glfwPollEvents();
            --frames_left;
        } else {
            if (ImGui::GetIO().WantTextInput)
                glfwWaitEventsTimeout(0.5);  // the caret blinks
            else
                glfwWaitEvents();
            frames_left = kFramesAfterActivity - 1;
        }
        if (glfwWindowShouldClose(window)) break;
        if (scale_changed) {
            scale_changed = false;
            scale = content_scale(window);
            load_fonts(scale);
            app.ui_scale = scale;
        }

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.update();
        ImGui::Render();
        if (ImGui::IsAnyMouseDown() || ImGui::IsAnyItemActive()) frames_left = kFramesAfterActivity;

        int fb_width = 0, fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        glViewport(0, 0, fb_width, fb_height);
        const ImVec4 clear = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
    }
    glfwDestroyWindow(window);
    return {};
}

}  // namespace korvane

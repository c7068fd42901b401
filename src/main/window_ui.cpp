#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/app.h"
#include "main/fonts.h"
#include "main/window.h"
#include "platform/clipboard.h"
#include "platform/folder_picker.h"
#include "platform/japanese_font.h"

namespace korvane {

namespace {

constexpr int kWidth = 660;
constexpr int kHeight = 540;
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
        // Made now, before the fonts: left to the first frame, the renderer would rebuild the
        // atlas from the font data the fonts have already dropped, and draw glyphs as noise.
        ImGui_ImplOpenGL3_CreateDeviceObjects();
    }
    ~ImGuiSession() {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;
};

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

// Characters that may be on screen next frame and might not be in the atlas yet.
void note_visible_text(const App& app, WindowFonts& fonts) {
    static std::size_t log_scanned = 0;
    if (app.log.size() < log_scanned) log_scanned = 0;
    fonts.need_text(std::string_view(app.log).substr(log_scanned));
    log_scanned = app.log.size();
    fonts.need_text(app.url);
    fonts.need_text(app.output_directory);
    fonts.need_text(app.status);
    fonts.need_language(app.language);
}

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
    // Destroyed after the ImGui session below, whose shutdown still sets the window's callbacks
    // and deletes GL objects in its context.
    const std::unique_ptr<GLFWwindow, decltype(&glfwDestroyWindow)> window_owner(window,
                                                                                 glfwDestroyWindow);

    GLFWimage image{icon.width, icon.height, const_cast<unsigned char*>(icon.rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
    centre_on_primary_monitor(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glfwSetWindowContentScaleCallback(window,
                                      [](GLFWwindow*, float, float) { scale_changed = true; });

    ImGuiSession imgui(window);

    AppServices services;
    services.wake = [] { glfwPostEmptyEvent(); };
    services.read_clipboard = [window] { return read_clipboard_text(window); };
    services.pick_folder = [](std::string_view title) { return pick_folder(title); };
    App app(std::move(services));
    WindowFonts fonts;
    fonts.set_scale(content_scale(window));
    fonts.need_language(app.language);
    fonts.rebuild_if_needed();
    app.ui_scale = content_scale(window);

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
            app.ui_scale = content_scale(window);
            fonts.set_scale(app.ui_scale);
        }
        fonts.rebuild_if_needed();

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.update();
        ImGui::Render();
        note_visible_text(app, fonts);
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
    glfwHideWindow(window);  // gone from the screen at once; destroyed after the ImGui session
    app.shutdown();          // a running install is cancelled, not left writing unseen
    return {};
}

}  // namespace korvane

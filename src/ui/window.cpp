#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/window_geometry.h"
#include "platform/clipboard.h"
#include "platform/folder_picker.h"
#include "ui/fonts.h"
#include "ui/window.h"

namespace korvane {

namespace {

constexpr PointSize kDefaultSize{660.0f, 540.0f};
// The smallest window in which every control of both languages still fits.
constexpr PointSize kMinimumSize{560.0f, 420.0f};
constexpr int kFramesAfterInput = 3;            // popups size themselves a frame late
constexpr double kJobFrameInterval = 1.0 / 30;  // a running download draws at most this often
constexpr double kForever = std::numeric_limits<double>::infinity();

// What the window's callbacks and a job's wake-up tell the loop. The callbacks run on the UI
// thread and reach it through the window's user pointer; the wake-up runs on the job's thread
// and holds a share of it, since a job may outlive the window.
struct WindowSignals {
    bool input_arrived = false;
    bool scale_changed = false;
    std::atomic<bool> job_news{false};
};

WindowSignals& signals_of(GLFWwindow* window) {
    return *static_cast<WindowSignals*>(glfwGetWindowUserPointer(window));
}

// GLFW's description of its last error.
std::string glfw_error_text() {
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "Failed to initialise the window system";
}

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
    ImGuiSession(GLFWwindow* window, ImFontAtlas* fonts) {
        ImGui::CreateContext(fonts);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // keeps nothing on disk
        io.LogFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window, true);  // chains to the callbacks set before
        ImGui_ImplOpenGL3_Init("#version 130");
        // Made now, while the atlas still holds its pixels: left to the first frame, the
        // renderer would rebuild the atlas from the font data the fonts have already dropped,
        // and draw glyphs as noise.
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

void note_input(GLFWwindow* window, int, int, int, int) {
    signals_of(window).input_arrived = true;
}

// Every kind of input marks the next frame as one that the user caused. Set before ImGui's
// back end, which calls these after its own.
void watch_input(GLFWwindow* window) {
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { note_input(w, 0, 0, 0, 0); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { note_input(w, 0, 0, 0, 0); });
    glfwSetMouseButtonCallback(window,
                               [](GLFWwindow* w, int, int, int) { note_input(w, 0, 0, 0, 0); });
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { note_input(w, 0, 0, 0, 0); });
    glfwSetKeyCallback(window, note_input);
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { note_input(w, 0, 0, 0, 0); });
}

// Callbacks ImGui's back end does not use.
void watch_window(GLFWwindow* window) {
    glfwSetCursorPosCallback(window,
                             [](GLFWwindow* w, double, double) { note_input(w, 0, 0, 0, 0); });
    glfwSetFramebufferSizeCallback(window,
                                   [](GLFWwindow* w, int, int) { note_input(w, 0, 0, 0, 0); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { note_input(w, 0, 0, 0, 0); });
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float, float) {
        signals_of(w).scale_changed = true;
        signals_of(w).input_arrived = true;
    });
}

std::vector<ScreenArea> screen_areas() {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<ScreenArea> areas;
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    for (int i = 0; i < count; ++i) {
        ScreenArea area;
        glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
        float x = 1.0f, y = 1.0f;
        glfwGetMonitorContentScale(monitors[i], &x, &y);
        area.scale = std::max(1.0f, std::max(x, y));
        if (area.width <= 0 || area.height <= 0) continue;
        // The primary monitor first: a window with no usable saved place is centred on it.
        if (monitors[i] == primary)
            areas.insert(areas.begin(), area);
        else
            areas.push_back(area);
    }
    return areas;
}

PixelRect client_rect(GLFWwindow* window) {
    PixelRect rect;
    glfwGetWindowPos(window, &rect.x, &rect.y);
    glfwGetWindowSize(window, &rect.width, &rect.height);
    return rect;
}

float content_scale(GLFWwindow* window) {
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return std::max(1.0f, std::max(x, y));
}

// No larger than the work area, so that a small screen at a high scale can still hold it.
void set_minimum_size(GLFWwindow* window, float scale) {
    int width = static_cast<int>(std::ceil(kMinimumSize.width * scale));
    int height = static_cast<int>(std::ceil(kMinimumSize.height * scale));
    const std::vector<ScreenArea> areas = screen_areas();
    if (const auto area = monitor_of(client_rect(window), areas)) {
        width = std::min(width, area->width);
        height = std::min(height, area->height);
    }
    glfwSetWindowSizeLimits(window, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

// Puts the hidden window where it was last closed, or centred at the built-in size, and
// always on a monitor's work area.
void place_window(GLFWwindow* window, const AppConfig& config) {
    const std::vector<ScreenArea> areas = screen_areas();
    FrameExtents frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    const PixelRect rect = initial_window_rect(config.window_position, config.window_size,
                                               kDefaultSize, kMinimumSize, areas, frame);
    glfwSetWindowSize(window, rect.width, rect.height);
    glfwSetWindowPos(window, rect.x, rect.y);
}

// The content scale of the monitor the window will open on, before the window exists.
float expected_scale(const AppConfig& config) {
    const std::vector<ScreenArea> areas = screen_areas();
    const PixelRect rect = initial_window_rect(config.window_position, config.window_size,
                                               kDefaultSize, kMinimumSize, areas, FrameExtents{});
    const std::optional<ScreenArea> area = monitor_of(rect, areas);
    return area ? area->scale : 1.0f;
}

// The window's place in points, written only when it moved or changed size.
void remember_place(GLFWwindow* window, App& app) {
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED) || glfwGetWindowAttrib(window, GLFW_MAXIMIZED))
        return;  // keep the last normal place
    const PointPlacement place = window_placement_in_points(client_rect(window), screen_areas());
    if (app.config.window_position == place.position && app.config.window_size == place.size)
        return;
    app.config.window_position = place.position;
    app.config.window_size = place.size;
    app.save_settings();
}

// Characters that may be on screen next frame and might not be in the atlas yet; log_scanned
// is how much of the log earlier calls have looked at.
void note_visible_text(const App& app, WindowFonts& fonts, std::size_t& log_scanned) {
    if (app.log.size() < log_scanned) log_scanned = 0;
    fonts.need_text(std::string_view(app.log).substr(log_scanned));
    log_scanned = app.log.size();
    fonts.need_text(app.url);
    fonts.need_text(app.output_directory);
    fonts.need_text(app.status);
    fonts.need_language(app.language);
}

// Seconds from the last frame until the active text field's caret next shows or hides;
// ImGui shows it while its timer is at most 0, or within 0.8 s of each 1.2 s period.
std::optional<double> caret_edge_after_frame() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.IO.ConfigInputTextCursorBlink || !g.IO.WantTextInput || g.InputTextState.ID == 0 ||
        g.InputTextState.ID != g.ActiveId)
        return std::nullopt;
    const double timer = g.InputTextState.CursorAnim;
    if (timer <= 0.0) return 0.8 - timer;
    const double phase = std::fmod(timer, 1.2);
    return phase <= 0.8 ? 0.8 - phase : 1.2 - phase;
}

// Sleeps until the next frame is due: at once after input, at the caret's next edge while a
// field has the keyboard, and when a running download has news, no sooner than its interval
// after the last frame. Nothing else wakes the window.
void wait_for_next_frame(GLFWwindow* window, const WindowSignals& signals, double last_frame) {
    const std::optional<double> caret = caret_edge_after_frame();
    // A little past the edge, so that the frame lands on the caret's other side.
    const double caret_due = caret ? last_frame + *caret + 0.005 : kForever;
    for (;;) {
        if (signals.input_arrived || glfwWindowShouldClose(window)) return;
        double due = caret_due;
        if (signals.job_news.load()) due = std::min(due, last_frame + kJobFrameInterval);
        const double now = glfwGetTime();
        if (due <= now) return;
        if (due == kForever)
            glfwWaitEvents();
        else
            glfwWaitEventsTimeout(due - now);
    }
}

}  // namespace

std::expected<void, std::string> run_window(const IconImage& icon, const ToolContext& tools) {
    GlfwSession glfw;
    if (!glfw.ok()) return std::unexpected(glfw_error_text());
    const auto signals = std::make_shared<WindowSignals>();

    // Only a file read: the window's first place comes from the settings.
    AppServices services;
    services.tools = tools;
    services.wake = [signals] {
        signals->job_news.store(true);
        glfwPostEmptyEvent();
    };
    App app(std::move(services));
    // The font is looked up and its atlas built while the window and its context are made.
    WindowFonts fonts(app.language, expected_scale(app.config));

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // sizes in points, not pixels
    GLFWwindow* window =
        glfwCreateWindow(static_cast<int>(kDefaultSize.width),
                         static_cast<int>(kDefaultSize.height), "korvane", nullptr, nullptr);
    if (!window) return std::unexpected(glfw_error_text());
    // Destroyed after the ImGui session below, whose shutdown still sets the window's callbacks
    // and deletes GL objects in its context.
    const std::unique_ptr<GLFWwindow, decltype(&glfwDestroyWindow)> window_owner(window,
                                                                                 glfwDestroyWindow);

    glfwSetWindowUserPointer(window, signals.get());

    GLFWimage image{icon.width, icon.height, const_cast<unsigned char*>(icon.rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
    place_window(window, app.config);
    set_minimum_size(window, content_scale(window));
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    watch_input(window);

    ImGuiSession imgui(window, fonts.atlas());
    watch_window(window);

    app.services.read_clipboard = [window] { return read_clipboard_text(window); };
    app.services.pick_folder = [&app, window](std::string_view title) {
        auto picked = pick_folder(title, app.output_directory, window);
        signals_of(window).input_arrived = true;  // the window has been covered: draw it again
        if (picked) return *picked;
        app.append_log(picked.error());
        return std::optional<std::string>();
    };
    app.ui_scale = content_scale(window);
    fonts.set_scale(app.ui_scale);  // a rebuild only if the window opened on another scale
    fonts.rebuild_if_needed();

    glfwShowWindow(window);
    int frames_left = kFramesAfterInput;
    double last_frame = 0.0;
    std::size_t log_scanned = 0;
    while (!glfwWindowShouldClose(window)) {
        // Frames on demand: after input a few more, then sleep until something needs one.
        if (frames_left > 0) {
            glfwPollEvents();
            --frames_left;
        } else {
            wait_for_next_frame(window, *signals, last_frame);
            glfwPollEvents();
        }
        if (glfwWindowShouldClose(window)) break;
        if (signals->input_arrived) frames_left = kFramesAfterInput - 1;
        signals->input_arrived = false;
        signals->job_news.store(false);  // this frame drains whatever the job has sent
        if (signals->scale_changed) {
            signals->scale_changed = false;
            app.ui_scale = content_scale(window);
            fonts.set_scale(app.ui_scale);
            set_minimum_size(window, app.ui_scale);
        }
        fonts.rebuild_if_needed();

        last_frame = glfwGetTime();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.update();
        ImGui::Render();
        note_visible_text(app, fonts, log_scanned);

        int fb_width = 0, fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        glViewport(0, 0, fb_width, fb_height);
        const ImVec4 clear = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
    }
    remember_place(window, app);
    glfwHideWindow(window);  // gone from the screen at once; destroyed after the ImGui session
    app.shut_down();         // a running download or install is ended, not left writing unseen
    return {};
}

}  // namespace korvane

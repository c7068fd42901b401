#include "ui/window_backend.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ui/frame_fingerprint.h"

namespace korvane {

namespace {

constexpr PointSize kDefaultSize{660.0f, 540.0f};
constexpr PointSize kMinimumSize = kMinimumWindowSize;
constexpr int kFramesAfterInput = 3;  // popups size themselves a frame late
// A running job's news is drawn at most this often: a bar's text is read a few times a second
// at most, and each frame drawn costs a software renderer about 10 ms of CPU.
constexpr double kJobFrameInterval = 1.0 / 4;
// A bar that moves without figures (FFmpeg at work) needs more frames to look alive.
constexpr double kAnimationFrameInterval = 1.0 / 10;
constexpr double kForever = std::numeric_limits<double>::infinity();

WindowSignals& signals_of(GLFWwindow* window) {
    return *static_cast<WindowSignals*>(glfwGetWindowUserPointer(window));
}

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
    glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** items) {
        for (int i = 0; i < count; ++i)
            signals_of(w).dropped.emplace_back(items[i]);
        note_input(w, 0, 0, 0, 0);
    });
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

// Puts the hidden window where it was last closed, or centred at the built-in size, and
// always on a monitor's work area.
void place_window(GLFWwindow* window, const SavedPlace& place) {
    const std::vector<ScreenArea> areas = screen_areas();
    FrameExtents frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    const PixelRect rect =
        initial_window_rect(place.position, place.size, kDefaultSize, kMinimumSize, areas, frame);
    glfwSetWindowSize(window, rect.width, rect.height);
    glfwSetWindowPos(window, rect.x, rect.y);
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

// A time on the steady clock as glfwGetTime's seconds.
double in_glfw_time(std::chrono::steady_clock::time_point due) {
    const std::chrono::duration<double> left = due - std::chrono::steady_clock::now();
    return glfwGetTime() + std::max(0.0, left.count());
}

// Sleeps until the next frame is due; nothing but what the loop is told of wakes the window.
void sleep_until_due(GLFWwindow* window, const WindowSignals& signals, double last_frame,
                     std::optional<double> app_due, bool animating, IdlePoll& poll) {
    const std::optional<double> caret = caret_edge_after_frame();
    // A little past the edge, so that the frame lands on the caret's other side.
    const double caret_due = caret ? last_frame + *caret + 0.005 : kForever;
    for (;;) {
        if (signals.input_arrived || signals.picker_closed.load() ||
            glfwWindowShouldClose(window) || signals.end_requested.load() ||
            signals.raise_requested.load())
            return;
        double due = app_due ? std::min(caret_due, *app_due) : caret_due;
        if (animating) due = std::min(due, last_frame + kAnimationFrameInterval);
        if (signals.job_news.load()) due = std::min(due, last_frame + kJobFrameInterval);
        const double now = glfwGetTime();
        if (due <= now) return;
        // A look that finds nothing new goes back to sleep without a frame.
        if (poll.poll && poll.next <= now) {
            poll.next = now + poll.interval;
            if (poll.poll()) return;
            continue;
        }
        if (poll.poll) due = std::min(due, poll.next);
        if (due == kForever)
            glfwWaitEvents();
        else
            glfwWaitEventsTimeout(due - now);
    }
}

}  // namespace

void wake_window() {
    glfwPostEmptyEvent();
}

GlfwSession::GlfwSession() : ok_(glfwInit() == GLFW_TRUE) {}

GlfwSession::~GlfwSession() {
    if (ok_) glfwTerminate();
}

std::string GlfwSession::error_text() {
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "Failed to initialise the window system";
}

float expected_window_scale(const SavedPlace& place) {
    const std::vector<ScreenArea> areas = screen_areas();
    const PixelRect rect = initial_window_rect(place.position, place.size, kDefaultSize,
                                               kMinimumSize, areas, FrameExtents{});
    const std::optional<ScreenArea> area = monitor_of(rect, areas);
    return area ? area->scale : 1.0f;
}

WindowBackend::WindowBackend(GLFWwindow* window, std::shared_ptr<WindowSignals> signals)
    : window_(window), signals_(std::move(signals)), frames_left_(kFramesAfterInput) {}

std::expected<std::unique_ptr<WindowBackend>, std::string> WindowBackend::open(
    const IconImage& icon, const SavedPlace& place, ImFontAtlas* fonts,
    std::shared_ptr<WindowSignals> signals) {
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
    if (!window) return std::unexpected(GlfwSession::error_text());
    std::unique_ptr<WindowBackend> backend(new WindowBackend(window, std::move(signals)));
    glfwSetWindowUserPointer(window, backend->signals_.get());
    GLFWimage image{icon.width, icon.height, const_cast<unsigned char*>(icon.rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
    place_window(window, place);
    backend->set_minimum_size(backend->content_scale());
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    watch_input(window);

    ImGui::CreateContext(fonts);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // keeps nothing on disk
    io.LogFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);  // chains to the callbacks set before
    ImGui_ImplOpenGL3_Init("#version 130");
    // Made now, while the atlas still holds its pixels: left to the first frame, the renderer
    // would rebuild the atlas from the font data the fonts have already dropped, and draw
    // glyphs as noise.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    backend->imgui_ready_ = true;
    watch_window(window);
    return backend;
}

WindowBackend::~WindowBackend() {
    // ImGui's shutdown still sets the window's callbacks and deletes GL objects in its context.
    if (imgui_ready_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    glfwDestroyWindow(window_);
}

float WindowBackend::content_scale() const {
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window_, &x, &y);
    return std::max(1.0f, std::max(x, y));
}

void WindowBackend::set_minimum_size(float scale) {
    int width = static_cast<int>(std::ceil(kMinimumSize.width * scale));
    int height = static_cast<int>(std::ceil(kMinimumSize.height * scale));
    const std::vector<ScreenArea> areas = screen_areas();
    if (const auto area = monitor_of(client_rect(window_), areas)) {
        width = std::min(width, area->width);
        height = std::min(height, area->height);
    }
    glfwSetWindowSizeLimits(window_, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    minimum_width_ = width;
    minimum_height_ = height;
}

void WindowBackend::hold_minimum_size() {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED) ||
        glfwGetWindowAttrib(window_, GLFW_MAXIMIZED))
        return;
    int width = 0, height = 0;
    glfwGetWindowSize(window_, &width, &height);
    const bool changed = width != held_width_ || height != held_height_;
    held_width_ = width;
    held_height_ = height;
    if (width <= 0 || height <= 0 || !changed) return;
    if (width < minimum_width_ || height < minimum_height_) {
        glfwSetWindowSize(window_, std::max(width, minimum_width_),
                          std::max(height, minimum_height_));
    } else if (width == minimum_width_ || height == minimum_height_) {
        // Brought down to the limit from outside: the system may have kept the limit for
        // itself while the screen's window stays smaller (Wine without a window manager).
        // A step off the size and back makes both agree.
        glfwSetWindowSize(window_, width, height + 1);
        glfwSetWindowSize(window_, width, height);
    }
}

void WindowBackend::show() {
    glfwShowWindow(window_);
}

void WindowBackend::hide() {
    glfwHideWindow(window_);
}

void WindowBackend::raise() {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
    signals_->input_arrived = true;
}

bool WindowBackend::focused() const {
    return glfwGetWindowAttrib(window_, GLFW_FOCUSED);
}

void WindowBackend::request_attention() {
    glfwRequestWindowAttention(window_);
}

std::optional<PointPlacement> WindowBackend::normal_place() const {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED) ||
        glfwGetWindowAttrib(window_, GLFW_MAXIMIZED))
        return std::nullopt;
    return window_placement_in_points(client_rect(window_), screen_areas());
}

bool WindowBackend::close_asked() const {
    return glfwWindowShouldClose(window_);
}

void WindowBackend::hold_close() {
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    signals_->input_arrived = true;
}

void WindowBackend::close() {
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

void WindowBackend::wait_for_frame(std::optional<std::chrono::steady_clock::time_point> app_due,
                                   bool animating) {
    // Frames on demand: after input a few more, then sleep until something needs one.
    for_input_ = frames_left_ > 0;
    if (frames_left_ > 0) {
        --frames_left_;
    } else {
        sleep_until_due(window_, *signals_, last_frame_,
                        app_due ? std::optional(in_glfw_time(*app_due)) : std::nullopt, animating,
                        poll_);
    }
    glfwPollEvents();
    // While frames follow each other the look comes between them.
    if (const double now = glfwGetTime(); poll_.poll && poll_.next <= now) {
        poll_.next = now + poll_.interval;
        poll_.poll();
    }
}

void WindowBackend::set_idle_poll(double interval, std::function<bool()> poll) {
    poll_.interval = interval;
    poll_.poll = std::move(poll);
    poll_.next = glfwGetTime() + interval;
}

bool WindowBackend::take_input() {
    if (signals_->input_arrived) {
        frames_left_ = kFramesAfterInput - 1;
        for_input_ = true;
    }
    signals_->input_arrived = false;
    signals_->job_news.store(false);  // this frame drains whatever the job has sent
    if (signals_->picker_closed.exchange(false)) frames_left_ = kFramesAfterInput - 1;
    return for_input_;
}

void WindowBackend::keep_drawing() {
    frames_left_ = std::max(frames_left_, 1);
}

void WindowBackend::begin_frame() {
    last_frame_ = glfwGetTime();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

void WindowBackend::present(bool for_input) {
    // A job's news that changes nothing on screen (a line below the log's view, the same
    // figures again) is not rendered.
    const std::uint64_t fingerprint = frame_fingerprint(*ImGui::GetDrawData());
    if (!for_input && fingerprint == shown_) return;
    shown_ = fingerprint;
    int fb_width = 0, fb_height = 0;
    glfwGetFramebufferSize(window_, &fb_width, &fb_height);
    glViewport(0, 0, fb_width, fb_height);
    const ImVec4 clear = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window_);
}

}  // namespace korvane

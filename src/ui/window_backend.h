// The window on GLFW and OpenGL 3 with ImGui's back ends: made hidden at its place, its input
// and wake-ups, frames on demand, and a frame rendered only when it shows something new. The
// window's loop (ui/window.cpp) reads as its steps.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_geometry.h"

struct GLFWwindow;
struct ImFontAtlas;

namespace korvane {

// The window's icon, in RGBA.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // alpha 255 everywhere
};

// What the window's callbacks and a job's wake-up tell the loop. The callbacks run on the UI
// thread; the wake-ups run on threads of their own and hold a share of it, since a job may
// outlive the window.
struct WindowSignals {
    bool input_arrived = false;
    bool scale_changed = false;
    std::atomic<bool> job_news{false};
    std::atomic<bool> picker_closed{false};  // set on the folder picker's thread
    std::vector<std::string> dropped;  // links or files dropped onto the window, for the frame
    // Set on the program's own threads: the system asked the program to end; a later start
    // asked for the window, with links for the URL field (under handed_mutex).
    std::atomic<bool> end_requested{false};
    std::atomic<bool> raise_requested{false};
    std::mutex handed_mutex;
    std::vector<std::string> handed_links;
};

// Wakes the window's loop from any thread.
void wake_window();

// GLFW for the scope; everything that posts its events must end before it does.
class GlfwSession {
  public:
    GlfwSession();
    ~GlfwSession();
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;
    bool ok() const { return ok_; }
    static std::string error_text();  // GLFW's description of its last error

  private:
    bool ok_;
};

// Where a window saved at position and size (points) opens.
struct SavedPlace {
    std::optional<std::array<float, 2>> position, size;
};

// The content scale of the monitor the window will open on, before the window exists.
float expected_window_scale(const SavedPlace& place);

// A look at something outside the window at a low rate (the clipboard's text).
struct IdlePoll {
    double interval = 0;
    std::function<bool()> poll;  // whether a frame is needed
    double next = 0;             // GLFW's time of the next look
};

class WindowBackend {
  public:
    // The hidden window at its saved place (or centred), its GL context and ImGui's context
    // drawing with fonts, which must outlive it.
    static std::expected<std::unique_ptr<WindowBackend>, std::string> open(
        const IconImage& icon, const SavedPlace& place, ImFontAtlas* fonts,
        std::shared_ptr<WindowSignals> signals);
    ~WindowBackend();
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    GLFWwindow* handle() const { return window_; }
    WindowSignals& signals() { return *signals_; }
    float content_scale() const;
    void set_minimum_size(float scale);  // kept within the monitor's work area
    // A window made smaller than its minimum is made that size again: without a window
    // manager (or under Wine) nothing else holds it.
    void hold_minimum_size();
    void show();
    void hide();
    void raise();  // to the front, restored if minimised
    bool focused() const;
    void request_attention();
    // The window's place in points; none while minimised or maximised.
    std::optional<PointPlacement> normal_place() const;
    // The user asked to close it; a close held back is asked again later.
    bool close_asked() const;
    void hold_close();
    void close();

    // Sleeps until the next frame is due and takes the window system's events: at once while
    // frames follow input, at the caret's next edge while a field has the keyboard, and when a
    // job has news, no sooner than its interval after the last frame. app_due: when the App has
    // work of its own without any event; animating: a bar moves by itself.
    void wait_for_frame(std::optional<std::chrono::steady_clock::time_point> app_due,
                        bool animating);
    // Takes the input that arrived since (a few more frames follow it); whether this frame is
    // one the user caused. Clears the job's news, which this frame drains.
    bool take_input();
    // At least one more frame: glyphs wait to be added.
    void keep_drawing();
    // poll is called every interval seconds from now on, also while the window sleeps (which
    // it then wakes from for it alone); a frame follows only when it returns true. An empty
    // poll: none.
    void set_idle_poll(double interval, std::function<bool()> poll);
    // ImGui's new frame with both back ends.
    void begin_frame();
    // Renders the frame ImGui made, unless it draws what the screen shows already; after
    // input always (the window may have been uncovered).
    void present(bool for_input);

  private:
    WindowBackend(GLFWwindow* window, std::shared_ptr<WindowSignals> signals);

    GLFWwindow* window_;
    std::shared_ptr<WindowSignals> signals_;
    bool imgui_ready_ = false;
    int minimum_width_ = 0, minimum_height_ = 0;  // in screen units, as set_minimum_size set them
    int held_width_ = 0, held_height_ = 0;        // the size hold_minimum_size last saw
    int frames_left_;
    bool for_input_ = false;
    double last_frame_ = 0.0;
    std::optional<std::uint64_t> shown_;  // the fingerprint of what the screen shows
    IdlePoll poll_;
};

}  // namespace korvane

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/dropped_links.h"
#include "app/queue_progress.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/clipboard.h"
#include "platform/end_request.h"
#include "platform/file_manager.h"
#include "platform/path_picker.h"
#include "platform/session_end.h"
#include "platform/single_instance.h"
#include "platform/taskbar_progress.h"
#include "ui/fonts.h"
#include "ui/frame_fingerprint.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/window.h"
#include "ui/window_geometry.h"

namespace korvane {

namespace {

constexpr PointSize kDefaultSize{660.0f, 540.0f};
// The smallest window in which every control of both languages still fits.
constexpr PointSize kMinimumSize{560.0f, 420.0f};
constexpr int kFramesAfterInput = 3;  // popups size themselves a frame late
// A running job's news is drawn at most this often: a bar's text is read a few times a second
// at most, and each frame drawn costs a software renderer about 10 ms of CPU.
constexpr double kJobFrameInterval = 1.0 / 4;
// A bar that moves without figures (FFmpeg at work) needs more frames to look alive.
constexpr double kAnimationFrameInterval = 1.0 / 10;
constexpr double kForever = std::numeric_limits<double>::infinity();

// What the window's callbacks and a job's wake-up tell the loop. The callbacks run on the UI
// thread and reach it through the window's user pointer; the wake-up runs on the job's thread
// and holds a share of it, since a job may outlive the window.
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

// The toolkit's clipboard output: a copy within what the window system carries. The log
// view keeps its copies within it already; a text field's own Ctrl+C can pass it, and then
// keeps the end of its text, with a note for the log.
struct ClipboardOutput {
    GLFWwindow* window = nullptr;
    MainWindow* view = nullptr;
    const App* app = nullptr;

    static void set(void* self, const char* text) {
        const auto& out = *static_cast<const ClipboardOutput*>(self);
        const std::string_view whole(text);
        if (whole.size() <= out.view->clipboard_limit) {
            glfwSetClipboardString(out.window, text);
            return;
        }
        const ClipboardText clip = clipboard_text(whole, out.view->clipboard_limit);
        glfwSetClipboardString(out.window, clip.text.c_str());
        out.view->log_note =
            trimmed_copy_note(clip, out.view->clipboard_limit, out.app->settings.language);
    }
    // Every field of the window is one line: links pasted one a line stay apart.
    static const char* get(void* self) {
        auto& out = *static_cast<ClipboardOutput*>(self);
        const char* text = glfwGetClipboardString(out.window);
        if (!text) return nullptr;
        out.pasted = as_one_line(text);
        return out.pasted.c_str();
    }
    std::string pasted;  // the last paste, as the fields take it
};

// Characters that may be on screen next frame and might not be in the atlas yet; log_scanned
// is how much of the log earlier calls have looked at.
void note_visible_text(const App& app, WindowFonts& fonts, std::size_t& log_scanned,
                       ItemId& log_source) {
    const LogRef log = app.shown_log();
    if (log.text.size() < log_scanned || log.source != log_source) log_scanned = 0;
    log_source = log.source;
    fonts.need_text(std::string_view(log.text).substr(log_scanned));
    log_scanned = log.text.size();
    fonts.need_text(app.settings.url);
    fonts.need_text(app.settings.output_directory);
    fonts.need_text(app.status_line());
    if (const auto& probed = app.link_probe.result) {  // the card's texts
        fonts.need_text(probed->title);
        fonts.need_text(probed->uploader);
    }
    fonts.need_text(app.link_probe.error);
    if (app.unwritable_folder)
        fonts.need_text(unwritable_folder_text(app.settings.language, *app.unwritable_folder));
    for (const QueueItem& item : app.queue) {
        fonts.need_text(item_title(item));
        if (item.ended()) fonts.need_text(item.report.error);
    }
    fonts.need_language(app.settings.language);
}

// When the App next has work without any event, on glfwGetTime's clock.
std::optional<double> app_due_in_glfw_time(const App& app) {
    const auto due = link_probe_deadline(app);
    if (!due) return std::nullopt;
    const std::chrono::duration<double> left = *due - std::chrono::steady_clock::now();
    return glfwGetTime() + std::max(0.0, left.count());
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
// app_due: when the App has work of its own (a link to probe), in glfwGetTime's seconds;
// animating: a bar moves without figures, at its own frame rate.
void wait_for_next_frame(GLFWwindow* window, const WindowSignals& signals, double last_frame,
                         std::optional<double> app_due, bool animating) {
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
        if (due == kForever)
            glfwWaitEvents();
        else
            glfwWaitEventsTimeout(due - now);
    }
}

// A file dialog for a cookies.txt, opening in the folder of the one chosen before, else in the
// output folder, where a browser's export may well have gone.
PickRequest cookies_file_request(const App& app, std::string_view title) {
    const Language language = app.settings.language;
    const std::string& chosen = app.settings.options.cookies_file;
    return {PickKind::File,
            std::string(title),
            chosen.empty() ? app.settings.output_directory
                           : path_to_utf8(utf8_to_path(chosen).parent_path()),
            {{std::string(tr(language, "text_files")), "*.txt"},
             {std::string(tr(language, "all_files")), "*"}}};
}

// The field a picker's answer goes into.
enum class PickTarget { OutputFolder, CookiesFile };

// The answer of a picker that has closed: a chosen path for its field, or an error for the log.
void take_picked_path(PathPicker& picker, PickTarget target, App& app) {
    std::optional<PickedPath> picked = picker.take_result();
    if (!picked) return;
    if (!*picked) {
        app.append_log(picked->error());
    } else if (std::optional<std::string>& path = **picked) {
        if (target == PickTarget::OutputFolder)
            app.settings.output_directory = std::move(*path);
        else
            app.settings.options.cookies_file = std::move(*path);
    }
}

// Stops the lock's listener at the end of the window's scope: its requests post GLFW events,
// which must end before GLFW does.
struct ListenerScope {
    InstanceLock* lock = nullptr;
    ~ListenerScope() {
        if (lock) lock->stop_listening();
    }
};

// A later start on the same folder asked for the window: it comes to the front, restored if
// it was minimised, and the links it brought join the queue.
void answer_later_start(GLFWwindow* window, WindowSignals& signals, App& app) {
    if (!signals.raise_requested.exchange(false)) return;
    std::vector<std::string> links;
    {
        const std::lock_guard lock(signals.handed_mutex);
        links = std::exchange(signals.handed_links, {});
    }
    app.queue_links(std::move(links));
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) glfwRestoreWindow(window);
    glfwShowWindow(window);
    glfwFocusWindow(window);
    signals.input_arrived = true;
}

// Whether the window may close now that the user asked: at once when nothing is running or
// waiting or the user has said Quit; otherwise the close is held back and the question shown.
bool may_close(GLFWwindow* window, MainWindow& view, const App& app) {
    if (signals_of(window).end_requested.load()) return true;  // as if asked and answered Quit
    if (!glfwWindowShouldClose(window)) return false;
    if (view.quit.confirmed || app.unfinished_count() == 0) return true;
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    view.quit.asking = true;
    signals_of(window).input_arrived = true;
    return false;
}

}  // namespace

std::expected<void, std::string> run_window(const IconImage& icon, const ToolContext& tools,
                                            InstanceLock* instance,
                                            std::vector<std::string> links) {
    GlfwSession glfw;
    if (!glfw.ok()) return std::unexpected(glfw_error_text());
    const auto signals = std::make_shared<WindowSignals>();
    // Both wake the loop from threads of their own; both end before GLFW does.
    const EndRequestWatch end_watch([signals] {
        signals->end_requested.store(true);
        glfwPostEmptyEvent();
    });
    const ListenerScope listening{instance};
    if (instance) {
        instance->listen([signals](InstanceRequest request) {
            {
                const std::lock_guard lock(signals->handed_mutex);
                for (std::string& link : request.links)
                    signals->handed_links.push_back(std::move(link));
            }
            signals->raise_requested.store(true);
            glfwPostEmptyEvent();
        });
    }

    // Only a file read: the window's first place comes from the settings.
    AppServices services;
    services.tools = tools;
    services.wake = [signals] {
        signals->job_news.store(true);
        glfwPostEmptyEvent();
    };
    App app(std::move(services));
    MainWindow view;
    // The font is looked up and its atlas built while the window and its context are made.
    WindowFonts fonts(app.settings.language, expected_scale(app.config));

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

    ClipboardOutput clipboard{window, &view, &app, {}};
    ImGuiSession imgui(window, fonts.atlas());
    watch_window(window);
    view.clipboard_limit = clipboard_text_limit(window);
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = &clipboard;
    io.SetClipboardTextFn = ClipboardOutput::set;
    io.GetClipboardTextFn = ClipboardOutput::get;

    app.services.read_clipboard = [window] { return read_clipboard_text(window); };
    app.services.show_in_folder = [&app](const std::filesystem::path& file) {
        if (auto shown = show_in_folder(file); !shown) app.append_log(shown.error());
    };
    app.services.open_file = [&app](const std::filesystem::path& file) {
        if (auto opened = open_file(file); !opened) app.append_log(opened.error());
    };
    app.queue_links(std::move(links));  // the command line's
    // The dialog runs beside the window, which goes on drawing; its answer arrives in a
    // later frame. Closed before the window and GLFW go.
    PathPicker picker;
    PickTarget pick_target = PickTarget::OutputFolder;
    const auto open_picker = [&picker, &pick_target, window, signals](PickTarget target,
                                                                      PickRequest request) {
        if (picker.open(std::move(request), window, [signals] {
                signals->picker_closed.store(true);
                glfwPostEmptyEvent();
            }))
            pick_target = target;
    };
    app.services.pick_folder = [&app, open_picker](std::string_view title) {
        open_picker(PickTarget::OutputFolder,
                    {PickKind::Folder, std::string(title), app.settings.output_directory, {}});
        return std::optional<std::string>();
    };
    app.services.pick_cookies_file = [&app, open_picker](std::string_view title) {
        open_picker(PickTarget::CookiesFile, cookies_file_request(app, title));
        return std::optional<std::string>();
    };
    // A session that ends (Windows) gives no time after its message: the close happens in it.
    bool closed = false;
    const auto close_down = [&] {
        if (std::exchange(closed, true)) return;
        remember_place(window, app);
        glfwHideWindow(window);  // gone from the screen at once; destroyed after ImGui's session
        app.shut_down();         // a running download or install is ended, not left writing unseen
    };
    const SessionEndWatch session_end(window, [&] {
        close_down();
        signals->end_requested.store(true);
    });
    // The downloads' progress on the taskbar button, told a few times a second at most.
    TaskbarButton taskbar(window);
    TaskbarProgress taskbar_shown;
    auto taskbar_told = std::chrono::steady_clock::now();
    view.ui_scale = content_scale(window);
    fonts.set_scale(view.ui_scale);  // a rebuild only if the window opened on another scale
    fonts.rebuild_if_needed();

    glfwShowWindow(window);
    int frames_left = kFramesAfterInput;
    double last_frame = 0.0;
    std::size_t log_scanned = 0;
    std::optional<std::uint64_t> shown;  // the fingerprint of what the screen shows
    ItemId log_source = 0;
    while (!may_close(window, view, app)) {
        // Frames on demand: after input a few more, then sleep until something needs one.
        bool for_input = frames_left > 0;
        if (frames_left > 0) {
            glfwPollEvents();
            --frames_left;
        } else {
            wait_for_next_frame(window, *signals, last_frame, app_due_in_glfw_time(app),
                                view.animating);
            glfwPollEvents();
        }
        if (may_close(window, view, app)) break;
        if (signals->input_arrived) {
            frames_left = kFramesAfterInput - 1;
            for_input = true;
        }
        signals->input_arrived = false;
        signals->job_news.store(false);  // this frame drains whatever the job has sent
        if (signals->picker_closed.exchange(false)) frames_left = kFramesAfterInput - 1;
        take_picked_path(picker, pick_target, app);
        answer_later_start(window, *signals, app);
        if (signals->input_arrived) frames_left = kFramesAfterInput - 1;
        signals->input_arrived = false;
        view.picker_open = picker.is_open();
        if (signals->scale_changed) {
            signals->scale_changed = false;
            view.ui_scale = content_scale(window);
            fonts.set_scale(view.ui_scale);
            set_minimum_size(window, view.ui_scale);
        }
        fonts.rebuild_if_needed();

        if (!signals->dropped.empty()) {  // each link as if pasted into the URL field
            app.settings.url = append_links(app.settings.url,
                                            links_from_drop(std::exchange(signals->dropped, {})));
        }
        const bool was_downloading = app.is_downloading();

        last_frame = glfwGetTime();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        draw_frame(view, app);
        if (view.quit.confirmed) glfwSetWindowShouldClose(window, GLFW_TRUE);
        ImGui::Render();
        // A download that ends behind other windows: the taskbar or window list says so (the
        // urgency hint on X11, a flash on Windows), until the window is brought to the front.
        if (was_downloading && !app.is_downloading() && !glfwGetWindowAttrib(window, GLFW_FOCUSED))
            glfwRequestWindowAttention(window);
        const TaskbarProgress progress = queue_progress(app.queue);
        if (const auto now = std::chrono::steady_clock::now();
            taskbar_update_due(taskbar_shown, progress, now - taskbar_told)) {
            taskbar.show(progress);
            taskbar_shown = progress;
            taskbar_told = now;
        }
        note_visible_text(app, fonts, log_scanned, log_source);
        if (fonts.has_pending()) frames_left = std::max(frames_left, 1);  // glyphs to add

        // A job's news that changes nothing on screen (a line below the log's view, the same
        // figures again) is not rendered. After input always: the window may have been
        // uncovered.
        const std::uint64_t fingerprint = frame_fingerprint(*ImGui::GetDrawData());
        if (!for_input && fingerprint == shown) continue;
        shown = fingerprint;

        int fb_width = 0, fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        glViewport(0, 0, fb_width, fb_height);
        const ImVec4 clear = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
    }
    close_down();
    return {};
}

}  // namespace korvane

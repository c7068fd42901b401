#include <GLFW/glfw3.h>  // the clipboard's text
#include <imgui.h>
#include <imgui_internal.h>  // GetInputTextState, ClearActiveID

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/desktop_watch.h"
#include "app/dropped_links.h"
#include "app/queue_progress.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/clipboard.h"
#include "platform/colour_scheme.h"
#include "platform/desktop_notice.h"
#include "platform/end_request.h"
#include "platform/file_manager.h"
#include "platform/file_replace.h"
#include "platform/path_picker.h"
#include "platform/session_end.h"
#include "platform/single_instance.h"
#include "platform/stay_awake.h"
#include "platform/taskbar_progress.h"
#include "ui/fonts.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/widgets.h"
#include "ui/window.h"
#include "ui/window_backend.h"

namespace korvane {

namespace {

// The toolkit's clipboard output: a copy within what the window system carries. The log
// view keeps its copies within it already; a text field's own Ctrl+C can pass it, and then
// keeps the end of its text, with a note for the log.
struct ClipboardOutput {
    GLFWwindow* window = nullptr;
    MainWindow* view = nullptr;
    const App* app = nullptr;

    // Becomes the toolkit's clipboard, writing to window's.
    void connect(GLFWwindow* to) {
        window = to;
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = ClipboardOutput::set;
        io.GetClipboardTextFn = ClipboardOutput::get;
    }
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
            trimmed_copy_note(clip, out.view->clipboard_limit, out.app->settings().language);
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

// A file dialog for a cookies.txt, opening in the folder of the one chosen before, else in the
// output folder, where a browser's export may well have gone.
PickRequest cookies_file_request(const App& app, std::string_view title) {
    const Language language = app.settings().language;
    const std::string& chosen = app.settings().options.cookies_file;
    return {PickKind::File,
            std::string(title),
            chosen.empty() ? app.settings().output_directory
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
        app.append_log(failure_text(app.settings().language, picked->error()));
    } else if (std::optional<std::string>& path = **picked) {
        if (target == PickTarget::OutputFolder)
            app.edit_settings().output_directory = std::move(*path);
        else
            app.edit_settings().options.cookies_file = std::move(*path);
    }
}

// The window's place in points, written only when it moved or changed size.
void remember_place(const WindowBackend& backend, App& app) {
    const std::optional<PointPlacement> place = backend.normal_place();
    if (!place) return;  // keep the last normal place
    app.remember_window_place(place->position, place->size);
}

// Stops the lock's listener at the end of the window's scope: its requests post GLFW events,
// which must end before GLFW does.
struct ListenerScope {
    InstanceLock* lock = nullptr;
    ~ListenerScope() {
        if (lock) lock->stop_listening();
    }
};

// A later start's request: its links are kept for the window, which is woken.
void listen_for_later_starts(InstanceLock* instance, std::shared_ptr<WindowSignals> signals) {
    if (!instance) return;
    instance->listen([signals](InstanceRequest request) {
        {
            const std::lock_guard lock(signals->handed_mutex);
            for (std::string& link : request.links)
                signals->handed_links.push_back(std::move(link));
        }
        signals->raise_requested.store(true);
        wake_window();
    });
}

// A later start on the same folder asked for the window: it comes to the front, restored if
// it was minimised, and the links it brought join the queue.
void answer_later_start(WindowBackend& backend, App& app) {
    WindowSignals& signals = backend.signals();
    if (!signals.raise_requested.exchange(false)) return;
    std::vector<std::string> links;
    {
        const std::lock_guard lock(signals.handed_mutex);
        links = std::exchange(signals.handed_links, {});
    }
    app.queue_handed_links(std::move(links));
    backend.raise();
}

// Whether the window may close now that the user asked: at once when nothing is running or
// waiting or the user has said Quit; otherwise the close is held back and the question shown.
bool may_close(WindowBackend& backend, MainWindow& view, const App& app) {
    if (backend.signals().end_requested.load()) return true;  // as if asked and answered Quit
    if (!backend.close_asked()) return false;
    if (view.quit.confirmed || app.unfinished_count() == 0) return true;
    backend.hold_close();
    view.quit.asking = true;
    return false;
}

// What lives as long as the window and its frames use: the App, its view, the fonts, the
// window, the picker, the taskbar button.
// Where the controls lie, for a test that drives the real window: the file named by
// KORVANE_CONTROL_PLACES gets a line "id x0 y0 x1 y1" a control, written whenever they move.
struct ControlPlaceFile {
    std::filesystem::path file;  // empty: none is kept
    std::vector<ControlPlace> places;
    std::string written;
    std::unique_ptr<ControlPlaceScope> scope;  // while a file is kept

    void write_if_moved() {
        std::string text;
        for (const ControlPlace& place : places)
            text += place.id + ' ' + std::to_string(place.min.x) + ' ' +
                    std::to_string(place.min.y) + ' ' + std::to_string(place.max.x) + ' ' +
                    std::to_string(place.max.y) + '\n';
        places.clear();
        if (text == written) return;
        if (write_file_atomically(file, text)) written = std::move(text);
    }
};

struct WindowSession {
    App& app;
    MainWindow& view;
    WindowFonts& fonts;
    WindowBackend& backend;
    PathPicker picker;
    PickTarget pick_target = PickTarget::OutputFolder;
    TaskbarButton taskbar;
    TaskbarProgress taskbar_shown;
    std::chrono::steady_clock::time_point taskbar_told = std::chrono::steady_clock::now();
    DesktopNotifier notifier;  // a click on its notice asks for the window
    StayAwake awake;
    QueueWatch queue_watch;
    ClipboardWatch clipboard_watch;
    bool watching_clipboard = false;
    bool awake_told = false;                 // a failure to keep the computer awake was logged
    std::optional<std::string> copied_link;  // taken from the clipboard, for the next frame
    ControlPlaceFile control_places = {};
};

// How often the clipboard is looked at while copied links are taken: a link copied elsewhere
// shows within a second, and the sleeping window wakes once a second for it, drawing nothing.
constexpr double kClipboardInterval = 1.0;

// Starts or stops looking at the clipboard as the setting says; what it held when the look
// starts is never taken.
void watch_clipboard(WindowSession& session) {
    const bool wanted = session.app.settings().desktop.clipboard_links;
    if (wanted == session.watching_clipboard) return;
    session.watching_clipboard = wanted;
    session.clipboard_watch = {};
    session.copied_link.reset();
    if (!wanted) {
        session.backend.set_idle_poll(0, {});
        return;
    }
    GLFWwindow* window = session.backend.handle();
    take_clipboard_link(session.clipboard_watch, read_clipboard_text(window));  // what it held
    session.backend.set_idle_poll(kClipboardInterval, [&session, window] {
        auto link = take_clipboard_link(session.clipboard_watch, read_clipboard_text(window));
        if (!link) return false;
        session.copied_link = std::move(link);
        return true;
    });
}

// The App's services that need the window: the clipboard, the file manager and the pickers.
// A picker runs beside the window, which goes on drawing; its answer arrives in a later frame.
void connect_services(WindowSession& session) {
    App& app = session.app;
    GLFWwindow* window = session.backend.handle();
    WindowSignals* signals = &session.backend.signals();
    WindowServices services;
    services.read_clipboard = [window] { return read_clipboard_text(window); };
    services.show_in_folder = show_in_folder;
    services.open_file = open_file;
    const auto open_picker = [&session, window, signals](PickTarget target, PickRequest request) {
        if (session.picker.open(std::move(request), window, [signals] {
                signals->picker_closed.store(true);
                wake_window();
            }))
            session.pick_target = target;
    };
    services.pick_folder = [&app, open_picker](std::string_view title) {
        open_picker(PickTarget::OutputFolder,
                    {PickKind::Folder, std::string(title), app.settings().output_directory, {}});
        return std::optional<std::string>();
    };
    services.pick_cookies_file = [&app, open_picker](std::string_view title) {
        open_picker(PickTarget::CookiesFile, cookies_file_request(app, title));
        return std::optional<std::string>();
    };
    app.use_window_services(std::move(services));
}

// What arrived between frames: a picker's answer, a later start, a new scale, dropped links.
void take_arrivals(WindowSession& session) {
    WindowBackend& backend = session.backend;
    WindowSignals& signals = backend.signals();
    take_picked_path(session.picker, session.pick_target, session.app);
    answer_later_start(backend, session.app);
    backend.take_input();
    backend.hold_minimum_size();
    session.view.picker_open = session.picker.is_open();
    if (signals.scale_changed) {
        signals.scale_changed = false;
        session.view.ui_scale = backend.content_scale();
        session.fonts.set_scale(session.view.ui_scale);
        backend.set_minimum_size(session.view.ui_scale);
    }
    session.fonts.rebuild_if_needed();
    if (session.copied_link) {
        use_clipboard_link(session.app, *std::exchange(session.copied_link, {}));
        // A text field being edited shows its own copy of the text and writes it back: it
        // lets go, so that the URL field shows the link.
        if (ImGui::GetInputTextState(ImGui::GetActiveID())) ImGui::ClearActiveID();
    }
    if (!signals.dropped.empty()) {  // each link as if pasted into the URL field
        session.app.edit_settings().url = append_links(
            session.app.edit_settings().url, links_from_drop(std::exchange(signals.dropped, {})));
        note_link_pasted(session.app);
    }
}

// After a frame: a download that ended behind other windows asks for attention (the urgency
// hint on X11, a flash on Windows); the taskbar button shows the queue, a few times a second.
void tell_the_desktop(WindowSession& session, bool was_downloading) {
    App& app = session.app;
    const bool in_front = session.backend.focused();
    if (was_downloading && !app.is_downloading() && !in_front) session.backend.request_attention();
    const Language language = app.settings().language;
    const DesktopOptions& desktop = app.settings().desktop;
    if (auto notice = watch_queue(session.queue_watch, app.queue(), in_front, language);
        notice && desktop.notify_when_done)
        session.notifier.show(notice->title, notice->body);
    if (auto error = session.notifier.take_error())
        app.append_log(fill_in(tr(language, "notice_not_shown"), {{"reason", *error}}));
    session.awake.hold(desktop.keep_awake && queue_keeps_awake(app.queue()),
                       std::string(tr(language, "keep_awake_why")));
    // Said once a run: a system without a login manager fails every stretch of downloads alike.
    if (auto error = session.awake.take_error(); error && !std::exchange(session.awake_told, true))
        app.append_log(fill_in(tr(language, "keep_awake_failed"), {{"reason", *error}}));
    watch_clipboard(session);
    const TaskbarProgress progress = queue_progress(session.app.queue());
    if (const auto now = std::chrono::steady_clock::now();
        taskbar_update_due(session.taskbar_shown, progress, now - session.taskbar_told)) {
        session.taskbar.show(progress);
        session.taskbar_shown = progress;
        session.taskbar_told = now;
    }
}

// The file of the controls' places, when the environment names one.
void keep_control_places(ControlPlaceFile& places) {
    const char* file = std::getenv("KORVANE_CONTROL_PLACES");
    if (!file || !*file) return;
    places.file = utf8_to_path(file);
    places.scope = std::make_unique<ControlPlaceScope>(places.places);
}

// The App's services before the window opens: where the tools are, and how a job wakes the loop.
AppServices app_services(const ToolContext& tools, const std::shared_ptr<WindowSignals>& signals) {
    AppServices services;
    services.tools = tools;
    services.wake = [signals] {
        signals->job_news.store(true);
        wake_window();
    };
    return services;
}

// One frame: the window's events, the App drawn, the desktop told, the screen updated if it
// changed. False once the window may close.
bool run_frame(WindowSession& session) {
    WindowBackend& backend = session.backend;
    backend.wait_for_frame(link_probe_deadline(session.app), session.view.animating);
    if (may_close(backend, session.view, session.app)) return false;
    const bool for_input = backend.take_input();
    take_arrivals(session);
    const bool was_downloading = session.app.is_downloading();
    backend.begin_frame();
    draw_frame(session.view, session.app);
    if (!session.control_places.file.empty()) session.control_places.write_if_moved();
    if (session.view.quit.confirmed) backend.close();
    ImGui::Render();
    tell_the_desktop(session, was_downloading);
    session.fonts.need_language(session.app.settings().language);
    if (session.fonts.has_pending()) backend.keep_drawing();  // glyphs to add
    backend.present(for_input);
    return true;
}

}  // namespace

std::expected<void, std::string> run_window(const IconImage& icon, const ToolContext& tools,
                                            InstanceLock* instance,
                                            std::vector<std::string> links) {
    GlfwSession glfw;
    if (!glfw.ok()) return std::unexpected(GlfwSession::error_text());
    const auto signals = std::make_shared<WindowSignals>();
    // Both wake the loop from threads of their own; both end before GLFW does.
    const EndRequestWatch end_watch([signals] {
        signals->end_requested.store(true);
        wake_window();
    });
    const ListenerScope listening{instance};
    listen_for_later_starts(instance, signals);

    // Only a file read: the window's first place comes from the settings.
    App app(app_services(tools, signals));
    MainWindow view;
    // The desktop is asked while the window opens; its answer is needed for the first frame.
    auto system_scheme = std::async(std::launch::async, [] { return system_colour_scheme(); });
    const SavedPlace place{app.config().window_position, app.config().window_size};
    // The font is looked up and its atlas built while the window and its context are made.
    WindowFonts fonts(app.settings().language, expected_window_scale(place));
    ClipboardOutput clipboard{nullptr, &view, &app, {}};  // outlives ImGui's context
    auto opened = WindowBackend::open(icon, place, fonts.atlas(), signals);
    if (!opened) return std::unexpected(opened.error());
    WindowBackend& backend = **opened;
    view.system_scheme = system_scheme.get();
    clipboard.connect(backend.handle());
    view.clipboard_limit = clipboard_text_limit(backend.handle());

    WindowSession session{app,
                          view,
                          fonts,
                          backend,
                          {},
                          PickTarget::OutputFolder,
                          TaskbarButton(backend.handle()),
                          {},
                          std::chrono::steady_clock::now(),
                          DesktopNotifier([signals] {
                              signals->raise_requested.store(true);
                              wake_window();
                          }),
                          {},
                          {},
                          {},
                          false,
                          false,
                          {}};
    connect_services(session);
    app.queue_handed_links(std::move(links));  // the command line's
    // A session that ends (Windows) gives no time after its message: the close happens in it.
    bool closed = false;
    const auto close_down = [&] {
        if (std::exchange(closed, true)) return;
        remember_place(backend, app);
        backend.hide();   // gone from the screen at once; destroyed after ImGui's session
        app.shut_down();  // a running download or install is ended, not left writing unseen
    };
    const SessionEndWatch session_end(backend.handle(), [&] {
        close_down();
        signals->end_requested.store(true);
    });
    view.ui_scale = backend.content_scale();
    fonts.set_scale(view.ui_scale);  // a rebuild only if the window opened on another scale
    fonts.rebuild_if_needed();
    // Every text the views draw notes its characters: those the atlas lacks come next frame.
    const DrawnTextScope drawn_text([&fonts](std::string_view text) { fonts.need_text(text); });
    keep_control_places(session.control_places);

    watch_clipboard(session);  // before the window shows: only what is copied after it counts
    backend.show();
    while (run_frame(session)) {
    }
    close_down();
    return {};
}

}  // namespace korvane

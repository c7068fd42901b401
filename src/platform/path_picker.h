// The system's dialog for choosing a folder or a file, open beside the window: the window goes
// on drawing and taking input (Cancel of a download among it) while the dialog is up.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/failure.h"

struct GLFWwindow;

namespace korvane {

// The chosen path as UTF-8; nullopt when the user cancelled or there is no display the dialog
// can use; a failure when the dialog's library cannot be loaded or the chosen name cannot be
// held as text.
using PickedPath = std::expected<std::optional<std::string>, Failure>;

enum class PickKind { Folder, File };

// A line of the file dialog's type list: "cookies.txt (*.txt)" with the pattern "*.txt".
struct FileFilter {
    std::string name;
    std::string pattern;  // one glob; "*" for every file
};

struct PickRequest {
    PickKind kind = PickKind::Folder;
    std::string title;
    std::string start_folder;         // where the dialog opens, when that folder exists
    std::vector<FileFilter> filters;  // of a file dialog, the first one chosen; none: every file
};

// Blocks its thread until the dialog closes. It opens above owner where the system can keep it
// there without disabling owner.
PickedPath pick_path(const PickRequest& request, GLFWwindow* owner);

// Asks the dialog that pick_path shows on another thread to close as if cancelled. Safe from
// any thread; does nothing when no dialog is open.
void close_picker_dialog();

// One dialog at a time, on a thread of its own; the window's loop takes the answer.
class PathPicker {
  public:
    PathPicker() = default;
    ~PathPicker();  // closes a dialog still open and waits for its thread
    PathPicker(const PathPicker&) = delete;
    PathPicker& operator=(const PathPicker&) = delete;

    // Opens the dialog unless one is open already (then false). closed runs on the dialog's
    // thread once its answer can be taken.
    bool open(PickRequest request, GLFWwindow* owner, std::function<void()> closed);
    bool is_open() const;
    // The closed dialog's answer, once; nothing while the dialog is open or when none is left.
    std::optional<PickedPath> take_result();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace korvane

#include <shobjidl.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/path_picker.h"
#include "platform/win32/com.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

struct CoTaskFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// The thread whose dialog is up, for close_picker_dialog; 0 when none.
std::atomic<DWORD> dialog_thread{0};

// Marks this thread as the dialog's for as long as it shows one.
class DialogThreadMark {
  public:
    DialogThreadMark() { dialog_thread.store(GetCurrentThreadId()); }
    ~DialogThreadMark() { dialog_thread.store(0); }
    DialogThreadMark(const DialogThreadMark&) = delete;
    DialogThreadMark& operator=(const DialogThreadMark&) = delete;
};

}  // namespace

PickedPath pick_path(const PickRequest& request, GLFWwindow* owner) {
    ComApartment com;
    if (!com.usable()) return std::nullopt;

    IFileOpenDialog* raw_dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&raw_dialog))))
        return std::nullopt;
    ComPtr<IFileOpenDialog> dialog(raw_dialog);

    const bool folder = request.kind == PickKind::Folder;
    FILEOPENDIALOGOPTIONS options = FOS_FORCEFILESYSTEM;
    if (folder)
        options |= FOS_PICKFOLDERS;
    else
        options |= FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    FILEOPENDIALOGOPTIONS defaults = 0;
    if (FAILED(dialog->GetOptions(&defaults)) || FAILED(dialog->SetOptions(defaults | options)))
        return std::nullopt;
    dialog->SetTitle(to_wide(request.title).c_str());
    // The texts stay alive until the dialog has closed: SetFileTypes keeps the pointers.
    std::vector<std::wstring> filter_texts;
    std::vector<COMDLG_FILTERSPEC> filters;
    if (!folder && !request.filters.empty()) {
        filter_texts.reserve(request.filters.size() * 2);
        for (const FileFilter& line : request.filters) {
            filter_texts.push_back(to_wide(line.name));
            filter_texts.push_back(to_wide(line.pattern));
        }
        for (std::size_t i = 0; i < filter_texts.size(); i += 2)
            filters.push_back({filter_texts[i].c_str(), filter_texts[i + 1].c_str()});
        if (SUCCEEDED(dialog->SetFileTypes(static_cast<UINT>(filters.size()), filters.data())))
            dialog->SetFileTypeIndex(1);  // one-based: the first line
    }
    if (!request.start_folder.empty()) {
        IShellItem* raw_start = nullptr;
        // Fails for a folder that does not exist; the dialog then opens where it would.
        if (SUCCEEDED(SHCreateItemFromParsingName(to_wide(request.start_folder).c_str(), nullptr,
                                                  IID_PPV_ARGS(&raw_start)))) {
            ComPtr<IShellItem> start(raw_start);
            SFGAOF attributes = 0;
            if (SUCCEEDED(start->GetAttributes(SFGAO_FOLDER, &attributes)) &&
                (attributes & SFGAO_FOLDER))
                dialog->SetFolder(start.get());
        }
    }
    // Not owned by the window: an owner is disabled while its dialog is open, and the window
    // must go on taking Cancel. The dialog starts in front of it instead.
    (void)owner;
    const DialogThreadMark mark;
    if (FAILED(dialog->Show(nullptr))) return std::nullopt;  // also when cancelled

    IShellItem* raw_item = nullptr;
    if (FAILED(dialog->GetResult(&raw_item))) return std::nullopt;
    ComPtr<IShellItem> item(raw_item);
    wchar_t* raw_path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw_path))) return std::nullopt;
    std::unique_ptr<wchar_t, CoTaskFree> path(raw_path);
    return to_utf8(path.get());
}

void close_picker_dialog() {
    const DWORD thread = dialog_thread.load();
    if (thread == 0) return;
    // The dialog's windows belong to its thread; WM_CLOSE to its top-level window is Cancel.
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM) -> BOOL {
            if (IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

}  // namespace korvane

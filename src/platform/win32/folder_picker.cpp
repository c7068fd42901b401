#include <shobjidl.h>
#include <windows.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <memory>

#include "platform/folder_picker.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease>;

struct CoTaskFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// COM for this thread for as long as the dialog is up; a thread already initialised in another
// mode can still show the dialog.
class ComApartment {
  public:
    ComApartment()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT result_;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> pick_folder(std::string_view title,
                                                                   std::string_view start_folder,
                                                                   GLFWwindow* owner) {
    ComApartment com;
    if (!com.usable()) return std::nullopt;

    IFileOpenDialog* raw_dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&raw_dialog))))
        return std::nullopt;
    ComPtr<IFileOpenDialog> dialog(raw_dialog);

    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)) ||
        FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)))
        return std::nullopt;
    dialog->SetTitle(to_wide(title).c_str());
    if (!start_folder.empty()) {
        IShellItem* raw_start = nullptr;
        // Fails for a folder that does not exist; the dialog then opens where it would.
        if (SUCCEEDED(SHCreateItemFromParsingName(to_wide(start_folder).c_str(), nullptr,
                                                  IID_PPV_ARGS(&raw_start)))) {
            ComPtr<IShellItem> start(raw_start);
            SFGAOF attributes = 0;
            if (SUCCEEDED(start->GetAttributes(SFGAO_FOLDER, &attributes)) &&
                (attributes & SFGAO_FOLDER))
                dialog->SetFolder(start.get());
        }
    }
    // Owned by the window, which it disables while it is open.
    const HWND owner_window = owner ? glfwGetWin32Window(owner) : nullptr;
    if (FAILED(dialog->Show(owner_window))) return std::nullopt;  // also when cancelled

    IShellItem* raw_item = nullptr;
    if (FAILED(dialog->GetResult(&raw_item))) return std::nullopt;
    ComPtr<IShellItem> item(raw_item);
    wchar_t* raw_path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw_path))) return std::nullopt;
    std::unique_ptr<wchar_t, CoTaskFree> path(raw_path);
    return to_utf8(path.get());
}

}  // namespace korvane

// The dialog is the shell's IFileOpenDialog.
#include "platform/file_dialog.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shobjidl.h>

#include <string>

namespace launcher::platform {

namespace {

// The first call only measures, the second converts. The length is passed explicitly, so `n`
// counts no terminator. Empty text returns early because MultiByteToWideChar rejects a length of
// 0.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Holds one COM reference and releases it at scope end. Calls fill `p` through its address; it
// stays null if nothing was obtained, and then nothing is released.
template <class T> struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
};

} // namespace

std::vector<std::filesystem::path> open_file_dialog(const std::string& title, const std::string& filter_name,
                                                    const std::vector<std::string>& extensions,
                                                    bool multi_select) {
    // Shell dialogs need a single-threaded apartment. On a thread already set up with the other
    // model this fails, and must then not be paired with CoUninitialize.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool uninit = SUCCEEDED(init); // S_FALSE too: every successful call is paired
    std::vector<std::filesystem::path> chosen;
    {
        // The inner block releases the dialog and its items before CoUninitialize runs; releasing
        // them afterwards could call into unloaded code.
        ComPtr<IFileOpenDialog> dialog;
        if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&dialog.p)))) {
            FILEOPENDIALOGOPTIONS options = 0;
            dialog.p->GetOptions(&options);
            // Limits the choice to items with a file system path, which is what SIGDN_FILESYSPATH
            // asks for below.
            options |= FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
            if (multi_select) options |= FOS_ALLOWMULTISELECT;
            dialog.p->SetOptions(options);
            const std::wstring wtitle = widen(title);
            dialog.p->SetTitle(wtitle.c_str());
            // All extensions share one filter entry: "zip" and "001" become "*.zip;*.001".
            std::wstring patterns;
            for (const auto& ext : extensions) {
                if (!patterns.empty()) patterns += L";";
                patterns += L"*." + widen(ext);
            }
            const std::wstring wname = widen(filter_name);
            // Holds bare pointers, so `wname` and `patterns` must stay unchanged until
            // SetFileTypes has returned.
            COMDLG_FILTERSPEC filter{wname.c_str(), patterns.c_str()};
            if (!extensions.empty()) dialog.p->SetFileTypes(1, &filter);

            // Cancelling makes Show return a failure code, so GetResults is skipped and the result
            // stays empty.
            ComPtr<IShellItemArray> items;
            // Owned by the active window (the launcher's), which stays disabled while it is open:
            // clicks on the launcher meanwhile would otherwise run once the dialog returns.
            if (SUCCEEDED(dialog.p->Show(GetActiveWindow())) && SUCCEEDED(dialog.p->GetResults(&items.p))) {
                DWORD count = 0;
                items.p->GetCount(&count);
                for (DWORD i = 0; i < count; ++i) {
                    ComPtr<IShellItem> item;
                    if (FAILED(items.p->GetItemAt(i, &item.p))) continue;
                    PWSTR path = nullptr;
                    if (SUCCEEDED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
                        // The shell allocated the string; it is copied into the list, then freed
                        // by the caller as COM requires.
                        chosen.emplace_back(path);
                        CoTaskMemFree(path);
                    }
                }
            }
        }
    }
    if (uninit) CoUninitialize();
    return chosen;
}

} // namespace launcher::platform

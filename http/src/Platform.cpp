/*
 * Finds the folder where per-user application data goes. On Windows it asks the shell for the
 * local application data folder, falls back to LOCALAPPDATA, and drops any result that is not
 * absolute. Elsewhere it uses XDG_DATA_HOME, or .local/share under the home folder.
 */
#include "Platform.h"

#include <cstdlib>

#ifdef _WIN32
// windows.h first: shlobj.h needs its types.
#include <windows.h>
// SHGetKnownFolderPath and FOLDERID_LocalAppData.
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#ifdef _WIN32

std::filesystem::path userDataFolder() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) path = folder;
    // The caller frees the text, also when the call failed.
    CoTaskMemFree(folder);
    if (path.empty()) {
        if (const wchar_t* variable = _wgetenv(L"LOCALAPPDATA"); variable != nullptr && *variable != L'\0') {
            path = variable;
        }
    }
    // A relative result, such as "data", becomes an empty path, the same as no folder at all.
    return path.is_absolute() ? path : std::filesystem::path();
}

#else

namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // When HOME is unset or empty, the home folder comes from the account's password database
    // entry.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path userDataFolder() {
    // A relative XDG_DATA_HOME is ignored and falls through to the home folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    if (auto home = homeFolder(); !home.empty()) return home / ".local" / "share";
    return {};
}

#endif

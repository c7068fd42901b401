/*
 * Builds a name such as "Windows 10.0.19045", with Wine's version in brackets when running under
 * Wine. Both functions are looked up in ntdll at run time, and a part that cannot be had is left
 * out, so the result is at least "Windows".
 */
#include "platform/system_name.h"

#include <windows.h>

#include <string>

namespace korvane {

namespace {

// RtlGetVersion tells the real version, where GetVersionEx answers as the manifest allows.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
// Wine's ntdll says which Wine it is.
using WineVersionFunction = const char*(__cdecl*)();

}  // namespace

std::string system_name() {
    std::string name = "Windows";
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return name;
    OSVERSIONINFOW version{};
    // The size must be set before the call, as it tells RtlGetVersion which form of the structure
    // to fill.
    version.dwOSVersionInfoSize = sizeof version;
    if (const auto get_version = reinterpret_cast<RtlGetVersionFunction>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        get_version && get_version(&version) == 0) {
        name.append(" ").append(std::to_string(version.dwMajorVersion));
        name.append(".").append(std::to_string(version.dwMinorVersion));
        name.append(".").append(std::to_string(version.dwBuildNumber));
    }
    // Windows' own ntdll has no such export, so the lookup gives null there and nothing is added.
    if (const auto wine = reinterpret_cast<WineVersionFunction>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))))
        if (const char* text = wine()) name.append(" (Wine ").append(text).append(")");
    return name;
}

}  // namespace korvane

// A stand-in for yt-dlp.exe in the window tests under Wine. It takes the command line that
// korvane gives yt-dlp and answers the way yt-dlp does for a direct link to a video file:
//   - writes yt-dlp-call.json beside itself (UTF-8): the arguments as wmain saw them, its
//     process id and the wall-clock time it started;
//   - prints "[generic] ..." and "[info] ..." lines, "[download] Destination: PATH", then a
//     progress line rendered from the "download:" --progress-template about ten times a
//     second, and at the end the "postprocess:" template's line of the step that moves the file
//     into place, as yt-dlp does (fields through "%(...)j" as JSON, a missing one as NA);
//   - writes the file that -o names, titled like the generic extractor does: the URL's last
//     path component without its extension, percent-decoded;
//   - starts a child, which starts a grandchild, both holding its output pipes as ffmpeg would,
//     and waits for them;
//   - for a URL holding "fail", prints an "ERROR:" line and exits with status 1;
//   - for one holding "cookies-locked", unless told to take Firefox's cookies, prints the error
//     yt-dlp gives when Chrome holds its cookie database locked, and exits with status 1.
// A URL holding "seconds=N" makes the download take N seconds (0.6 s otherwise).
// Asked with --dump-single-json (korvane's probe of a link), it prints a short answer, or the
// file probe.json beside itself when there is one, and records nothing.
// With a folder yt-dlp-runs beside it, each download also leaves yt-dlp-runs\PID.json: its URL
// and the times it started and ended, for tests of downloads that run together. A URL holding
// "together=N" then waits (at most 60 s) until N downloads have started before it goes on.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::wstring_view kChildSwitch = L"--stand-in-child";

std::string utf8(std::wstring_view text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size, nullptr, nullptr);
    return result;
}

std::wstring wide(std::string_view text) {
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size);
    return result;
}

void write_all(DWORD which, std::string_view bytes) {
    const HANDLE handle = ::GetStdHandle(which);
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return;  // nobody reads any more; go on as yt-dlp would until it is ended
        bytes.remove_prefix(written);
    }
}

void say(std::string_view line) {
    write_all(STD_OUTPUT_HANDLE, std::string(line) + "\n");
}

std::wstring own_path() {
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::wstring folder_of(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool write_file(const std::wstring& path, std::string_view bytes) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    ::CloseHandle(file);
    return ok;
}

double unix_seconds_now() {
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<double>(ticks - 116444736000000000ULL) / 1e7;
}

// Written whole and then moved into place, so that a test never reads half of it.
void record_call(int argc, wchar_t** argv) {
    const double unix_seconds = unix_seconds_now();
    std::string json = "{\"arguments\": [";
    for (int i = 1; i < argc; ++i)
        json += (i > 1 ? ", " : "") + json_string(utf8(argv[i]));
    wchar_t directory[32768];
    const DWORD length = ::GetCurrentDirectoryW(32768, directory);
    json += "], \"directory\": " + json_string(utf8(std::wstring_view(directory, length)));
    char tail[96];
    std::snprintf(tail, sizeof tail, ", \"pid\": %lu, \"started\": %.6f}\n",
                  ::GetCurrentProcessId(), unix_seconds);
    json += tail;
    const std::wstring path = folder_of(own_path()) + L"yt-dlp-call.json";
    if (write_file(path + L".tmp", json))
        ::MoveFileExW((path + L".tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The whole text of a file; empty when there is none.
std::string read_file(const std::wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

// korvane reads the probe's answer as one line: the fixture's line breaks become spaces, which
// JSON allows between its tokens.
void answer_probe() {
    std::string answer = read_file(folder_of(own_path()) + L"probe.json");
    if (answer.empty()) answer = R"({"title": "clip", "formats": []})";
    std::replace(answer.begin(), answer.end(), '\r', ' ');
    std::replace(answer.begin(), answer.end(), '\n', ' ');
    say(answer);
}

// A copy of this program, holding our standard handles; its handle, or null.
HANDLE start_copy(std::wstring_view generation, DWORD milliseconds) {
    const std::wstring self = own_path();
    std::wstring command_line = L"\"" + self + L"\" " + std::wstring(kChildSwitch) + L" " +
                                std::wstring(generation) + L" " + std::to_wstring(milliseconds);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
        return nullptr;
    ::CloseHandle(info.hThread);
    return info.hProcess;
}

// The child and the grandchild: stay as long as the download, then end after their own child.
int run_as_child(std::wstring_view generation, DWORD milliseconds) {
    const HANDLE child = generation == L"1" ? start_copy(L"2", milliseconds) : nullptr;
    ::Sleep(milliseconds);
    if (child) {
        ::WaitForSingleObject(child, INFINITE);
        ::CloseHandle(child);
    }
    return 0;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex(text.substr(i + 1, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The generic extractor's id and title: the last path component without extension.
std::string title_of(std::string_view url) {
    std::string_view path = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    while (path.ends_with('/'))
        path.remove_suffix(1);
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return percent_decoded(name);
}

// A field's value: text, or a number written as it is in JSON.
struct Field {
    std::string_view key;
    std::string value;
    bool number = false;
};

// "%(key)s" and "%(key)j" fields filled from values; any other field reads NA, as in yt-dlp's
// later releases.
std::string render(std::string_view format, const std::vector<Field>& values) {
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t start = format.find("%(", i);
        const std::size_t close = start == std::string_view::npos ? start : format.find(')', start);
        if (close == std::string_view::npos || close + 1 >= format.size()) {
            out += format.substr(i);
            break;
        }
        out += format.substr(i, start - i);
        const std::string_view key = format.substr(start + 2, close - start - 2);
        const bool as_json = format[close + 1] == 'j';
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&](const Field& field) { return field.key == key; });
        if (found == values.end())
            out += "NA";
        else
            out += as_json && !found->number ? json_string(found->value) : found->value;
        i = close + 2;
    }
    return out;
}

std::string fixed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string eta(double seconds) {
    const int whole = static_cast<int>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
    return text;
}

// One download's record in yt-dlp-runs, when the test asked for records by making that folder.
struct RunRecord {
    std::wstring folder = folder_of(own_path()) + L"yt-dlp-runs\\";
    std::string url;
    double started = unix_seconds_now();

    bool wanted() const {
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    void write(double ended) const {
        std::string json = "{\"url\": " + json_string(url) + fixed(", \"started\": %.6f", started);
        json += ended > 0 ? fixed(", \"ended\": %.6f}\n", ended) : std::string("}\n");
        const std::wstring name = folder + std::to_wstring(::GetCurrentProcessId());
        if (write_file(name + L".tmp", json))
            ::MoveFileExW((name + L".tmp").c_str(), (name + L".json").c_str(),
                          MOVEFILE_REPLACE_EXISTING);
    }
    std::size_t started_count() const {
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW((folder + L"*.json").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return 0;
        std::size_t count = 0;
        do
            ++count;
        while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return count;
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && argv[1] == kChildSwitch)
        return run_as_child(argv[2], static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    // Asked for its version, as korvane asks a tool before it puts it in place, and for the
    // versions it shows (FFmpeg's pair asks with -version): no record either.
    if (argc == 2 &&
        (std::wstring_view(argv[1]) == L"--version" || std::wstring_view(argv[1]) == L"-version")) {
        std::fputs("2026.08.19\n", stdout);
        return 0;
    }
    // korvane's probe of the link: a short answer, and no record, so that the download's
    // call is the one the tests read.
    for (int i = 1; i < argc; ++i) {
        if (std::wstring_view(argv[i]) == L"--dump-single-json" ||
            std::wstring_view(argv[i]) == L"-J") {
            answer_probe();
            return 0;
        }
    }
    record_call(argc, argv);

    std::string output_template = "%(title)s.%(ext)s";
    std::string selector;
    std::string progress_template = "[download] %(progress._percent_str)s";
    std::string postprocess_template;
    std::string url;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == L"-o" && has_value) {
            output_template = utf8(argv[++i]);
        } else if (arg == L"-f" && has_value) {
            selector = utf8(argv[++i]);
        } else if (arg == L"--progress-template" && has_value) {
            const std::string value = utf8(argv[++i]);
            if (value.starts_with("postprocess:"))
                postprocess_template = value.substr(12);
            else
                progress_template = value.starts_with("download:") ? value.substr(9) : value;
        } else if (arg == L"--" && has_value) {
            url = utf8(argv[++i]);
        } else if (!arg.starts_with(L"-")) {
            url = utf8(arg);
        }
    }
    if (url.empty()) {
        write_all(STD_ERROR_HANDLE, "yt-dlp: error: You must provide at least one URL.\n");
        return 2;
    }

    RunRecord run;
    run.url = url;
    const bool recorded = run.wanted();
    if (recorded) {
        run.write(0);
        if (const std::size_t at = url.find("together="); at != std::string::npos) {
            const auto wanted = std::strtoul(url.c_str() + at + 9, nullptr, 10);
            for (int waited = 0; run.started_count() < wanted && waited < 1200; ++waited)
                ::Sleep(50);
        }
    }

    say("[generic] Extracting URL: " + url);
    const std::string title = title_of(url);
    say("[generic] " + title + ": Downloading webpage");
    bool firefox_cookies = false;
    for (int i = 1; i + 1 < argc; ++i)
        firefox_cookies |= std::wstring_view(argv[i]) == L"--cookies-from-browser" &&
                           std::wstring_view(argv[i + 1]) == L"firefox";
    if (url.find("cookies-locked") != std::string::npos && !firefox_cookies) {
        write_all(STD_ERROR_HANDLE,
                  "ERROR: Could not copy Chrome cookie database. See  "
                  "https://github.com/yt-dlp/yt-dlp/issues/7271  for more info\n");
        if (recorded) run.write(unix_seconds_now());
        return 1;
    }
    if (url.find("fail") != std::string::npos) {
        write_all(STD_ERROR_HANDLE,
                  "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found "
                  "(caused by <HTTPError 404: 'Not Found'>)\n");
        if (recorded) run.write(unix_seconds_now());
        return 1;
    }

    std::string ext = "mp4";
    if (const std::size_t at = selector.find("[ext="); at != std::string::npos)
        ext = selector.substr(at + 5, selector.find(']', at) - at - 5);
    const std::string destination = render(output_template, {{"title", title}, {"ext", ext}});
    say("[info] " + title + ": Downloading 1 format(s): " + ext);
    say("[download] Destination: " + destination);

    double seconds = 0.6;
    if (const std::size_t at = url.find("seconds="); at != std::string::npos)
        seconds = std::strtod(url.c_str() + at + 8, nullptr);
    const int steps = std::max(1, static_cast<int>(seconds * 10));
    const HANDLE child = start_copy(L"1", static_cast<DWORD>(seconds * 1000));

    const std::wstring target = wide(destination);
    constexpr double kTotalBytes = 1048576.0;
    write_file(target + L".part", "");
    for (int step = 1; step <= steps; ++step) {
        ::Sleep(100);
        const double fraction = static_cast<double>(step) / steps;
        const double remaining = seconds * (1.0 - fraction);
        say(render(progress_template,
                   {{"progress.status", step < steps ? "downloading" : "finished"},
                    {"progress.filename", destination},
                    {"progress.downloaded_bytes", fixed("%.0f", fraction * kTotalBytes), true},
                    {"progress.total_bytes", fixed("%.0f", kTotalBytes), true},
                    {"progress._percent_str", fixed("%5.1f%%", fraction * 100.0)},
                    {"progress._total_bytes_str", fixed("%7.2fMiB", kTotalBytes / 1048576.0)},
                    {"progress._speed_str", fixed("%7.2fMiB/s", 1.0 / seconds)},
                    {"progress._eta_str", eta(remaining)},
                    {"info.title", title}}));
    }
    if (!write_file(target + L".part", std::string(static_cast<std::size_t>(kTotalBytes), 'v')) ||
        !::MoveFileExW((target + L".part").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        write_all(STD_ERROR_HANDLE, "ERROR: unable to write " + destination + "\n");
        return 1;
    }
    if (!postprocess_template.empty())
        say(render(postprocess_template, {{"progress.postprocessor", "MoveFiles"},
                                          {"progress.status", "started"},
                                          {"info.filepath", destination},
                                          {"info.title", title}}));
    if (child) {
        ::WaitForSingleObject(child, INFINITE);
        ::CloseHandle(child);
    }
    if (recorded) run.write(unix_seconds_now());
    return 0;
}

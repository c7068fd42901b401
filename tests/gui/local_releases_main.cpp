// korvane with its tools fetched from a local release host, for the install test under Wine:
//   korvane_local_releases.exe BASE_URL CA_FILE
// Each release file keeps its own name and is looked for at BASE_URL/<name>; the host's
// certificate is checked against CA_FILE alone. Everything else is the program itself.
#include <string>
#include <string_view>

#include "main/program.h"
#include "platform/console.h"

namespace {

// The same file name, in the folder base.
std::string moved_to(std::string_view base, std::string_view url) {
    return std::string(base) + "/" + std::string(url.substr(url.rfind('/') + 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        korvane::write_error_line("usage: korvane_local_releases BASE_URL CA_FILE");
        return 2;
    }
    korvane::ToolContext tools;
    for (korvane::ReleaseSource* source :
         {&tools.sources.yt_dlp, &tools.sources.deno, &tools.sources.ffmpeg}) {
        source->url = moved_to(argv[1], source->url);
        source->checksum_url = moved_to(argv[1], source->checksum_url);
    }
    tools.sources.ca_file = argv[2];
    return korvane::run_program(tools);
}

// A process of its own that claims a program folder the program's way, for the tests of one
// korvane per folder:
//   instance_probe claim FOLDER [LINK...]  prints "ours" and exits 0 when it took the lock; else
//                                          sends the links to the holder, prints "held sent" or
//                                          "held unreached: WHY" and exits 3
//   instance_probe hold FOLDER             takes the lock, prints "ours", then answers requests,
//                                          printing "request N" (N links) for each, until killed
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/single_instance.h"

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string_view mode = argv[1];
    const std::filesystem::path folder = argv[2];
    auto claimed = korvane::claim_program_folder(folder);
    if (!claimed) {
        say("error: " + claimed.error());
        return 2;
    }
    if (!*claimed) {
        korvane::InstanceRequest request;
        for (int i = 3; i < argc; ++i)
            request.links.emplace_back(argv[i]);
        const auto sent = korvane::send_to_running_instance(folder, request);
        say(sent ? "held sent" : "held unreached: " + sent.error());
        return 3;
    }
    say("ours");
    if (mode != "hold") return 0;
    (*claimed)->listen([](korvane::InstanceRequest request) {
        say("request " + std::to_string(request.links.size()));
    });
    for (;;)  // until the test ends it
        std::this_thread::sleep_for(std::chrono::hours(1));
}

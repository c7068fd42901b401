// The system asking the program to end: on Linux SIGTERM (a kill, a logout), SIGHUP (the
// terminal or session went) and SIGINT (Ctrl+C); on Windows a console's Ctrl+C, Ctrl+Break or
// close. The program ends as when its window is closed: nothing is left running.
#pragma once

#include <functional>
#include <memory>

namespace korvane {

// While it lives, those requests no longer end the process at once: on_end runs on a thread of
// the watch's own, once for each. Dropping it gives them back their usual effect. One at a time.
// A signal that was ignored when the watch began (nohup) stays ignored.
class EndRequestWatch {
  public:
    explicit EndRequestWatch(std::function<void()> on_end);
    ~EndRequestWatch();
    EndRequestWatch(const EndRequestWatch&) = delete;
    EndRequestWatch& operator=(const EndRequestWatch&) = delete;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane

// Where each line of the log starts, kept up to date as the log grows, so that the log view
// can draw only its visible rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class LogLineIndex {
  public:
    // Brings the index up to date with log: scans only the bytes appended since the last call,
    // and starts over when the log shrank or its already scanned bytes were replaced.
    void update(std::string_view log);

    std::size_t line_count() const { return starts_.size(); }
    // Line i of the log last passed to update, without its line feed.
    std::string_view line(std::string_view log, std::size_t i) const;

  private:
    static constexpr std::size_t kSample =
        32;  // bytes compared at each end to notice a replacement

    bool still_extends(std::string_view log) const;

    std::vector<std::size_t> starts_{0};  // an empty log is one empty line
    std::size_t scanned_ = 0;             // bytes of the log already looked at
    std::string head_;                    // the first bytes scanned
    std::string tail_;                    // the last bytes scanned
};

}  // namespace korvane

#include "app/log_lines.h"

#include <algorithm>

namespace korvane {

bool LogLineIndex::still_extends(std::string_view log) const {
    if (log.size() < scanned_) return false;
    return log.substr(0, head_.size()) == head_ &&
           log.substr(scanned_ - tail_.size(), tail_.size()) == tail_;
}

void LogLineIndex::update(std::string_view log) {
    if (!still_extends(log)) *this = LogLineIndex{};
    if (log.size() == scanned_) return;

    for (auto pos = log.find('\n', scanned_); pos != std::string_view::npos;
         pos = log.find('\n', pos + 1))
        starts_.push_back(pos + 1);
    scanned_ = log.size();
    if (head_.size() < kSample) head_.assign(log.substr(0, std::min(kSample, log.size())));
    tail_.assign(log.substr(scanned_ - std::min(kSample, scanned_)));
}

std::string_view LogLineIndex::line(std::string_view log, std::size_t i) const {
    const std::size_t begin = std::min(starts_[i], log.size());
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : log.size();
    return log.substr(begin, std::max(begin, std::min(end, log.size())) - begin);
}

}  // namespace korvane

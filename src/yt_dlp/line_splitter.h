// Bytes of a child's output to lines, each kept within a bound however long it runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/text.h"

namespace korvane {

// The most of one line that is kept: what the log shows of a line.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// Splits a byte stream into lines: CR and LF both end a line and empty lines are skipped. A
// line's bytes are decoded when it ends (valid UTF-8 as UTF-8, any other byte as U+0080..U+00FF),
// so a character split across two reads stays whole. A line longer than max_line_bytes keeps
// its beginning, cut between characters and short enough that it and its note fit in
// max_line_bytes (for valid UTF-8), and ends with the note " … (N more bytes)" counting the
// bytes dropped; a line without a break costs no more than that bound.
class LineSplitter {
  public:
    explicit LineSplitter(std::size_t max_line_bytes = kMaxLineBytes)
        : max_line_(std::max<std::size_t>(max_line_bytes, 1)),
          keep_when_cut_(max_line_ > 2 * kNoteRoom ? max_line_ - kNoteRoom : max_line_ / 2) {}

    // Calls on_line(std::string_view) for every line that bytes completes.
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        if (bytes.empty()) return;
        // memchr for each terminator, each searched again only once passed: lines are short
        // and reads are large, so a search per byte or per line would dominate.
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        const char* next_lf = find_or_end(begin, end, '\n');
        const char* next_cr = find_or_end(begin, end, '\r');
        const char* line = begin;
        for (;;) {
            const char* stop = std::min(next_lf, next_cr);
            if (stop == end) break;
            const std::string_view raw(line, static_cast<std::size_t>(stop - line));
            if (pending_.empty() && dropped_ == 0 && raw.size() <= max_line_) {
                emit(raw, on_line);  // the common case: no copy of the raw bytes
            } else {
                keep(raw);
                end_pending(on_line);
            }
            line = stop + 1;
            if (next_lf == stop) next_lf = find_or_end(line, end, '\n');
            if (next_cr == stop) next_cr = find_or_end(line, end, '\r');
        }
        keep(std::string_view(line, static_cast<std::size_t>(end - line)));
    }

    // The unfinished line at the end of the stream, if any.
    template <typename OnLine>
    void finish(OnLine&& on_line) {
        end_pending(on_line);
    }

  private:
    // Room left for the note at the end of a cut line: its text and up to 20 digits grouped.
    static constexpr std::size_t kNoteRoom = 64;

    static const char* find_or_end(const char* from, const char* end, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    }

    // Adds raw bytes of the unfinished line; past the bound only their count.
    void keep(std::string_view raw) {
        if (dropped_ > 0) {
            dropped_ += raw.size();
            return;
        }
        if (pending_.size() + raw.size() <= max_line_) {
            pending_.append(raw);
            return;
        }
        // Over the bound: keep the beginning, cut before a character's continuation bytes.
        std::size_t cut = keep_when_cut_;
        const auto byte_at = [&](std::size_t i) {
            return static_cast<unsigned char>(i < pending_.size() ? pending_[i]
                                                                  : raw[i - pending_.size()]);
        };
        for (int back = 0; back < 3 && cut > 0 && (byte_at(cut) & 0xC0) == 0x80; ++back)
            --cut;
        const std::size_t total = pending_.size() + raw.size();
        if (cut <= pending_.size()) {
            pending_.resize(cut);
        } else {
            pending_.append(raw.substr(0, cut - pending_.size()));
        }
        dropped_ = total - cut;
    }

    template <typename OnLine>
    void end_pending(OnLine& on_line) {
        if (dropped_ == 0) {
            emit(pending_, on_line);
        } else {
            text_.clear();
            append_bytes_as_text(text_, pending_);
            append_note(text_, dropped_);
            on_line(std::string_view(text_));
        }
        pending_.clear();  // keeps its capacity for the next long line
        dropped_ = 0;
    }

    template <typename OnLine>
    void emit(std::string_view raw, OnLine& on_line) {
        if (raw.empty()) return;
        text_.clear();
        append_bytes_as_text(text_, raw);
        on_line(std::string_view(text_));
    }

    // " … (1,234,567 more bytes)".
    static void append_note(std::string& out, std::size_t dropped) {
        const std::string digits = std::to_string(dropped);
        out += " \u2026 (";
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
            out += digits[i];
        }
        out += " more bytes)";
    }

    std::size_t max_line_;       // a longer line is cut
    std::size_t keep_when_cut_;  // bytes a cut line keeps at most, before its note
    std::string pending_;        // raw bytes of the line not yet ended, at most max_line_
    std::size_t dropped_ = 0;    // bytes of the unfinished line past the bound
    std::string text_;           // the decoded line being handed out
};

}  // namespace korvane

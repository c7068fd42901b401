/*
 * Packs a request into newline-ended lines, unpacks it again, and turns a folder's path into a
 * fixed-length hex name. Encoder and decoder share the line constants, so a change to one of them
 * changes both sides. The decoder builds its result line by line but hands it out only on reaching
 * the last line.
 */
#include "platform/single_instance.h"

namespace korvane {

namespace {

constexpr std::string_view kFirstLine = "korvane-instance 1";
constexpr std::string_view kLinkPrefix = "link ";
constexpr std::string_view kLastLine = "end";

}  // namespace

std::string encode_instance_request(const InstanceRequest& request) {
    std::string bytes(kFirstLine);
    bytes += '\n';
    for (const std::string& link : request.links) {
        bytes += kLinkPrefix;
        // A line break kept here would cut the link in two, and its tail could pass for a line of
        // its own, even the last one.
        for (const char c : link)
            bytes += (c == '\n' || c == '\r') ? ' ' : c;
        bytes += '\n';
    }
    bytes += kLastLine;
    bytes += '\n';
    return bytes;
}

std::optional<InstanceRequest> decode_instance_request(std::string_view bytes) {
    if (bytes.size() > kMaxInstanceRequestBytes) return std::nullopt;
    InstanceRequest request;
    bool first = true;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        if (first) {
            if (line != kFirstLine) return std::nullopt;
            first = false;
        } else if (line == kLastLine) {
            // Bytes after the last line refuse the whole request; no links before it is still a
            // valid one.
            return bytes.empty() ? std::optional(request) : std::nullopt;
        } else if (line.starts_with(kLinkPrefix)) {
            request.links.emplace_back(line.substr(kLinkPrefix.size()));
        }  // a line of a later version: skipped
    }
    // The bytes ran out before a last line was seen, as they do at once for empty input.
    return std::nullopt;
}

std::string instance_key(const std::filesystem::path& folder) {
    std::error_code error;
    // Resolves links and dots in the part of the path that exists; the rest need not exist.
    std::filesystem::path full = std::filesystem::weakly_canonical(folder, error);
    if (error) full = std::filesystem::absolute(folder, error);
    auto name = full.native();
#ifdef _WIN32
    for (auto& c : name)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
#endif
    // FNV-1a over the name's code units, twice with different offsets: 128 bits, no library.
    std::uint64_t a = 0xcbf29ce484222325ULL, b = 0x84222325cbf29ce4ULL;
    for (const auto c : name) {
        const auto unit = static_cast<std::uint64_t>(c);
        a = (a ^ unit) * 0x100000001b3ULL;
        b = (b ^ (unit + 0x9e)) * 0x100000001b3ULL;
    }
    std::string text;
    // Sixteen digits for each half, leading zeros kept, so the name is 32 characters for any
    // folder.
    for (const std::uint64_t half : {a, b})
        for (int shift = 60; shift >= 0; shift -= 4)
            text += "0123456789abcdef"[(half >> shift) & 0xf];
    return text;
}

}  // namespace korvane

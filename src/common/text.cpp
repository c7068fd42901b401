/*
 * Converts between UTF-8 and UTF-16 and trims, flattens and fills in text. Nearly everything that
 * reads UTF-8 goes through decode_one, which accepts one strictly well-formed sequence or nothing;
 * each caller then decides what a malformed byte means. The two converters from bytes take such a
 * byte as the character of its value, while is_valid_utf8 refuses the text. Functions that return
 * a view point into the caller's bytes, so those must outlive the result.
 */
#include "common/text.h"

#include <optional>

namespace korvane {

namespace {

// The length is in bytes, so that callers know how far to advance.
struct Decoded {
    char32_t code;
    std::size_t length;
};

// Reads one well-formed UTF-8 sequence at the start of bytes (no overlongs, no surrogates).
std::optional<Decoded> decode_one(std::string_view bytes) noexcept {
    if (bytes.empty()) return std::nullopt;
    // Plain char may be signed, and a byte from 0x80 up would then compare as negative.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return Decoded{b0, 1};
    std::size_t length;
    char32_t code;
    // The smallest code point that needs this length; anything below it is an overlong form.
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, code = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, code = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, code = b0 & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text counts as malformed, and the bytes past the end
    // are not touched.
    if (bytes.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82, then
        // 0x20AC.
        code = (code << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0 and fails the minimum of 0x80; F4 90 80 80 decodes to 0x110000 and is
    // past the last code point.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return Decoded{code, length};
}

// The last code point of valid UTF-8 text and its length in bytes.
Decoded last_code_point(std::string_view text) noexcept {
    // The text must not be empty, or this subtraction wraps around; trim_end checks before it
    // calls.
    std::size_t start = text.size() - 1;
    // Steps back over continuation bytes, to the fourth byte from the end at most, since no
    // sequence is longer.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    // The sequence must end exactly at the end of the text. Otherwise the last byte alone is
    // returned as a character, so the length is at least 1 and trim_end's loop moves on.
    if (auto d = decode_one(text.substr(start)); d && start + d->length == text.size()) return *d;
    return {static_cast<unsigned char>(text.back()), 1};
}

}  // namespace

bool is_unicode_space(char32_t c) noexcept {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // U+2000 to U+200A are the spaces of fixed widths; the zero-width U+200B just after
            // them does not count.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Zero stands for empty text, a malformed start and a character that is no space alike, which is
// what ends the loop in trim. U+3000 gives 3.
std::size_t leading_space_length(std::string_view text) noexcept {
    const auto first = decode_one(text);
    return first && is_unicode_space(first->code) ? first->length : 0;
}

// A malformed byte counts as one character, so a caller stepping through text always advances.
// Empty text gives 1 too, so check for that first.
std::size_t leading_char_length(std::string_view text) noexcept {
    const auto first = decode_one(text);
    return first ? first->length : 1;
}

std::string_view trim_end(std::string_view text) noexcept {
    while (!text.empty()) {
        const Decoded last = last_code_point(text);
        if (!is_unicode_space(last.code)) break;
        text.remove_suffix(last.length);
    }
    return text;
}

std::string_view trim(std::string_view text) noexcept {
    // Text of spaces alone is already empty after this, and the loop below then stops at once.
    text = trim_end(text);
    while (const std::size_t space = leading_space_length(text))
        text.remove_prefix(space);
    return text;
}

std::optional<std::string_view> unquote_whole(std::string_view text) noexcept {
    text = trim(text);
    // The size check keeps a single quote mark from serving as both the opening and the closing
    // one.
    if (text.size() < 2 || !text.starts_with('"') || !text.ends_with('"')) return std::nullopt;
    text = text.substr(1, text.size() - 2);
    // An inner quote means more than one quoted piece, as in "a" "b", so the whole is refused. A
    // bare pair of quotes gives an empty view, not nullopt.
    if (text.find('"') != std::string_view::npos) return std::nullopt;
    return text;
}

// Each run of line breaks and tabs becomes one space, and runs at either end vanish:
// "\ra\r\n\tb\n" gives "a b". Ordinary spaces are kept as they are.
std::string as_one_line(std::string_view text) {
    constexpr std::string_view kBreaks = "\r\n\t";
    const std::size_t first = text.find_first_not_of(kBreaks);
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(kBreaks) - first + 1);
    std::string out;
    out.reserve(text.size());
    bool in_break = false;
    for (const char c : text) {
        const bool is_break = kBreaks.find(c) != std::string_view::npos;
        if (!is_break)
            out.push_back(c);
        else if (!in_break)
            out.push_back(' ');
        in_break = is_break;
    }
    return out;
}

// Replaces each {name} that matches a field; the rest is copied unchanged. Scanning continues in
// text and not in the inserted value, so a value containing {name} is not expanded.
std::string fill_in(std::string_view text, std::initializer_list<TextField> fields) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const std::size_t close = text.find('}', open + 1);
        const TextField* field = nullptr;
        if (close != std::string_view::npos) {
            const std::string_view name = text.substr(open + 1, close - open - 1);
            // There is no early exit, so the last of two fields with the same name is used.
            for (const TextField& f : fields)
                if (f.name == name) field = &f;
        }
        if (field) {
            out.append(field->value);
            at = close + 1;
        } else {
            // Only the brace is copied, and the search resumes right after it: in "{a {subject}"
            // the first brace stays and {subject} is still filled in.
            out.push_back('{');
            at = open + 1;
        }
    }
    if (at < text.size()) out.append(text.substr(at));
    return out;
}

// The caller must pass a valid code point, as surrogates and values past U+10FFFF are not checked
// here. U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_bytes_as_text(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Copy a run of ASCII in one go; it is by far the common case.
        std::size_t ascii_end = i;
        while (ascii_end < bytes.size() && static_cast<unsigned char>(bytes[ascii_end]) < 0x80)
            ++ascii_end;
        out.append(bytes.substr(i, ascii_end - i));
        i = ascii_end;
        if (i == bytes.size()) break;
        if (auto d = decode_one(bytes.substr(i))) {
            out.append(bytes.substr(i, d->length));
            i += d->length;
        } else {
            // A stray E9 is written as U+00E9, the bytes C3 A9. Only one byte is consumed, so a
            // good sequence right after it is still recognised.
            append_utf8(out, static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    while (!text.empty()) {
        const auto d = decode_one(text);
        const char32_t c = d ? d->code : static_cast<unsigned char>(text[0]);
        text.remove_prefix(d ? d->length : 1);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // Above U+FFFF a pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and lower ten bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high unit counts only with a low one right after it, and the bounds test comes before
        // that unit is read. D83D DE00 gives back U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low unit is used up as well, or the next round would see it as unpaired.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

// Empty text is valid.
bool is_valid_utf8(std::string_view text) noexcept {
    while (!text.empty()) {
        const auto d = decode_one(text);
        if (!d) return false;
        text.remove_prefix(d->length);
    }
    return true;
}

}  // namespace korvane

// Small text helpers shared by the modules.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// True for the code points that Unicode calls White_Space.
bool is_unicode_space(char32_t c) noexcept;

// Byte length of the white space character that starts text; 0 when it starts otherwise.
std::size_t leading_space_length(std::string_view text) noexcept;

// Byte length of the UTF-8 sequence that starts text (1 for a byte that starts none).
std::size_t leading_char_length(std::string_view text) noexcept;

// Strips Unicode white space from the end (or both ends) of UTF-8 text.
std::string_view trim_end(std::string_view text) noexcept;
std::string_view trim(std::string_view text) noexcept;

// The inside of text that is one double-quoted whole, white space around it aside, as
// Windows' "Copy as path" gives a path ("\"C:\\Videos\"" gives "C:\\Videos"); nullopt for any
// other text, one with a quote inside included. A view into text.
std::optional<std::string_view> unquote_whole(std::string_view text) noexcept;

// A paste for a one-line field, which would drop line breaks and tabs and so run pasted lines
// together: each run of them inside the text becomes one space, those at its ends go.
std::string as_one_line(std::string_view text);

// A text with named gaps ("item {item} of {count}") filled in: each "{name}" replaced by the
// value given for name. A gap without a value, and any other brace, stays as it is.
struct TextField {
    std::string_view name;
    std::string_view value;
};
std::string fill_in(std::string_view text, std::initializer_list<TextField> fields);

// Appends c to out as UTF-8.
void append_utf8(std::string& out, char32_t c);

// Decodes bytes as UTF-8 where they form valid sequences; every other byte becomes the
// character of the same value (U+0080..U+00FF), so no byte is lost. Appends to out.
void append_bytes_as_text(std::string& out, std::string_view bytes);

// UTF-8 as UTF-16 (Windows' wide strings); a byte outside a valid sequence becomes the
// character of the same value, as in append_bytes_as_text.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// Whether text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace korvane

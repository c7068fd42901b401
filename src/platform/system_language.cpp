#include "platform/system_language.h"

namespace korvane {

Language language_of_locale(std::string_view locale) {
    if (!locale.starts_with("ja")) return Language::English;
    // "ja" itself, or followed by a territory, a code set or a modifier; not "jam" or "jav".
    return locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '.' ||
                   locale[2] == '@'
               ? Language::Japanese
               : Language::English;
}

std::string_view messages_locale(
    const std::function<std::optional<std::string_view>(const char* name)>& getenv) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const auto value = getenv(name); value && !value->empty()) return *value;
    return {};
}

}  // namespace korvane

// The language the user's system speaks, for a first start that has none stored.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "localization/catalogue.h"

namespace korvane {

// The user's UI language on Windows (GetUserDefaultUILanguage); on Linux the locale of
// messages as LC_ALL, LC_MESSAGES and LANG give it, in that order. Japanese for Japanese,
// English for anything else.
Language system_language();

// Japanese for a locale name of Japanese ("ja", "ja_JP.UTF-8", "ja-JP"), English otherwise.
Language language_of_locale(std::string_view locale);

// The locale of messages as a POSIX system takes it from the environment: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty; getenv answers nullopt for unset.
std::string_view messages_locale(
    const std::function<std::optional<std::string_view>(const char* name)>& getenv);

}  // namespace korvane

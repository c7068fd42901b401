/*
 * Looks up the locale through a reader of environment variables that gives nullopt for an unset
 * one and keeps an empty one.
 */
#include <cstdlib>

#include "platform/system_language.h"

namespace korvane {

Language system_language() {
    return language_of_locale(
        messages_locale([](const char* name) -> std::optional<std::string_view> {
            const char* value = std::getenv(name);
            if (value == nullptr) return std::nullopt;
            return std::string_view(value);
        }));
}

}  // namespace korvane

/*
 * Japanese for a Japanese Windows display language, whatever its region part; English for every
 * other.
 */
#include <windows.h>

#include "platform/system_language.h"

namespace korvane {

Language system_language() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese
                                                                      : Language::English;
}

}  // namespace korvane

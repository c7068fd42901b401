// The right-click menu of the two fields, the log and the status line: where it opens and
// how wide its entries are.
#pragma once

#include <optional>

#include "localization/catalogue.h"
#include "ui/view_state.h"

namespace korvane {

// Opens menu at the pointer, or flipped to its other side where the window's edge would cut
// the menu off; selection is what of a field was selected.
void open_menu_at_pointer(ContextMenu& menu, ContextMenu::Target target,
                          std::optional<TextRange> selection, Language language);

// The width of the widest entry of target's menu, in language.
float menu_entry_width(ContextMenu::Target target, Language language);

}  // namespace korvane

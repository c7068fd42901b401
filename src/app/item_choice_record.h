// A queue item's choice (download/item_choice.h) as queue.json keeps it, and as its row says it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "download/item_choice.h"
#include "localization/catalogue.h"

namespace korvane {

// ,"choice":{...} after a record's members; nothing for an empty choice.
void append_choice(std::string& line, const ItemChoice& choice);
// The "choice" member of a record into out: true when absent, or present and valid
// (is_valid_choice); false for anything else, which makes the record unreadable.
bool read_choice(const nlohmann::json& record, ItemChoice& out);

// The row's words for the choice: "items 1-5 of 20 · 0:10-0:45 · 137+140 (remuxed)"; empty for
// an empty choice.
std::string choice_text(const ItemChoice& choice, Language language);

}  // namespace korvane

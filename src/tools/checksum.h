// Reading the SHA-256 that a release publishes beside its assets.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/failure.h"

namespace korvane {

// The one parser for every checksum file the releases publish: GNU "hash  name" lists,
// PowerShell Get-FileHash listings and bare hashes. Drops a byte-order mark; where there are
// "hash  name" lines, takes the line naming asset_name exactly; otherwise the first token of
// 64 hex digits. Returns the hash in lower case, or why none was found (the checksum file's
// URL left for the caller to fill in).
std::expected<std::string, Failure> published_sha256(std::string_view text,
                                                     std::string_view asset_name);

}  // namespace korvane

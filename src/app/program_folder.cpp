#include "app/program_folder.h"

#include "common/paths.h"
#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"

namespace korvane {

std::optional<std::string> folder_write_error(const std::filesystem::path& folder) {
    // The same kind of file a save makes, dropped unwritten: nothing of config.json changes,
    // and a crash in between leaves a temporary that the next start removes.
    auto probe = AtomicFileWriter::create(folder / "config.json", false);
    if (!probe) return without_os_error_numbers(probe.error());
    return std::nullopt;
}

std::string unwritable_folder_text(Language language, const UnwritableFolder& unwritable) {
    return fill_in(tr(language, "program_folder_unwritable"),
                   {{"folder", path_to_utf8(unwritable.folder)}, {"reason", unwritable.reason}});
}

}  // namespace korvane

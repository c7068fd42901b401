#include "platform/file_replace.h"

#include <utility>

namespace korvane {

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, -1)) {}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view contents, bool executable) {
    auto writer = AtomicFileWriter::create(target, executable);
    if (!writer) return std::unexpected(writer.error());
    if (auto written = writer->write(contents); !written) return written;
    return writer->commit();
}

}  // namespace korvane

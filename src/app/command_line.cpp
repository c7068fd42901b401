#include "app/command_line.h"

#include <string_view>

#include "app/queue.h"
#include "common/paths.h"
#include "common/text.h"
#include "settings/config.h"

namespace korvane {

namespace {

std::expected<void, Failure> add_links_of_file(const std::string& name,
                                               std::vector<std::string>& links) {
    const auto text = read_file_capped(utf8_to_path(name), kMaxLinksFileSize);
    if (!text) return std::unexpected(Failure{FailureCode::LinksFileUnreadable, name});
    std::string_view rest = *text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);  // as Notepad saves it
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = rest.substr(0, feed);
        rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
        if (trim(line).starts_with('#')) continue;
        for (std::string& link : split_links(line))
            links.push_back(std::move(link));
    }
    return {};
}

}  // namespace

std::expected<std::vector<std::string>, Failure> links_of_arguments(
    const std::vector<std::string>& arguments) {
    constexpr std::string_view kFromFile = "--from-file";
    std::vector<std::string> links;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == kFromFile) {
            if (i + 1 == arguments.size())
                return std::unexpected(
                    Failure{FailureCode::FileNameMissing, std::string(kFromFile)});
            if (auto added = add_links_of_file(arguments[++i], links); !added)
                return std::unexpected(added.error());
        } else if (options && argument.starts_with(std::string(kFromFile) + "=")) {
            if (auto added = add_links_of_file(argument.substr(kFromFile.size() + 1), links);
                !added)
                return std::unexpected(added.error());
        } else if (options && argument.starts_with("-") && argument.size() > 1) {
            return std::unexpected(Failure{FailureCode::UnknownOption, argument});
        } else if (!trim(argument).empty()) {
            links.emplace_back(trim(argument));
        }
    }
    return links;
}

}  // namespace korvane

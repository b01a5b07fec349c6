/*
 * Renders a window's start address as debug text tagged with its kind, and looks up packaged
 * content by path, giving a pointer into the table or null when the path is absent.
 */
#include "brelt/app_config.h"

#include "core/debug_string.h"

namespace brelt {

std::string page_url_debug_text(const PageUrl& page) {
    switch (page.kind) {
        case PageUrl::Kind::External:
            // A page without a URL prints as empty parentheses, e.g. External().
            return "External(" + (page.url ? page.url->debug_text() : std::string()) + ")";
        case PageUrl::Kind::CustomProtocol:
            return "CustomProtocol(" + (page.url ? page.url->debug_text() : std::string()) + ")";
        case PageUrl::Kind::App:
            break;
    }
    return "App(" + core::debug_quoted(page.path.string()) + ")";
}

const std::vector<std::uint8_t>* AssetTable::get(std::string_view path) const {
    const auto found = assets.find(std::string(path));
    return found == assets.end() ? nullptr : &found->second;
}

}  // namespace brelt

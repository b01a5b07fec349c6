#include "config/window_entry.h"

#include "config/values.h"

namespace config {

brelt::WindowEntry main_window_entry(brelt::url::Url start_address) {
    brelt::WindowEntry entry;
    entry.label = std::string(MAIN_WINDOW_LABEL);
    // The shell creates the main window itself, hidden, once set-up runs.
    entry.create = false;
    entry.url = brelt::PageUrl::external(std::move(start_address));
    entry.user_agent = std::string(MAIN_WINDOW_USER_AGENT);
    entry.width = MAIN_WINDOW_WIDTH;
    entry.height = MAIN_WINDOW_HEIGHT;
    entry.title = std::string(MAIN_WINDOW_TITLE);
    entry.fullscreen = true;
    entry.decorations = false;
    return entry;
}

}  // namespace config

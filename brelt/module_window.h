#pragma once
// The framework's "window" module: the window queries that pages may make and
// the drag region's double click.

#include <string_view>

#include "brelt/channel/command_fwd.h"

namespace brelt {

// Answers the queries title, is_fullscreen, is_visible, is_focused,
// is_decorated, is_resizable, is_maximized, inner_size, outer_size (as
// {"width", "height"}), inner_position, outer_position (as {"x", "y"}) and
// scale_factor, and carries out internal_toggle_maximize (answering null).
// The window is the one the payload's "label" names, else the calling one; an
// unknown window is a rejection. Returns false, without answering, for any
// other command (among them the queries the backends cannot answer: monitors,
// the cursor position).
bool handle_window_command(std::string_view command, channel::CommandCall& call);

}  // namespace brelt

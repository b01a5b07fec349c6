#include "brelt/channel/json_text.h"

#include <string>

namespace brelt::channel {
namespace {

// The reader's messages begin with a bracketed error id ("[json.exception.parse_error.101] ");
// pages get the message alone.
std::string without_error_id(const char* message) {
    std::string_view text(message);
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

}  // namespace

core::Result<nlohmann::json> parse_json(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& failure) {
        return core::make_error(without_error_id(failure.what()));
    }
}

}  // namespace brelt::channel

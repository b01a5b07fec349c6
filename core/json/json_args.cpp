/*
 * Builds the common error frame for command arguments and does the key lookup behind JsonArgs'
 * required and optional reads.
 */
#include "core/json/json_args.h"

#include <nlohmann/json.hpp>

namespace core::json {

std::string invalid_args_text(std::string_view cmd, std::string_view key, std::string_view error) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += cmd;
    text += "`: ";
    text += error;
    return text;
}

JsonArgs::Lookup JsonArgs::lookup(std::string_view key, bool null_is_absent) const {
    // With a raw-bytes payload, every key is absent unless a bytes_payload rule exists, in which
    // case every key gets that rule's error.
    if (payload_ == nullptr) {
        if (rules_.bytes_payload == nullptr) return {};
        return {rules_.bytes_payload(cmd_, key), nullptr};
    }
    // A payload that is not an object has no keys.
    if (!payload_->is_object()) return {};
    const auto& members = payload_->get_ref<const nlohmann::json::object_t&>();
    const auto found = members.find(key);
    // A JSON null is reported as absent only when the caller asks for it.
    if (found == members.end() || (null_is_absent && found->second.is_null())) return {};
    return {std::nullopt, &found->second};
}

}  // namespace core::json

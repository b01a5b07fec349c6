#include "shell/commands/args.h"

#include <limits>

#include "core/json/json_describe.h"

namespace shell {

std::string invalid_args_text(std::string_view cmd, std::string_view key, std::string_view error) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(cmd) +
           "`: " + std::string(error);
}

std::string missing_key_text(std::string_view cmd, std::string_view key) {
    return "command " + std::string(cmd) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view cmd, std::string_view key) {
    return "command " + std::string(cmd) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

core::Result<std::string> read_text(const nlohmann::json& value, const core::WideIntegers& wide) {
    if (!value.is_string()) return core::make_error(printing::invalid_type_text(value, "a string", wide));
    return value.get<std::string>();
}

core::Result<std::uint8_t> read_u8(const nlohmann::json& value, const core::WideIntegers& wide) {
    return read_unsigned<std::uint8_t>(value, "u8", wide);
}

core::Result<std::uint16_t> read_u16(const nlohmann::json& value, const core::WideIntegers& wide) {
    return read_unsigned<std::uint16_t>(value, "u16", wide);
}

core::Result<std::uint32_t> read_u32(const nlohmann::json& value, const core::WideIntegers& wide) {
    return read_unsigned<std::uint32_t>(value, "u32", wide);
}

CommandArgs::Lookup CommandArgs::lookup(std::string_view key) const {
    const auto* json = std::get_if<nlohmann::json>(&body_);
    if (json == nullptr) return {true, nullptr};
    if (!json->is_object()) return {};
    const auto& members = json->get_ref<const nlohmann::json::object_t&>();
    const auto found = members.find(key);
    return {false, found == members.end() ? nullptr : &found->second};
}

}  // namespace shell

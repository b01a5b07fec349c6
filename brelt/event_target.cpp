/*
 * Converts event targets between the page's JSON form and EventTarget, and decides whether an
 * event sent to one target reaches a listener of another. kKindNames is the one table that both
 * parse_event_target and event_target_json walk, so each kind's name is written in one place.
 * has_label decides in both directions which kinds carry a label.
 */
#include "brelt/event_target.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace brelt {
namespace {

using Kind = EventTarget::Kind;

constexpr std::array<std::pair<std::string_view, Kind>, 6> kKindNames{{
    {"Any", Kind::Any},
    {"AnyLabel", Kind::AnyLabel},
    {"App", Kind::App},
    {"Window", Kind::Window},
    {"Webview", Kind::Webview},
    {"WebviewWindow", Kind::WebviewWindow},
}};

bool has_label(Kind kind) {
    return kind != Kind::Any && kind != Kind::App;
}

}  // namespace

core::Result<EventTarget> parse_event_target(const nlohmann::json& value) {
    // A bare string is the shorthand for AnyLabel with that text as its label.
    if (value.is_string()) return EventTarget{Kind::AnyLabel, value.get<std::string>()};
    if (!value.is_object()) return core::make_error("an event target is an object or a label");
    const auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string()) return core::make_error("an event target needs a kind");
    const std::string kind_name = kind->get<std::string>();
    for (const auto& [name, parsed] : kKindNames) {
        if (name != kind_name) continue;
        EventTarget target{parsed, {}};
        // Any and App return here, so a "label" member sent with them is ignored.
        if (!has_label(parsed)) return target;
        const auto label = value.find("label");
        if (label == value.end() || !label->is_string()) {
            return core::make_error("an event target of kind " + kind_name + " needs a label");
        }
        target.label = label->get<std::string>();
        return target;
    }
    return core::make_error("unknown event target kind " + kind_name);
}

nlohmann::json event_target_json(const EventTarget& target) {
    for (const auto& [name, kind] : kKindNames) {
        if (kind != target.kind) continue;
        nlohmann::json value{{"kind", std::string(name)}};
        if (has_label(kind)) value["label"] = target.label;
        return value;
    }
    // Reached only for a kind that is not in the table, which is then written as Any.
    return nlohmann::json{{"kind", "Any"}};
}

bool event_reaches(const EventTarget& sent, const EventTarget& listening) {
    if (sent.kind == Kind::Any || listening.kind == Kind::Any) return true;
    // App against Window gives false; App against App gives true whatever the labels.
    if (sent.kind == Kind::App || listening.kind == Kind::App) return sent.kind == listening.kind;
    if (sent.label != listening.label) return false;
    // For example, sent Window "main" and listening WebviewWindow "main": the labels are equal and
    // the kinds differ, but the listening kind is broad, so the event reaches it. Window "main"
    // against Webview "main" does not.
    if (sent.kind == listening.kind) return true;
    const auto is_broad = [](Kind kind) { return kind == Kind::AnyLabel || kind == Kind::WebviewWindow; };
    return is_broad(sent.kind) || is_broad(listening.kind);
}

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    // Each byte is checked on its own, so any byte of a multi-byte UTF-8 character fails.
    for (const char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '/' && c != ':' && c != '_') return false;
    }
    return true;
}

}  // namespace brelt

#include "brelt/channel/json_text.h"

#include <string>
#include <utility>
#include <vector>

namespace brelt::channel {
namespace {

using nlohmann::json;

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

// An integer literal: the reader hands over as floating point only those that
// do not fit in 64 bits.
bool is_integer_literal(std::string_view text) {
    return text.find_first_of(".eE") == std::string_view::npos;
}

// A wide integer until the tree is complete: a byte string (which no JSON text
// can produce) whose subtype indexes the literal. Array elements still move
// while their array grows, so addresses are taken only afterwards.
struct WideLiteral {
    double value;
    std::string digits;
};

// Builds the tree from the reader's events without recursion, and stops the
// reader at the first array or object nested deeper than max_depth.
class BoundedTreeBuilder {
public:
    BoundedTreeBuilder(json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

    bool null() { return put(json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(json(value)) != nullptr; }
    bool number_integer(json::number_integer_t value) { return put(json(value)) != nullptr; }
    bool number_unsigned(json::number_unsigned_t value) { return put(json(value)) != nullptr; }
    bool number_float(json::number_float_t value, const std::string& text) {
        if (!is_integer_literal(text)) return put(json(value)) != nullptr;
        wide_.push_back({value, text});
        return put(json::binary(json::binary_t::container_type{}, wide_.size() - 1)) != nullptr;
    }
    bool string(std::string& value) { return put(json(std::move(value))) != nullptr; }
    bool binary(json::binary_t& value) { return put(json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t /*elements*/) { return open(json::object()); }
    bool key(std::string& name) {
        // A repeated name replaces the earlier value, as the reader's own tree does.
        member_ = &open_.back()->get_ref<json::object_t&>()[std::move(name)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*elements*/) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& failure) {
        error_ = without_error_id(failure.what());
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& error() const { return error_; }

    // Replaces the stand-ins of wide integers by their doubles and records
    // their digits; the root is not recorded, since it is moved afterwards.
    core::json::WideIntegers settle_wide_integers() {
        core::json::WideIntegers table;
        if (wide_.empty()) return table;
        std::vector<json*> pending{&root_};
        while (!pending.empty()) {
            json* node = pending.back();
            pending.pop_back();
            if (node->is_binary()) {
                WideLiteral& literal = wide_.at(static_cast<std::size_t>(node->get_binary().subtype()));
                *node = literal.value;
                if (node != &root_) table.add(*node, std::move(literal.digits));
            } else if (node->is_structured()) {
                for (json& child : *node) pending.push_back(&child);
            }
        }
        return table;
    }

private:
    json* put(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool open(json container) {
        if (open_.size() >= max_depth_) {
            too_deep_ = true;
            return false;
        }
        open_.push_back(put(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::size_t max_depth_;
    std::vector<json*> open_;  // the arrays and objects being filled, innermost last
    json* member_ = nullptr;   // the member the next value of the innermost object goes to
    std::vector<WideLiteral> wide_;
    bool too_deep_ = false;
    std::string error_;
};

// Where the first array or object deeper than max_depth opens, as the reader
// counts lines and columns. Called once the reader has accepted everything
// before that bracket, so strings are well formed up to it.
std::string too_deep_text(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t line_start = 0;
    bool in_string = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (in_string) {
            if (c == '\\') {
                ++index;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '\n') {
            ++line;
            line_start = index + 1;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if ((c == '[' || c == '{') && ++depth > max_depth) {
            return "parse error at line " + std::to_string(line) + ", column " +
                   std::to_string(index + 1 - line_start) + ": arrays and objects nested more than " +
                   std::to_string(max_depth) + " deep";
        }
    }
    return "arrays and objects nested more than " + std::to_string(max_depth) + " deep";
}

}  // namespace

core::Result<JsonText> parse_json(std::string_view text, std::size_t max_depth) {
    JsonText parsed;
    BoundedTreeBuilder builder(parsed.value, max_depth);
    if (!json::sax_parse(text, &builder)) {
        if (builder.too_deep()) return core::make_error(too_deep_text(text, max_depth));
        return core::make_error(builder.error());
    }
    parsed.wide_integers = builder.settle_wide_integers();
    return parsed;
}

}  // namespace brelt::channel

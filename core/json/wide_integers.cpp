#include "core/json/wide_integers.h"

#include <vector>

#include <nlohmann/json.hpp>

namespace core::json {

WideIntegers WideIntegers::below(const nlohmann::json& root) const {
    WideIntegers kept;
    if (digits_.empty()) return kept;
    // An explicit stack: the subtree may be as deep as its parser allowed.
    std::vector<const nlohmann::json*> pending{&root};
    while (!pending.empty()) {
        const nlohmann::json* node = pending.back();
        pending.pop_back();
        if (node != &root) {
            if (const std::string* digits = find(*node)) kept.add(*node, *digits);
        }
        if (node->is_structured()) {
            for (const nlohmann::json& child : *node) pending.push_back(&child);
        }
    }
    return kept;
}

}  // namespace core::json

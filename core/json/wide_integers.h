#pragma once
// The written digits of JSON integer literals too wide for 64 bits.
//
// The JSON reader keeps such a literal ("18446744073709551616") as a double,
// which has lost its digits and would be named a floating-point number in an
// error text. The channel's parser records the literal here, by the address of
// the value that stands for it, so that error texts can name it as written
// ("integer `18446744073709551616`"). The addresses stay valid while the tree
// they point into is neither changed nor destroyed; moving the tree's root
// keeps them, which is why a root value is never recorded.

#include <map>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace core::json {

class WideIntegers {
public:
    // The empty table, for values that no parser recorded.
    static const WideIntegers& none() {
        static const WideIntegers empty;
        return empty;
    }

    void add(const nlohmann::json& value, std::string digits) { digits_[&value] = std::move(digits); }

    // The literal as written, or null when value was not one.
    const std::string* find(const nlohmann::json& value) const {
        if (digits_.empty()) return nullptr;
        const auto found = digits_.find(&value);
        return found == digits_.end() ? nullptr : &found->second;
    }

    bool empty() const { return digits_.empty(); }

    // The entries of the values below root (root itself left out), for a
    // subtree that is about to be moved out of its tree.
    WideIntegers below(const nlohmann::json& root) const;

private:
    std::map<const nlohmann::json*, std::string> digits_;
};

}  // namespace core::json

#pragma once
// A conformance suite's outcome held against its list of known failures. A
// case that fails off the list is a regression; a listed case that passes, or
// that the suite no longer holds, makes the list untrue. Either fails the test,
// so the list always says exactly which cases fail.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace conformance {

class KnownFailures {
public:
    explicit KnownFailures(std::set<std::string> listed) : listed_(std::move(listed)) {}

    // failure is empty when the case passed.
    void record(const std::string& key, const std::string& failure) {
        ++cases_;
        if (failure.empty()) return;
        failing_.emplace(key, failure);
    }

    std::size_t cases() const { return cases_; }
    std::size_t passed() const { return cases_ - failing_.size(); }

    // One line per failing case that the list does not name.
    std::string regressions() const {
        std::ostringstream out;
        for (const auto& [key, failure] : failing_) {
            if (listed_.count(key) == 0) out << "  " << key << ": " << failure << "\n";
        }
        return out.str();
    }

    // One line per listed case that does not fail.
    std::string no_longer_failing() const {
        std::ostringstream out;
        for (const std::string& key : listed_) {
            if (failing_.count(key) == 0) out << "  " << key << "\n";
        }
        return out.str();
    }

private:
    std::set<std::string> listed_;
    std::map<std::string, std::string> failing_;
    std::size_t cases_ = 0;
};

}  // namespace conformance

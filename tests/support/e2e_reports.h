#pragma once
// What the pages of an end-to-end test report, in the order it arrived, for
// the test to wait for. A report is a JSON object; whoever receives it adds
// where it came from (the site its address and body fields, the framework's
// "report" command its page's address). Safe to use from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/e2e_ceiling.h"

namespace zp_test {

class E2eReports {
public:
    using Json = nlohmann::json;

    // Keeps report, once the stamp (if any) has added to it.
    void add(Json report);
    // Adds the state of the moment to each report as it arrives, such as a
    // file the page has just had written.
    void stamp_with(std::function<void(Json&)> stamp);
    // Reports that arrive wait until the lock is released: for what a stamp
    // needs and the test learns only after the pages start. Call nothing else
    // of this object while holding it.
    [[nodiscard]] std::unique_lock<std::mutex> hold();

    std::vector<Json> all() const;
    // The reports that hold each member of pattern (an object) with its value;
    // an empty pattern matches every report.
    std::vector<Json> matching(const Json& pattern) const;
    // The first report that matches pattern, if one has come.
    std::optional<Json> find(const Json& pattern) const;
    // The first report that matches pattern, once there is one; nothing on time-out.
    std::optional<Json> wait_for(const Json& pattern, std::chrono::milliseconds timeout = kE2eCeiling) const;
    // Whether at least count reports matched pattern before the time-out.
    bool wait_for_count(const Json& pattern, std::size_t count,
                        std::chrono::milliseconds timeout = kE2eCeiling) const;
    // Every report so far, one a line, for a failure message.
    std::string trail() const;

private:
    std::vector<Json> matching_locked(const Json& pattern) const;
    std::optional<Json> find_locked(const Json& pattern) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Json> reports_;
    std::function<void(Json&)> stamp_;
};

}  // namespace zp_test

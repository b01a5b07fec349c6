/*
 * Keeps reports in arrival order under one mutex, and wakes every waiter through a condition
 * variable each time add stores one. The _locked helpers expect the caller to already hold mutex_.
 * The public methods take the mutex, and the waits keep it held while they test their predicates.
 * hold gives the test the same mutex, so add, stamp included, blocks until the test releases it.
 */
#include "tests/support/e2e_reports.h"

#include <algorithm>

namespace zp_test {
namespace {

// A pattern matches when each of its members is in the report with an equal value. {"kind":"load"}
// matches {"kind":"load","host":"x"} but not {"kind":"unload"}. A report that is not an object
// never matches.
bool matches(const nlohmann::json& report, const nlohmann::json& pattern) {
    if (!report.is_object()) return false;
    return std::all_of(pattern.items().begin(), pattern.items().end(), [&](const auto& member) {
        const auto found = report.find(member.key());
        return found != report.end() && *found == member.value();
    });
}

}  // namespace

void E2eReports::add(Json report) {
    {
        std::lock_guard lock(mutex_);
        // The stamp runs under the lock, so a test holding hold() delays it until the state the
        // stamp reads is ready.
        if (stamp_) stamp_(report);
        reports_.push_back(std::move(report));
    }
    // Waiters are woken after the lock is released, so they can take it at once.
    arrived_.notify_all();
}

void E2eReports::stamp_with(std::function<void(Json&)> stamp) {
    std::lock_guard lock(mutex_);
    stamp_ = std::move(stamp);
}

std::unique_lock<std::mutex> E2eReports::hold() {
    return std::unique_lock<std::mutex>(mutex_);
}

std::vector<E2eReports::Json> E2eReports::all() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::vector<E2eReports::Json> E2eReports::matching_locked(const Json& pattern) const {
    std::vector<Json> found;
    std::copy_if(reports_.begin(), reports_.end(), std::back_inserter(found),
                 [&](const Json& report) { return matches(report, pattern); });
    return found;
}

std::vector<E2eReports::Json> E2eReports::matching(const Json& pattern) const {
    std::lock_guard lock(mutex_);
    return matching_locked(pattern);
}

std::optional<E2eReports::Json> E2eReports::find_locked(const Json& pattern) const {
    const auto found = std::find_if(reports_.begin(), reports_.end(),
                                    [&](const Json& report) { return matches(report, pattern); });
    if (found == reports_.end()) return std::nullopt;
    return *found;
}

std::optional<E2eReports::Json> E2eReports::find(const Json& pattern) const {
    std::lock_guard lock(mutex_);
    return find_locked(pattern);
}

std::optional<E2eReports::Json> E2eReports::wait_for(const Json& pattern,
                                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    // The predicate is tested before any waiting, so a report that has already arrived is returned
    // at once. found is set inside the predicate, so it holds the result of the last test.
    arrived_.wait_for(lock, timeout, [&] { return (found = find_locked(pattern)).has_value(); });
    return found;
}

bool E2eReports::wait_for_count(const Json& pattern, std::size_t count,
                                std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Each wake-up counts every matching report again.
    return arrived_.wait_for(lock, timeout, [&] { return matching_locked(pattern).size() >= count; });
}

std::string E2eReports::trail() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const Json& report : reports_) text += report.dump() + "\n";
    return text;
}

}  // namespace zp_test

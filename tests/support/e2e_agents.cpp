/*
 * Serves the test side of a page-agent protocol. The embedded script long-polls GET /order and
 * posts results to POST /outcome, which answer() routes to next_order and take_outcome. Test
 * threads call order, run, invoke, navigate or add_frame, which append numbered orders per agent;
 * server threads hand each order to the first document that asks and redeliver it there until that
 * document's received count acknowledges it. All state sits behind one mutex, and every change
 * notifies one condition variable, so waiters in run, wait_ready and next_order recheck their
 * conditions.
 */
#include "tests/support/e2e_agents.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/e2e_query.h"

namespace zp_test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// How long a poll is held while the agent has nothing to do, so that the
// page does not spin.
constexpr auto kPollHold = 1s;

// The agent keeps the fetch it found, so that a page that wraps fetch (to
// watch its own calls) does not see the agent's. An order is "<seq>\n<body>".
// A request that the web view neither answers nor cancels is given up after
// a while and made again.
constexpr const char* kAgentScript = R"(<script>
(() => {
  const agent = new URLSearchParams(location.search).get('agent') || 'top';
  const documentId = Math.random().toString(36).slice(2);
  let received = 0;
  const fetchOwn = window.fetch.bind(window);
  const send = (path, init = {}) =>
    fetchOwn(path + '?agent=' + encodeURIComponent(agent) + '&document=' + documentId + '&received=' + received,
             {...init, cache: 'no-store', signal: AbortSignal.timeout(15000)});
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
  const poll = async () => {
    let order = '';
    try {
      order = await (await send('/order')).text();
    } catch (failure) {
      setTimeout(poll, 100);
      return;
    }
    if (order) {
      const newline = order.indexOf('\n');
      const outcome = {seq: Number(order.slice(0, newline))};
      received = outcome.seq;
      try {
        const value = await new AsyncFunction(order.slice(newline + 1))();
        outcome.ok = value === undefined ? null : value;
      } catch (failure) {
        outcome.error = typeof failure === 'string' ? failure : 'rejected with a non-text: ' + String(failure);
      }
      let body;
      try {
        body = JSON.stringify(outcome);
      } catch (failure) {
        body = JSON.stringify({seq: outcome.seq, error: 'an outcome JSON cannot hold: ' + String(failure)});
      }
      try {
        await send('/outcome', {method: 'POST', body});
      } catch (failure) {}
    }
    setTimeout(poll, 0);
  };
  poll();
})();
</script>
)";

// Example: command "print" with args {"a":1} gives: return await
// window.__BRELT_INTERNALS__.invoke("print", {"a":1}); the final dump argument escapes non-ASCII
// characters, and a null args passes only the command.
std::string invoke_script(const std::string& command, const Json& args) {
    std::string script =
        "return await window.__BRELT_INTERNALS__.invoke(" + Json(command).dump(-1, ' ', true);
    if (!args.is_null()) script += ", " + args.dump(-1, ' ', true);
    return script + ");";
}

}  // namespace

PageOutcome resolved(Json value) {
    return PageOutcome{PageOutcome::Kind::Resolved, std::move(value)};
}

PageOutcome rejected(const std::string& text) {
    return PageOutcome{PageOutcome::Kind::Rejected, text};
}

void PrintTo(const PageOutcome& outcome, std::ostream* out) {
    switch (outcome.kind) {
        case PageOutcome::Kind::Resolved:
            *out << "resolved " << outcome.value.dump();
            return;
        case PageOutcome::Kind::Rejected:
            *out << "rejected " << outcome.value.dump();
            return;
        case PageOutcome::Kind::NoAnswer:
            *out << "no answer in time";
            return;
    }
}

std::string E2eAgents::script() {
    return kAgentScript;
}

std::optional<E2eResponse> E2eAgents::answer(const E2eRequest& request) {
    const std::string path = request.path();
    // received is read with atoi, so a missing or malformed value counts as 0 and acknowledges
    // nothing.
    if (path == "/order") {
        return E2eResponse{200,
                           "text/plain; charset=utf-8",
                           {{"Cache-Control", "no-store"}},
                           next_order(query_value(request, "agent"), query_value(request, "document"),
                                      std::atoi(query_value(request, "received").c_str()))};
    }
    // Outcomes are taken only by POST; any other method on /outcome falls through to nullopt.
    if (path == "/outcome" && request.method == "POST") {
        take_outcome(request.body);
        return E2eResponse{200, "text/plain", {}, "noted"};
    }
    return std::nullopt;
}

bool E2eAgents::wait_ready(const std::string& agent, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready_.contains(agent); });
}

int E2eAgents::queue(const std::string& agent, std::string body) {
    std::lock_guard lock(mutex_);
    // Sequence numbers start at 1 and are shared by all agents, so outcomes_ can be keyed by seq
    // alone.
    const int seq = ++last_seq_;
    orders_[agent].push_back(Order{seq, std::move(body), {}});
    changed_.notify_all();
    return seq;
}

void E2eAgents::order(const std::string& agent, std::string body) {
    (void)queue(agent, std::move(body));
}

PageOutcome E2eAgents::run(const std::string& agent, std::string body, std::chrono::milliseconds timeout) {
    const int seq = queue(agent, std::move(body));
    std::unique_lock lock(mutex_);
    // On timeout the default PageOutcome is NoAnswer; outcomes are never erased, so one that
    // arrives later is stored but never read.
    if (!changed_.wait_for(lock, timeout, [&] { return outcomes_.contains(seq); })) return PageOutcome{};
    return outcomes_.at(seq);
}

PageOutcome E2eAgents::invoke(const std::string& agent, const std::string& command, const Json& args,
                              std::chrono::milliseconds timeout) {
    return run(agent, invoke_script(command, args), timeout);
}

void E2eAgents::navigate(const std::string& agent, const std::string& address) {
    order(agent, "location.href = " + Json(address).dump() + ";");
}

PageOutcome E2eAgents::add_frame(const std::string& agent, const std::string& address) {
    // This resolves once the iframe is appended, not once it has loaded; callers wait for the
    // frame's own agent with wait_ready.
    return run(agent, "const frame = document.createElement('iframe'); frame.src = " + Json(address).dump() +
                          "; document.body.appendChild(frame);");
}

void E2eAgents::close() {
    {
        std::lock_guard lock(mutex_);
        // closed_ changes under the lock so that every waiter's predicate sees it; the
        // notification follows after unlocking.
        closed_ = true;
    }
    changed_.notify_all();
}

std::string E2eAgents::next_order(const std::string& agent, const std::string& document, int received) {
    std::unique_lock lock(mutex_);
    // Every poll marks its agent ready, even one that ends up receiving nothing.
    ready_.insert(agent);
    changed_.notify_all();
    auto& pending = orders_[agent];
    // Example: received 3 drops this document's orders with seq 1 to 3; orders bound to some other
    // document stay, but next() skips them.
    std::erase_if(pending,
                  [&](const Order& order) { return order.document == document && order.seq <= received; });
    const auto next = [&] {
        return std::find_if(pending.begin(), pending.end(), [&](const Order& order) {
            return order.document.empty() || order.document == document;
        });
    };
    // The poll is held for up to kPollHold; once closed_ is set, this poll and every later one
    // return empty at once.
    changed_.wait_for(lock, kPollHold, [&] { return closed_ || next() != pending.end(); });
    const auto order = next();
    if (closed_ || order == pending.end()) return {};
    // Binding the order to this document means a lost answer is redelivered to it alone; the order
    // stays queued until acknowledged.
    order->document = document;
    return std::to_string(order->seq) + "\n" + order->body;
}

void E2eAgents::take_outcome(const std::string& body) {
    // Parsing without exceptions turns bad JSON into a discarded value, which fails the is_object
    // check instead of throwing.
    const Json posted = Json::parse(body, nullptr, false);
    if (!posted.is_object() || !posted.contains("seq") || !posted["seq"].is_number_integer()) {
        ADD_FAILURE() << "an agent posted an outcome the test cannot read: " << body;
        return;
    }
    PageOutcome outcome;
    // An ok of null, from a function that returned undefined, still counts as resolved; without
    // ok, a missing error gives a rejection whose value is null.
    if (posted.contains("ok")) {
        outcome = resolved(posted["ok"]);
    } else {
        outcome = PageOutcome{PageOutcome::Kind::Rejected, posted.value("error", Json())};
    }
    {
        std::lock_guard lock(mutex_);
        // A second post for the same seq replaces the earlier outcome.
        outcomes_[posted["seq"].get<int>()] = std::move(outcome);
    }
    changed_.notify_all();
}

}  // namespace zp_test

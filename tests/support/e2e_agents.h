#pragma once
// The test's hands in the pages of an end-to-end test. A document that holds
// E2eAgents::script() is an agent: it long-polls its own origin for orders
// (GET /order), each the body of an async function, runs each one and posts
// what came of it (POST /outcome). It is named by its address's "agent" query
// parameter, "top" without one, so that frames and the pages a navigation
// loads are told apart.
//
// The web view cancels a document's requests when it stops a navigation, so
// an answer to a poll can be lost on the way. Each poll therefore names its
// document and the last order that document received: an order goes to the
// first document of its agent that asks, and again to that document until it
// has said that it received it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_server.h"

namespace zp_test {

// What came of an order.
struct PageOutcome {
    enum class Kind { Resolved, Rejected, NoAnswer };
    Kind kind = Kind::NoAnswer;
    // The value it returned; the rejection's text (or "rejected with a
    // non-text: ..."); null without an answer.
    nlohmann::json value;

    bool resolved() const { return kind == Kind::Resolved; }
    friend bool operator==(const PageOutcome&, const PageOutcome&) = default;
};

PageOutcome resolved(nlohmann::json value);
PageOutcome rejected(const std::string& text);
// "resolved <json>", "rejected <json>" or "no answer in time", so that a failed
// comparison shows the whole outcome.
void PrintTo(const PageOutcome& outcome, std::ostream* out);

class E2eAgents {
public:
    // The script element that makes a document an agent.
    static std::string script();

    // The answer to an agent's request; nothing for other paths.
    std::optional<E2eResponse> answer(const E2eRequest& request);

    // Waits until the agent has asked for its first order.
    bool wait_ready(const std::string& agent, std::chrono::milliseconds timeout = kE2eCeiling);
    // Queues body for the agent and returns at once, for an order whose
    // outcome may never come (one that ends the client).
    void order(const std::string& agent, std::string body);
    // Runs body in the agent's document and waits for its outcome.
    PageOutcome run(const std::string& agent, std::string body,
                    std::chrono::milliseconds timeout = kE2eCeiling);
    // The outcome of the channel's invoke(command, args) in the agent's
    // document; a null args passes none.
    PageOutcome invoke(const std::string& agent, const std::string& command,
                       const nlohmann::json& args = nullptr, std::chrono::milliseconds timeout = kE2eCeiling);
    // Sends the agent's document to address and returns at once: the document
    // may be gone before it could post an outcome, so the caller waits for the
    // agent of the page that loads there instead.
    void navigate(const std::string& agent, const std::string& address);
    // Adds an iframe of address to the agent's document.
    PageOutcome add_frame(const std::string& agent, const std::string& address);

    // Releases the agents' waiting requests and answers every later one at
    // once, so that the server can stop.
    void close();

private:
    struct Order {
        int seq = 0;
        std::string body;
        std::string document;  // the one it went to; empty before
    };

    int queue(const std::string& agent, std::string body);
    std::string next_order(const std::string& agent, const std::string& document, int received);
    void take_outcome(const std::string& body);

    std::mutex mutex_;
    std::condition_variable changed_;
    // Per agent, the orders no document is known to have received.
    std::map<std::string, std::deque<Order>> orders_;
    std::map<int, PageOutcome> outcomes_;
    std::set<std::string> ready_;
    int last_seq_ = 0;
    bool closed_ = false;
};

}  // namespace zp_test

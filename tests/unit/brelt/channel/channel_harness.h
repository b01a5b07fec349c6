#pragma once
// A command channel with a scripted invoke handler, and helpers to post "ipc"
// requests and port messages to it and capture what comes back.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brelt/app.h"
#include "brelt/channel/channel.h"
#include "brelt/channel/command.h"

namespace brelt::channel {
// Names the form in test output.
inline void PrintTo(SchemeForm form, std::ostream* out) {
    *out << (form == SchemeForm::Native ? "Native" : "HttpHost");
}
}  // namespace brelt::channel

namespace channel_test {

using brelt::channel::SchemeForm;

// "Native" or "HttpHost", for naming parameterised tests.
const char* form_name(SchemeForm form);
template <typename Info>
std::string form_test_name(const Info& info) {
    return form_name(info.param);
}

// The address of a command in the web view's scheme form.
std::string ipc_address(SchemeForm form, std::string_view encoded_cmd);

// The key that the page scripts carry.
std::string key_in_scripts(const std::vector<std::string>& scripts);

std::string text_of(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytes_of(std::string_view text);

// A call as the invoke handler saw it.
struct SeenCall {
    std::string cmd;
    brelt::channel::InvokeBody body;
    std::string page_url;
    brelt::channel::WebviewRef webview;
    brelt::channel::HttpHeaders headers;
};

// The invoke handler answers:
//   "echo": the payload as JSON; "fail": rejects with "it failed";
//   "reply": resolves with the payload's "json" text as it stands;
//   "bytes": resolves with payload "count" bytes 0, 1, 2, ...;
//   "hold": keeps the responder unanswered (see held());
//   any other name: not handled.
class ChannelHarness {
public:
    explicit ChannelHarness(SchemeForm form = SchemeForm::Native);

    const std::string& key() const { return key_; }
    brelt::channel::CommandChannel& channel() { return *channel_; }
    const std::vector<SeenCall>& calls() const { return calls_; }
    std::vector<brelt::channel::InvokeResponder>& held() { return held_; }

    // A POST that passes every check: JSON body, both ids, the key, an Origin.
    brelt::channel::HttpRequest valid_post(std::string_view encoded_cmd = "echo",
                                           std::string_view body = "{}") const;
    // The response, or none when the request was dropped.
    std::optional<brelt::channel::HttpResponse> send(const brelt::channel::HttpRequest& request,
                                                     bool webview_exists = true);

    // A port message for cmd with the right key.
    std::string message(std::string_view cmd, const nlohmann::json& payload, bool blocked = true,
                        const nlohmann::json& headers = nlohmann::json::object()) const;
    // The scripts evaluated in the page in answer.
    std::vector<std::string> post_message(std::string_view text,
                                          std::string_view source_url = "https://pos.zelpoparvel.app/");

    static constexpr std::uint32_t kCallback = 11;
    static constexpr std::uint32_t kError = 12;

private:
    SchemeForm form_;
    brelt::AppHandle app_{nullptr};
    brelt::acl::CommandAuthority authority_;
    std::unique_ptr<brelt::channel::CommandChannel> channel_;
    std::string key_;
    std::vector<SeenCall> calls_;
    std::vector<brelt::channel::InvokeResponder> held_;
};

}  // namespace channel_test

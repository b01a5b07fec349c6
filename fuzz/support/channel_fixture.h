#pragma once
// A command channel as the client sets it up (its schemes, its kiosk front
// end, the configuration's access table), with an invoke handler that answers
// from the call itself, so that every reply form can be reached:
//   "echo": resolves with the payload (JSON as JSON, raw bytes as bytes);
//   "fail": rejects with the payload written as JSON text;
//   "hold": keeps no responder, so the call stays unanswered;
//   any other name: not handled.
// "echo" and "fail" reject a payload nested too deeply to be written back.

#include <memory>
#include <string>

#include "brelt/app.h"
#include "brelt/channel/channel.h"

namespace fuzz {

class ChannelFixture {
public:
    explicit ChannelFixture(brelt::channel::SchemeForm form);

    brelt::channel::CommandChannel& channel() { return *channel_; }
    // The invoke key that the channel's page scripts carry.
    const std::string& key() const { return key_; }

private:
    brelt::AppHandle app_{nullptr};
    std::unique_ptr<brelt::channel::CommandChannel> channel_;
    std::string key_;
};

}  // namespace fuzz

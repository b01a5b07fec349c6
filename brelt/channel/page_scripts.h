#pragma once
// The scripts that the channel puts into every document, in the order they run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/channel/scheme_form.h"
#include "brelt/channel/webview_ref.h"

namespace brelt::channel {

struct PageScriptSettings {
    SchemeForm scheme_form = SchemeForm::Native;
    // A script expression whose value is the function that posts one text to
    // the host's message port; evaluated once in every frame at document
    // start, before any script of the page.
    std::string_view post_message_function;
    std::string_view invoke_key;
    // A script expression true in the documents the channel serves (see
    // channel_frame_test): the scripts do their work only where it holds, so
    // that a frame of another origin never sees the key or the channel's
    // globals.
    std::string_view frame_test = "true";
};

// In order: the global `ipc`; `isBrelt` and `__BRELT_INTERNALS__`; the transport
// (member `postMessage`); member `metadata`; the block with the pattern, member
// `ipc`, the core members and the event dispatch function; then the module
// scripts (drag regions, event internals, path constants). Each of them does
// nothing in a document where settings.frame_test is false, but for the first,
// which takes the port function there too.
std::vector<std::string> page_scripts(const PageScriptSettings& settings, const WebviewRef& webview);

// The core members of `__BRELT_INTERNALS__` (convertFileSrc, transformCallback,
// unregisterCallback, runCallback, callbacks, invoke) as statements meant for a
// function scope of their own; part of the block above.
std::string core_members_script(SchemeForm form);

// Adds a listener to the page's listener store (created on first use), the way
// the event module registers one: handler_id is a callback id of the page and
// target_json the listener's target as JSON.
std::string listener_registration_script(std::string_view event, std::uint32_t event_id,
                                         std::string_view target_json, std::uint32_t handler_id);

}  // namespace brelt::channel

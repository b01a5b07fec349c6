#pragma once

#include <string_view>

namespace shell {

// Tells every page of the main web view that it runs inside this client, on
// window.__ZELPO_PARVEL__ and window.__ZELPO_POS__ (bridge version 2,
// capability "printing"). Existing objects keep their other properties.
inline constexpr std::string_view BRIDGE_INIT_SCRIPT = R"js(
(function () {
  try {
    const bridge = {
      client: "brelt",
      bridgeVersion: 2,
      capabilities: ["printing"]
    };
    window.__ZELPO_PARVEL__ = Object.assign(window.__ZELPO_PARVEL__ || {}, bridge);
    window.__ZELPO_POS__ = Object.assign(window.__ZELPO_POS__ || {}, bridge);
  } catch (e) {}
})();
)js";

static_assert(BRIDGE_INIT_SCRIPT.size() == 317);

}  // namespace shell

#pragma once
// What the GTK backend and its web-process module say to each other about the
// message port. The module runs in WebKit's web processes, where the host's
// code does not; both sides build against these names alone.

namespace brelt::gtk::web_process {

// The folder beside the executable that holds the module, and its file name.
inline constexpr const char* kModuleFolder = "brelt-web-process";
inline constexpr const char* kModuleFile = "libbrelt-web-process.so";

// In every frame, before any script of a new document runs, the module puts
// a function of one text under this window property (configurable, neither
// writable nor enumerable). The channel's first script takes it away before
// the page's own scripts run.
inline constexpr const char* kPortProperty = "__BRELT_PORT__";

// Web process to host: a text posted on the port, with the frame and the
// document that posted it and that document's serialised origin.
inline constexpr const char* kPortMessage = "brelt-port-message";
inline constexpr const char* kPortMessageType = "(ttss)";  // frame, document, origin, text

// Host to web process: a script to run in one frame, while that frame still
// shows the document it was meant for.
inline constexpr const char* kEvalMessage = "brelt-eval-in-frame";
inline constexpr const char* kEvalMessageType = "(tts)";  // frame, document, script

}  // namespace brelt::gtk::web_process

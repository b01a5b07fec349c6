#pragma once
// How a web view addresses the custom schemes registered on it.

namespace brelt::channel {

// A custom scheme NAME is addressed natively as "NAME://localhost/..." (WebKitGTK)
// or as "http://NAME.localhost/..." (the Windows web view).
enum class SchemeForm { Native, HttpHost };

}  // namespace brelt::channel

#pragma once
// The web view a call came from, by the labels of its window and itself.

#include <string>

namespace brelt::channel {

struct WebviewRef {
    std::string window_label;
    std::string webview_label;

    friend bool operator==(const WebviewRef&, const WebviewRef&) = default;
};

}  // namespace brelt::channel

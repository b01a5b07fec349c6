#include "platform/http_body.h"

#include <algorithm>
#include <bit>

namespace platform {

bool HttpBody::append(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() > max_bytes_ - bytes_.size()) {
        too_long_ = true;
        return false;
    }
    try {
        // Growth by powers of two, never past the largest body allowed: the
        // last step then goes from half the limit to the limit, so the old and
        // the new buffer together stay at one and a half times the limit.
        if (bytes.size() > bytes_.capacity() - bytes_.size()) {
            bytes_.reserve(std::min(max_bytes_, std::bit_ceil(bytes_.size() + bytes.size())));
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    } catch (...) {
        return false;
    }
    return true;
}

std::string HttpBody::too_long_text() const {
    return "response body longer than " + std::to_string(max_bytes_) + " bytes";
}

}  // namespace platform

#pragma once
// The body of an HTTP response as it arrives, bounded in size; shared by the
// HTTP clients of every platform.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

class HttpBody {
public:
    explicit HttpBody(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // Appends bytes; false (and nothing appended) when the body would grow
    // past the limit or memory runs out. Never throws.
    bool append(std::span<const std::uint8_t> bytes) noexcept;

    // The body grew past the limit and was cut off.
    bool too_long() const { return too_long_; }
    // The failure text of a body that grew past the limit.
    std::string too_long_text() const;

    std::vector<std::uint8_t> take() && { return std::move(bytes_); }

private:
    std::size_t max_bytes_;
    std::vector<std::uint8_t> bytes_;
    bool too_long_ = false;
};

}  // namespace platform

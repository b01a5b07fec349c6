#pragma once
// The invoke key: a per-process secret that every page call must carry, so that
// only documents the channel's scripts were injected into can reach native code.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brelt::channel {

// Z85 (ZeroMQ Base-85): every 4-byte group, read big-endian, becomes 5
// characters. bytes.size() must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 16 bytes from the system's secure random source, as Z85 (20 characters).
core::Result<std::string> make_invoke_key();

// Compares two keys in a time that does not depend on where they differ.
bool invoke_keys_equal(std::string_view sent, std::string_view expected);

}  // namespace brelt::channel

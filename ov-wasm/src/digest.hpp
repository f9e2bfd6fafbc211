#pragma once
// The digests the host uses, over OpenSSL: SHA-256 of module bytes and SipHash-1-3 of the
// engine's compatibility key.

#include <array>
#include <cstdint>
#include <string_view>

namespace ov::wasm {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// SipHash-1-3 with both key halves zero, as a 64-bit number.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace ov::wasm

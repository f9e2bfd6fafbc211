#pragma once
// SipHash-1-3 of the engine's compatibility key, over OpenSSL (SHA-256 is ov-core's).

#include <cstdint>
#include <string_view>

namespace ov::wasm {

// SipHash-1-3 with both key halves zero, as a 64-bit number.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace ov::wasm

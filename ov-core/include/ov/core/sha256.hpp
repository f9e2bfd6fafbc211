#pragma once
// The one SHA-256 of the program (over OpenSSL's EVP interface): module ids and the digests that
// vouch for cached plug-in files, and the working copy's record of what a move found.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov::sha256 {

using Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of the bytes.
Digest of(std::string_view bytes);

// The 64 lower-case hexadecimal digits of a digest.
std::string hex(const Digest& digest);

}  // namespace ov::sha256

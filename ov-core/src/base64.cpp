/*
 * Decodes standard base64 text into bytes under strict rules. The length must be a multiple of
 * four, padding may appear only at the end of the last group and at most twice, every other symbol
 * must be in the alphabet, and bits left unused by padding must be zero. Each failure names its
 * kind and a byte position in the text.
 */
#include "ov/core/base64.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace ov::base64 {
namespace {

// The value of each alphabet character, -1 for every other byte.
constexpr std::array<std::int8_t, 256> symbol_values = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}();

int symbol_value(char c) { return symbol_values[static_cast<unsigned char>(c)]; }

std::unexpected<Error> undecodable(std::string_view kind, std::size_t position) {
  return fail_plain(fmt::format("base64 does not decode: {} at {}", kind, position));
}

}  // namespace

Result<std::string> decode(std::string_view text) {
  // Empty text passes this check, runs no groups and decodes to an empty string.
  if (text.size() % 4 != 0) return undecodable("invalid length", text.size());

  // Three bytes per group is the most the text can hold; the resize at the end trims what padding
  // removed.
  std::string bytes(text.size() / 4 * 3, '\0');
  std::size_t out = 0;
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    std::size_t padding = 0;
    if (last) {
      while (padding < 4 && text[group + 3 - padding] == '=') ++padding;
      if (padding > 2) return undecodable("invalid padding length", group + 4 - padding);
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4 - padding; ++i) {
      const int symbol = symbol_value(text[group + i]);
      if (symbol < 0) return undecodable("invalid symbol", group + i);
      bits = bits << 6 | static_cast<std::uint32_t>(symbol);
    }
    // Shifting by the padded symbols aligns the group to 24 bits: "QQ==" gives 0x410 shifted by 12
    // to 0x410000, and the top byte 0x41 is output.
    bits <<= 6 * padding;
    const std::size_t data = 3 - padding;
    // One pad leaves the low 8 bits unused and two pads leave the low 16; "QR==" leaves 0x1000 set
    // there and is rejected.
    const std::uint32_t spare = padding == 0 ? 0u : (padding == 1 ? 0xffu : 0xffffu);
    if ((bits & spare) != 0) return undecodable("non-zero trailing bits", group + 3 - padding);
    for (std::size_t i = 0; i < data; ++i)
      bytes[out++] = static_cast<char>(bits >> (16 - 8 * i) & 0xff);
  }
  bytes.resize(out);
  return bytes;
}

}  // namespace ov::base64

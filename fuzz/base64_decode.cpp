// Base64 through the strict decoder. A text that decodes is the only encoding of its bytes, so
// encoding them again gives the text; and the input's own bytes, encoded, decode back to them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/base64.hpp"
#include "property.hpp"

namespace {

// Padded standard Base64, written plainly as the oracle.
std::string encode(std::string_view bytes) {
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  if (const auto decoded = ov::base64::decode(text)) {
    fuzz::require(encode(*decoded) == text, "a text that decodes is the encoding of its bytes",
                  std::string(text));
  } else {
    fuzz::require(decoded.error().message().starts_with("base64 does not decode: "),
                  "a refused text gets the decoder's message");
  }
  const std::string encoded = encode(text);
  const auto back = ov::base64::decode(encoded);
  fuzz::require(back.has_value() && *back == text, "encoded bytes decode back to themselves", encoded);
  return 0;
}

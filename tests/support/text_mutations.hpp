#pragma once
// Seeded mutations of a text for parser robustness tests: bit flips, cuts, copies of its own
// pieces, runs of one opening character, and pieces of the format inserted anywhere.

#include <cstddef>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace ov::test {

// One to four mutation steps on the text; `openers` are the characters repeated in runs,
// `pieces` the format's tokens to insert.
inline std::string mutate_text(std::string text, std::mt19937_64& random,
                               std::string_view openers, std::span<const std::string_view> pieces) {
  const auto pick = [&](std::size_t bound) {
    return bound == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % bound);
  };
  for (int step = 1 + static_cast<int>(pick(4)); step > 0; --step) {
    const std::size_t at = pick(text.size() + 1);
    switch (pick(5)) {
      case 0:
        if (!text.empty()) text[pick(text.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1: text.erase(at, pick(24)); break;
      case 2: text.insert(at, text.substr(pick(text.size() + 1), pick(40))); break;
      case 3: text.insert(at, std::string(1 + pick(40), openers[pick(openers.size())])); break;
      default: text.insert(at, pieces[pick(pieces.size())]); break;
    }
  }
  return text;
}

}  // namespace ov::test

// A bounded, seeded mutation run of one fuzz target, for builds without libFuzzer: every seed
// (files and directories given as arguments; missing ones are passed over, so optional corpora
// may be named), a few deep-nesting inputs, and a fixed number of deterministic mutations of
// each seed go through LLVMFuzzerTestOneInput. A crash or a sanitizer report fails the run.
//
//   script_mutation [--mutations N] [--max-seeds N] PATH...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string repeat(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

// xorshift64*: the same mutations on every run.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Pieces that matter to the tokenizers and the conversion.
constexpr std::string_view pieces[] = {
    "`", "${", "}", "{", "(", ")", "[", "]", "/", "/*", "*/", "//", "'", "\"", "\\", "\n",
    "\r", "\xE2\x80\xA8", "import ", "export ", "const ", " = ", "app.", "click(", "?.", "...",
    "\"steps\":", "\"type\":\"click\"", "\"selectors\":", "\"navigate\"", "\"target\":", ",", ":",
    "\xFF", "\xC3", "é", "0", "null"};

std::string mutate(std::string input, Random& random) {
  const std::size_t edits = 1 + random.below(4);
  for (std::size_t e = 0; e < edits; ++e) {
    const std::size_t at = random.below(input.size() + 1);
    switch (random.below(4)) {
      case 0:
        if (!input.empty()) input[std::min(at, input.size() - 1)] = static_cast<char>(random.next());
        break;
      case 1: input.insert(at, pieces[random.below(std::size(pieces))]); break;
      case 2: input.erase(at, random.below(16)); break;
      default: {
        const std::size_t from = random.below(input.size() + 1);
        input.insert(at, input.substr(from, random.below(64)));
        break;
      }
    }
  }
  return input;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mutations = 8;
  std::size_t max_seeds = 200;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--max-seeds" && i + 1 < argc) {
      max_seeds = std::strtoul(argv[++i], nullptr, 10);
    } else if (fs::is_directory(arg)) {
      std::vector<fs::path> found;
      for (const auto& entry : fs::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) found.push_back(entry.path());
      std::sort(found.begin(), found.end());
      if (found.size() > max_seeds) found.resize(max_seeds);
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(arg)) {
      files.emplace_back(arg);
    }
  }

  constexpr std::size_t mib = 1024 * 1024;
  // Nesting: brackets, template substitutions ("${" inside a template each time), parentheses.
  for (std::string_view unit : {"[", "`${", "("}) run(repeat(unit, mib));
  run("");

  Random random{0x9E3779B97F4A7C15ull};
  std::size_t runs = 0;
  for (const fs::path& file : files) {
    const std::string seed = read(file);
    run(seed);
    for (std::size_t m = 0; m < mutations; ++m) run(mutate(seed, random));
    runs += 1 + mutations;
  }
  std::printf("%zu seeds, %zu runs, nesting inputs of 1 MiB: no crash\n", files.size(), runs);
  return 0;
}

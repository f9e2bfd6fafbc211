// Runs a fuzz target without libFuzzer: every file of the given corpus folders (a missing folder
// is passed over, so optional corpora may be named; at most --max-seeds files of each, in name
// order), each --deep text repeated to 1 MiB (deep nesting), then a fixed number of simple
// mutations of the seeds (bit flips, byte changes, cuts, copies and inserted tokens) from a fixed
// seed, so a run is repeatable and bounded.
//   fuzz-<name> [--mutations=N] [--max-seeds=N] [--deep=TEXT]... FOLDER...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Pieces that move a parser or a printer onto its rarer paths.
constexpr std::string_view kTokens[] = {
    "{",
    "}",
    "[",
    "]",
    "\"",
    ",",
    ":",
    "null",
    "true",
    "-0",
    "1e999",
    "\\u0000",
    "\\ud800",
    "\x1b[2J",
    "\xe2\x80\xae",
    "\r\n",
    "\xff",
    "\"items\":[",
    "\"next_cursor\":\"c\"",
    "\"detail\":\"",
    "\"diagnostics\":[{",
    "\"display_name\":\"",
    "_at\":\"2024-05-01T12:34:56.789+02:00\"",
    "\n",
    "'''",
    "\"\"\"",
    " = ",
    "#",
    "`${",
    "//",
    "*/",
    "\xe2\x80\xa8",
};

std::string mutate(std::string input, std::mt19937_64& random) {
  const auto pick = [&](std::size_t bound) {
    return bound == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % bound);
  };
  const int steps = 1 + static_cast<int>(pick(4));
  for (int i = 0; i < steps; ++i) {
    const std::size_t at = pick(input.size() + 1);
    switch (pick(6)) {
      case 0:
        if (!input.empty()) input[pick(input.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:
        if (!input.empty()) input[pick(input.size())] = static_cast<char>(pick(256));
        break;
      case 2: input.erase(at, pick(16)); break;
      case 3: {
        const std::size_t from = pick(input.size() + 1);
        input.insert(at, input.substr(from, pick(32)));
        break;
      }
      default: input.insert(at, kTokens[pick(std::size(kTokens))]); break;
    }
  }
  return input;
}

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 0;
  std::size_t max_seeds = SIZE_MAX;
  std::vector<std::string> deep;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--mutations=")) {
      mutations = std::stol(std::string(arg.substr(12)));
    } else if (arg.starts_with("--max-seeds=")) {
      max_seeds = std::stoul(std::string(arg.substr(12)));
    } else if (arg.starts_with("--deep=")) {
      deep.emplace_back(arg.substr(7));
    } else if (std::error_code ec; std::filesystem::is_directory(argv[i], ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      if (files.size() > max_seeds) files.resize(max_seeds);
      for (const auto& file : files) seeds.push_back(read(file));
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed inputs\n");
    return 1;
  }
  for (const auto& unit : deep) {
    std::string text;
    while (text.size() < (std::size_t{1} << 20)) text += unit;
    run(text);
  }
  for (const auto& seed : seeds) run(seed);
  std::mt19937_64 random(20240501);
  for (long i = 0; i < mutations; ++i) run(mutate(seeds[random() % seeds.size()], random));
  std::printf("%zu seeds, %zu deep inputs and %ld mutations ran\n", seeds.size(), deep.size(), mutations);
  return 0;
}

/*
 * Parses semantic versions and version requirements by hand, left to right. Each small reader
 * takes the remaining text and returns what it read with the rest, or a reason, and the Position
 * in use names the part being read in every reason. parse_version needs major.minor.patch with
 * optional -pre-release and +build parts and nothing after them. parse_version_req reads a
 * comma-separated list of at most max_comparators comparators, each an optional operator and a
 * partial version that may end in a wildcard.
 */
#include "ov/spec/semver.hpp"

#include <fmt/format.h>

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::semver {

namespace {

// The part being read, as the reasons name it.
enum class Position { major, minor, patch, pre, build };

std::string_view position_text(Position pos) {
  switch (pos) {
    case Position::major: return "major version number";
    case Position::minor: return "minor version number";
    case Position::patch: return "patch version number";
    case Position::pre: return "pre-release identifier";
    case Position::build: return "build metadata";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

using Fail = std::unexpected<std::string>;

// Decodes the whole first UTF-8 code point, so a multibyte character is quoted in full in a
// reason.
char32_t first_char(std::string_view text) { return utf8::decode_at(text, 0).code_point; }

Fail unexpected_end(Position pos) {
  return Fail(fmt::format("unexpected end of input while parsing {}", position_text(pos)));
}
Fail unexpected_char(Position pos, std::string_view rest) {
  return Fail(fmt::format("unexpected character {} while parsing {}",
                          ov::quoted_char(first_char(rest)), position_text(pos)));
}
Fail unexpected_char_after(Position pos, std::string_view rest) {
  return Fail(fmt::format("unexpected character {} after {}", ov::quoted_char(first_char(rest)),
                          position_text(pos)));
}
Fail leading_zero(Position pos) {
  return Fail(fmt::format("invalid leading zero in {}", position_text(pos)));
}
Fail empty_segment(Position pos) {
  return Fail(fmt::format("empty identifier segment in {}", position_text(pos)));
}

template <class T>
using Parsed = std::expected<std::pair<T, std::string_view>, std::string>;

// Reads a run of ASCII digits. A second digit after a leading 0 fails, so 0 and 10 pass but 01
// does not. No digits at all fails as an unexpected character, or as an unexpected end on empty
// input.
Parsed<std::uint64_t> numeric_identifier(std::string_view input, Position pos) {
  std::size_t len = 0;
  std::uint64_t value = 0;
  while (len < input.size() && input[len] >= '0' && input[len] <= '9') {
    if (value == 0 && len > 0) return leading_zero(pos);
    const auto digit = static_cast<std::uint64_t>(input[len] - '0');
    // Refuses before value * 10 + digit can pass UINT64_MAX.
    if (value > (UINT64_MAX - digit) / 10)
      return Fail(fmt::format("value of {} exceeds u64::MAX", position_text(pos)));
    value = value * 10 + digit;
    ++len;
  }
  if (len > 0) return std::pair{value, input.substr(len)};
  if (!input.empty()) return unexpected_char(pos, input);
  return unexpected_end(pos);
}

// The separator between numeric parts is required; a missing one is reported after the part just
// read.
std::expected<std::string_view, std::string> dot(std::string_view input, Position pos) {
  if (input.starts_with('.')) return input.substr(1);
  if (!input.empty()) return unexpected_char_after(pos, input);
  return unexpected_end(pos);
}

bool is_identifier_char(char c) {
  // Letters and - mark a segment as non-numeric; digits are handled separately in identifier.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Dot-separated identifiers of letters, digits and "-"; numeric pre-release identifiers take no
// leading zero. Gives the identifiers (possibly empty) and the rest.
Parsed<std::string_view> identifier(std::string_view input, Position pos) {
  std::size_t accumulated = 0;
  std::size_t segment = 0;
  bool has_nondigit = false;
  for (;;) {
    // accumulated is the length taken so far, dots included, and segment is the length of the
    // segment being read, so at is the next character.
    const std::size_t at = accumulated + segment;
    const char c = at < input.size() ? input[at] : '\0';
    if (at < input.size() && is_identifier_char(c)) {
      ++segment;
      has_nondigit = true;
      continue;
    }
    if (at < input.size() && c >= '0' && c <= '9') {
      ++segment;
      continue;
    }
    const bool boundary_dot = at < input.size() && c == '.';
    // An empty segment at the very start with no dot means no identifier at all. Any other empty
    // segment, as in .x, a..b or a trailing dot, fails.
    if (segment == 0) {
      if (accumulated == 0 && !boundary_dot) return std::pair{std::string_view{}, input};
      return empty_segment(pos);
    }
    // Only all-digit pre-release segments longer than one character are checked, so rc.01 fails,
    // rc.0 and 0a pass, and build metadata may keep leading zeros.
    if (pos == Position::pre && segment > 1 && !has_nondigit && input[accumulated] == '0')
      return leading_zero(pos);
    accumulated += segment;
    // For rc.1+b the segments rc and 1 are taken and reading stops at +, giving rc.1 and the rest
    // +b.
    if (!boundary_dot) return std::pair{input.substr(0, accumulated), input.substr(accumulated)};
    ++accumulated;
    segment = 0;
    has_nondigit = false;
  }
}

// The pre-release part after "-" or the build part after "+", when the text starts with `sign`;
// `pos` becomes the part read.
std::expected<void, std::string> optional_part(std::string_view& text, char sign, Position part,
                                               Position& pos, std::string* out) {
  if (!text.starts_with(sign)) return {};
  // pos moves to this part before reading, so later reasons, including one for leftover text, name
  // this part.
  pos = part;
  auto read = identifier(text.substr(1), part);
  if (!read) return std::unexpected(std::move(read.error()));
  // A sign with nothing after it, as in 1.2.3- or 1.2.3-+b, fails as an empty segment.
  if (read->first.empty()) return empty_segment(part);
  // A null out reads and checks the part but drops it.
  if (out != nullptr) *out = read->first;
  text = read->second;
  return {};
}

// The wildcard character that starts the text, if any.
std::optional<char> wildcard(std::string_view input) {
  if (!input.empty() && (input[0] == '*' || input[0] == 'x' || input[0] == 'X')) return input[0];
  return std::nullopt;
}

std::string_view trim_blanks(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  return text;
}

std::pair<Op, std::string_view> read_op(std::string_view input) {
  // Two-character operators are tried before their one-character prefixes, so >=1 is not read as >
  // followed by =1.
  if (input.starts_with(">=")) return {Op::greater_eq, input.substr(2)};
  if (input.starts_with("<=")) return {Op::less_eq, input.substr(2)};
  if (input.starts_with('=')) return {Op::exact, input.substr(1)};
  if (input.starts_with('>')) return {Op::greater, input.substr(1)};
  if (input.starts_with('<')) return {Op::less, input.substr(1)};
  if (input.starts_with('~')) return {Op::tilde, input.substr(1)};
  if (input.starts_with('^')) return {Op::caret, input.substr(1)};
  // No operator means caret with the input unchanged; read_comparator tells this case apart by the
  // unchanged length.
  return {Op::caret, input};
}

struct ReadComparator {
  Comparator comparator;
  // The last part read, used to name it when something other than a comma follows.
  Position pos;
  std::string_view rest;
};

std::expected<ReadComparator, std::string> read_comparator(std::string_view input) {
  auto [op, text] = read_op(input);
  const bool default_op = text.size() == input.size();
  text = trim_blanks(text);
  Comparator c;
  Position pos = Position::major;
  auto major = numeric_identifier(text, pos);
  if (!major) return std::unexpected(std::move(major.error()));
  c.major = major->first;
  text = major->second;
  bool has_wildcard = false;
  if (text.starts_with('.')) {
    text.remove_prefix(1);
    pos = Position::minor;
    // A wildcard in the minor place turns a comparator without an explicit operator into a
    // wildcard one: 1.x gives op wildcard with major 1 and no minor. With an explicit operator, as
    // in >=1.x, the operator stays.
    if (wildcard(text)) {
      has_wildcard = true;
      if (default_op) op = Op::wildcard;
      text.remove_prefix(1);
    } else {
      auto minor = numeric_identifier(text, pos);
      if (!minor) return std::unexpected(std::move(minor.error()));
      c.minor = minor->first;
      text = minor->second;
    }
  }
  if (text.starts_with('.')) {
    text.remove_prefix(1);
    pos = Position::patch;
    if (wildcard(text)) {
      if (default_op) op = Op::wildcard;
      text.remove_prefix(1);
    } else if (has_wildcard) {
      return std::unexpected(std::string("unexpected character after wildcard in version req"));
    } else {
      auto patch = numeric_identifier(text, pos);
      if (!patch) return std::unexpected(std::move(patch.error()));
      c.patch = patch->first;
      text = patch->second;
    }
  }
  // Pre-release and build parts are read only after a numeric patch. After a wildcard or a shorter
  // version, a - stays in the rest and fails as a missing comma.
  if (c.patch) {
    if (auto pre = optional_part(text, '-', Position::pre, pos, &c.pre); !pre)
      return std::unexpected(std::move(pre.error()));
    // Build metadata is checked but not kept in a comparator.
    if (auto build = optional_part(text, '+', Position::build, pos, nullptr); !build)
      return std::unexpected(std::move(build.error()));
  }
  c.op = op;
  return ReadComparator{std::move(c), pos, trim_blanks(text)};
}

constexpr std::size_t max_comparators = 32;

}  // namespace

std::expected<Version, std::string> parse_version(std::string_view text) {
  // Empty text gets its own reason here rather than the major reader's unexpected end.
  if (text.empty()) return Fail("empty string, expected a semver version");
  Version v;
  Position pos = Position::major;
  auto major = numeric_identifier(text, pos);
  if (!major) return std::unexpected(std::move(major.error()));
  v.major = major->first;
  auto rest = dot(major->second, pos);
  if (!rest) return std::unexpected(std::move(rest.error()));
  pos = Position::minor;
  auto minor = numeric_identifier(*rest, pos);
  if (!minor) return std::unexpected(std::move(minor.error()));
  v.minor = minor->first;
  rest = dot(minor->second, pos);
  if (!rest) return std::unexpected(std::move(rest.error()));
  pos = Position::patch;
  auto patch = numeric_identifier(*rest, pos);
  if (!patch) return std::unexpected(std::move(patch.error()));
  v.patch = patch->first;
  // For 1.2.3-rc.1+b5 the tail -rc.1+b5 gives pre rc.1 and build b5.
  std::string_view tail = patch->second;
  if (auto pre = optional_part(tail, '-', Position::pre, pos, &v.pre); !pre)
    return std::unexpected(std::move(pre.error()));
  if (auto build = optional_part(tail, '+', Position::build, pos, &v.build); !build)
    return std::unexpected(std::move(build.error()));
  // Anything left is reported after the last part read, so 1.2.3 x names the patch and 1.2.3-rc x
  // the pre-release identifier.
  if (!tail.empty()) return unexpected_char_after(pos, tail);
  return v;
}

std::expected<VersionReq, std::string> parse_version_req(std::string_view text) {
  // The empty check comes before trimming, so a text of only spaces fails later as an unexpected
  // end in the major version.
  if (text.empty()) return Fail("empty string, expected a semver version");
  text = trim_blanks(text);
  // A leading wildcard must stand alone and gives a VersionReq with no comparators; a wildcard
  // followed by a comma gets its own reason.
  if (const auto ch = wildcard(text)) {
    const std::string_view rest = trim_blanks(text.substr(1));
    if (rest.empty()) return VersionReq{};
    if (rest.starts_with(','))
      return Fail(fmt::format(
          "wildcard req ({}) must be the only comparator in the version req", *ch));
    return Fail("unexpected character after wildcard in version req");
  }
  VersionReq req;
  for (;;) {
    auto read = read_comparator(text);
    if (!read) {
      // A wildcard among several comparators gets its own reason.
      if (const auto ch = wildcard(text)) {
        const std::string_view rest = trim_blanks(text.substr(1));
        if (rest.empty() || rest.starts_with(','))
          return Fail(fmt::format(
              "wildcard req ({}) must be the only comparator in the version req", *ch));
      }
      return std::unexpected(std::move(read.error()));
    }
    req.comparators.push_back(std::move(read->comparator));
    if (read->rest.empty()) return req;
    // Text left after a comparator must start with a comma, so >=1.2 <2 fails naming the minor
    // version number and the < found.
    if (!read->rest.starts_with(',')) {
      return Fail(fmt::format("expected comma after {}, found {}", position_text(read->pos),
                              ov::quoted_char(first_char(read->rest))));
    }
    // A trailing comma leaves empty text, which the next read fails as an unexpected end.
    text = trim_blanks(read->rest.substr(1));
    // Checked after a comparator is added and only when more text follows, so exactly 32
    // comparators pass and a 33rd fails.
    if (req.comparators.size() == max_comparators)
      return Fail("excessive number of version comparators");
  }
}

}  // namespace ov::semver

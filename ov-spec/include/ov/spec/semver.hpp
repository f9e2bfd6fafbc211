#pragma once
// Semantic versions (SemVer 2.0.0) and version requirements made of comma-separated comparators,
// with the reasons a text is not one.
//
// Our own: the reasons of a failed parse are part of the spec files' messages.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::semver {

// MAJOR.MINOR.PATCH with the optional pre-release and build parts, kept as written.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;
  bool operator==(const Version&) const = default;
};

// The operator of a comparator; a comparator written without one is a caret, one whose minor or
// patch is a wildcard is a wildcard.
enum class Op : std::uint8_t { exact, greater, greater_eq, less, less_eq, tilde, caret, wildcard };

// One comparator: an operator and a version whose minor and patch may be left out.
struct Comparator {
  Op op = Op::caret;
  std::uint64_t major = 0;
  std::optional<std::uint64_t> minor;
  std::optional<std::uint64_t> patch;
  std::string pre;
  bool operator==(const Comparator&) const = default;
};

// A requirement: every comparator must hold; none (a lone "*", "x" or "X") accepts every version.
struct VersionReq {
  std::vector<Comparator> comparators;
  bool operator==(const VersionReq&) const = default;
};

// A version, exactly (no blanks, no "v"), or the reason it is not one, such as
// "unexpected character 'q' while parsing minor version number".
std::expected<Version, std::string> parse_version(std::string_view text);

// A requirement such as ">=8.0, <9", or the reason it is not one ("empty string, expected a
// semver version", "excessive number of version comparators", ...). At most 32 comparators.
std::expected<VersionReq, std::string> parse_version_req(std::string_view text);

}  // namespace ov::semver

/*
 * Implements the byte-level text predicates used by the Workload and cookie checks. Each one scans
 * a string_view and returns a plain bool without saying why a text fails. Private helpers classify
 * single ASCII bytes and look texts up in fixed tables, and the public predicates build on them.
 * is_dotted_name splits on dots into is_name_piece, is_quantity relies on is_decimal_number and
 * is_zero, and is_projected_field_path narrows is_pod_field_path.
 */
#include "text_rules.hpp"

#include <algorithm>
#include <array>

#include "ov/core/utf8.hpp"

namespace ov::workload {

namespace {

// Bytes at or above 0x80 never pass, so any non-ASCII text fails the checks built on these
// helpers.
bool is_lower_digit_dash(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool all_lower_digit_dash(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_lower_digit_dash);
}

// Digits with an optional "." and fraction (a digit on at least one side of the dot), then an
// optional exponent; an optional sign in front. The whole text must be read.
bool is_decimal_number(std::string_view text) {
  // Examples: "1.", ".5" and "-2e+3" pass. "." fails for lack of digits, and "1e" fails for an
  // empty exponent.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over, such as a unit suffix, makes the text fail. This is why is_quantity strips
  // suffixes before calling.
  return i == text.size();
}

// True when the number's digits are all zero, so "-0", "-0.0e5" are not below zero.
bool is_zero(std::string_view number) {
  // Only the part before any exponent is examined, so "0e5" counts as zero whatever the exponent's
  // digits are.
  const std::size_t exponent = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponent);
  return std::none_of(mantissa.begin(), mantissa.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// The whole run of trailing letters is compared against this table, so "5Mi" passes while "5mi"
// and "5MiB" fail.
constexpr std::array<std::string_view, 9> quantity_suffixes = {"m",  "k",  "M",  "G", "T",
                                                               "Ki", "Mi", "Gi", "Ti"};

// These fixed pod fields are accepted as they are. Label and annotation fields go through
// is_keyed_field instead.
constexpr std::array<std::string_view, 9> pod_fields = {
    "metadata.name",  "metadata.namespace", "metadata.uid",  "spec.nodeName",
    "spec.serviceAccountName", "status.podIP", "status.podIPs", "status.hostIP",
    "status.hostIPs"};

constexpr std::array<std::string_view, 6> resource_names = {
    "limits.cpu",   "limits.memory",   "limits.ephemeral-storage",
    "requests.cpu", "requests.memory", "requests.ephemeral-storage"};

constexpr std::array<std::string_view, 3> security_annotation_prefixes = {
    "container.apparmor.security.beta.kubernetes.io/", "seccomp.security.alpha.kubernetes.io/",
    "container.seccomp.security.alpha.kubernetes.io/"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// prefix + "['KEY']" with a KEY of at least one character and no single quote.
bool is_keyed_field(std::string_view text, std::string_view prefix) {
  // Example: with the prefix metadata.labels, "metadata.labels['app']" leaves "['app']" (7 bytes)
  // and the key "app". "['']" is only 4 bytes and fails the size test.
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  if (!text.starts_with("['") || !text.ends_with("']") || text.size() < 5) return false;
  const std::string_view key = text.substr(2, text.size() - 4);
  return key.find('\'') == std::string_view::npos;
}

}  // namespace

bool is_label_upto(std::string_view text, std::size_t max) {
  return !text.empty() && text.size() <= max && all_lower_digit_dash(text) &&
         text.front() != '-' && text.back() != '-';
}

bool is_name_piece(std::string_view text) {
  if (text.empty()) return true;
  return text.size() <= 63 && all_lower_digit_dash(text) && text.front() != '-' &&
         text.back() != '-';
}

bool is_dotted_name(std::string_view text) {
  // The 253-byte bound covers the whole text, dots included, on top of the 63-byte bound on each
  // piece.
  if (text.size() > 253) return false;
  for (;;) {
    const auto dot = text.find('.');
    // substr with npos takes the rest of the text, so the last piece is checked before the loop
    // returns.
    if (!is_name_piece(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

bool is_quantity(std::string_view text) {
  // All trailing ASCII letters are split off as the suffix. An exponent letter stays in the number
  // because digits follow it, as in "1e3Mi" giving "1e3" and "Mi".
  std::size_t number_end = text.size();
  while (number_end > 0 && is_ascii_letter(text[number_end - 1])) --number_end;
  const std::string_view number = text.substr(0, number_end);
  const std::string_view suffix = text.substr(number_end);
  // An empty number fails here, which keeps number.front() below from reading an empty view.
  if (!is_decimal_number(number)) return false;
  // A minus sign is allowed only on zero: "-0" passes, "-1" fails.
  if (number.front() == '-' && !is_zero(number)) return false;
  return suffix.empty() || is_one_of(quantity_suffixes, suffix);
}

bool is_object_key(std::string_view text) {
  if (text.empty() || text.size() > 253 || text == "." || text == "..") return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
  });
}

bool is_relative_path(std::string_view text) {
  // An absolute path fails. Only empty and ".." segments fail while "." passes, so "a//b" and "a/"
  // both fail.
  if (text.empty() || text.front() == '/') return false;
  for (;;) {
    const auto slash = text.find('/');
    const std::string_view segment = text.substr(0, slash);
    if (segment.empty() || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    text.remove_prefix(slash + 1);
  }
}

bool is_env_name(std::string_view text) {
  if (text.empty() || !(text.front() == '_' || is_ascii_letter(text.front()))) return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return c == '_' || is_ascii_letter(c) || is_digit(c); });
}

bool is_scrape_duration(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Each round needs at least one digit followed by a unit. "30" fails because it ends in
    // digits. An empty text skips the loop and passes.
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == start || i == text.size()) return false;
    // "ms" is tried before the single-letter units, so "250ms" is not read as 250 minutes followed
    // by a stray 's'.
    if (text.substr(i).starts_with("ms"))
      i += 2;
    else if (text[i] == 'h' || text[i] == 'm' || text[i] == 's')
      ++i;
    else
      return false;
  }
  return true;
}

bool is_resource_name(std::string_view text) { return is_one_of(resource_names, text); }

bool is_pod_field_path(std::string_view text) {
  return is_one_of(pod_fields, text) || is_keyed_field(text, "metadata.labels") ||
         is_keyed_field(text, "metadata.annotations");
}

bool is_projected_field_path(std::string_view text) {
  // The bare label and annotation maps pass, and so do their keyed forms. Of the fixed names, only
  // metadata.name, metadata.namespace and metadata.uid start with "metadata.".
  return text == "metadata.labels" || text == "metadata.annotations" ||
         (is_pod_field_path(text) && text.starts_with("metadata."));
}

bool is_reserved_annotation(std::string_view key) {
  // The platform prefix, and the exact required-scc key, are what the connector itself sets. The
  // security annotations match by prefix, whatever follows the slash.
  if (key.starts_with(platform_annotation_prefix) || key == "openshift.io/required-scc")
    return true;
  return std::any_of(security_annotation_prefixes.begin(), security_annotation_prefixes.end(),
                     [&](std::string_view prefix) { return key.starts_with(prefix); });
}

bool has_white_space(std::string_view text) {
  bool found = false;
  utf8::for_each(text, [&](char32_t c) { found = found || utf8::is_white_space(c); });
  return found;
}

}  // namespace ov::workload

namespace ov::file {

bool is_cookie_value(std::string_view text) {
  if (text.size() > 4096) return false;
  return std::all_of(text.begin(), text.end(), [](char ch) {
    // The cast keeps bytes above 0x7F from turning negative. They fall outside every range and
    // fail.
    const auto c = static_cast<unsigned char>(ch);
    return c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) ||
           (c >= 0x3C && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
  });
}

}  // namespace ov::file

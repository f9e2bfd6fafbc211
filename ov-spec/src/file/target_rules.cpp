/*
 * Checks a target set. check_target_source first classifies the source by which of connection,
 * object and hosts are set. It then reports an impossible combination or query-only fields on a
 * push or hosts source, checks the connection name, runs check_query for query sources and bounds
 * max and the removal limit. Last, it checks each attribute's column name and, when the shape is
 * valid, where the attribute's value is taken from. The small readers below accept exact text
 * forms for numbers, IPv4 networks, column names and views.
 */
#include <fmt/format.h>

#include <charconv>

#include "ov/core/glob.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

using spec::WapiObject;

constexpr std::uint32_t max_targets = 20000;
constexpr std::uint32_t max_removed_percent = 100;
constexpr std::size_t max_view_bytes = 256;
constexpr std::size_t max_attribute_value_bytes = 256;
constexpr std::size_t max_column_bytes = 63;

// Where the targets of a set come from, decided by which of connection, object and hosts are
// given.
enum class Shape { query, push, hosts, invalid };

// Query needs connection and object, push needs only connection, and hosts needs only hosts. Every
// other mix, including none of the three or hosts with a connection, is invalid.
Shape shape_of(const spec::TargetSource& source) {
  const bool connection = source.connection.has_value();
  const bool object = source.object.has_value();
  const bool hosts = source.hosts.has_value();
  if (connection && object && !hosts) return Shape::query;
  if (connection && !object && !hosts) return Shape::push;
  if (!connection && !object && hosts) return Shape::hosts;
  return Shape::invalid;
}

bool has_query_fields(const spec::TargetSource& source) {
  return source.network_view || !source.networks.empty() || !source.network_attrs.empty() ||
         source.name || source.dns_view;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number from 0 to `max` with digits only; leading zeros as the caller allows.
bool is_decimal_upto(std::string_view text, unsigned max, bool leading_zeros) {
  // Only digits are accepted, so signs and spaces never reach from_chars; a number too large for
  // unsigned fails through its error code.
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return false;
  // Leading zeros are refused unless allowed, then stripped before conversion, so with
  // leading_zeros true "007" reads as 7.
  if (!leading_zeros && text.size() > 1 && text.front() == '0') return false;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// Our own reader, because inet_pton and friends accept other forms: a dotted quad without
// leading zeros, "/", and a prefix length 0 to 32 with an optional "+" (leading zeros allowed).
bool is_ipv4_network(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view address = text.substr(0, slash);
  std::string_view prefix = text.substr(slash + 1);
  if (address.size() > 15) return false;
  for (int part = 0; part < 4; ++part) {
    const auto dot = address.find('.');
    // The first three parts must end at a dot and the last must not, so "10.0.0/8" and
    // "10.0.0.0.0/8" both fail.
    if ((part < 3) == (dot == std::string_view::npos)) return false;
    if (!is_decimal_upto(address.substr(0, dot), 255, false)) return false;
    address = dot == std::string_view::npos ? std::string_view{} : address.substr(dot + 1);
  }
  if (prefix.starts_with('+')) prefix.remove_prefix(1);
  return is_decimal_upto(prefix, 32, true);
}

// 1 to 63 bytes, a-z first, then a-z, 0-9 and "_".
bool is_column_name(std::string_view text) {
  return !text.empty() && text.size() <= max_column_bytes && text.front() >= 'a' &&
         text.front() <= 'z' && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
         });
}

bool is_view(std::string_view view) {
  return !view.empty() && view.size() <= max_view_bytes && !has_control(view);
}

bool has_printable_suffix(std::string_view value, std::string_view prefix) {
  return value.starts_with(prefix) && is_printable_name(value.substr(prefix.size()));
}

// Whether an attribute's value names a place the source's shape can take it from, and the
// words of the finding when it does not.
std::pair<bool, std::string_view> judge_attr_value(Shape shape,
                                                   std::optional<WapiObject> object,
                                                   std::string_view value) {
  switch (shape) {
    case Shape::query:
      // For ipv4address objects the value may also come from the network's attributes, while other
      // query objects allow only "extattrs.". In both cases the suffix must be a printable name.
      if (object == WapiObject::ipv4address)
        return {has_printable_suffix(value, "extattrs.") ||
                    has_printable_suffix(value, "network.extattrs."),
                "is not extattrs.<attribute> or network.extattrs.<attribute>"};
      return {has_printable_suffix(value, "extattrs."), "is not extattrs.<attribute>"};
    case Shape::push:
      return {is_column_name(value), "is not a column name ([a-z][a-z0-9_]*)"};
    case Shape::hosts:
      return {value.starts_with("labels.") &&
                  selector::check_label_key(value.substr(std::string_view("labels.").size())),
              "is not labels.<label key>"};
    // check_target_source skips invalid shapes before calling this function.
    case Shape::invalid: break;
  }
  return {true, {}};
}

void check_query(std::string_view file, const spec::TargetSource& source,
                 std::vector<Diagnostic>& list) {
  // Host records take a name glob and no network fields, and the glob's compile error message goes
  // into the finding.
  if (source.object == WapiObject::record_host) {
    if (source.network_view || !source.networks.empty() || !source.network_attrs.empty())
      report(list, Rule::targets_host_network_fields, file, "spec.source");
    if (!source.name) {
      report(list, Rule::targets_host_no_name, file, "spec.source");
    } else if (auto pattern = glob::compile(*source.name); !pattern) {
      report(list, Rule::targets_host_name, file, "spec.source.name", ov::quoted(*source.name),
             pattern.error().message());
    }
  } else {
    if (source.name || source.dns_view)
      report(list, Rule::targets_address_host_fields, file, "spec.source");
    // Address objects need exactly one of networks and networkAttrs: both empty or both set gives
    // this finding.
    if (source.networks.empty() == source.network_attrs.empty())
      report(list, Rule::targets_address_choice, file, "spec.source");
    for (const auto& network : source.networks)
      if (!is_ipv4_network(network))
        report(list, Rule::targets_network, file, "spec.source.networks", ov::quoted(network));
    // A key must be a printable name, and a value must be at most 256 bytes with no control
    // character.
    for (const auto& [key, value] : source.network_attrs)
      if (!is_printable_name(key) || value.size() > max_attribute_value_bytes || has_control(value))
        report(list, Rule::targets_extattr, file, "spec.source.networkAttrs", ov::quoted(key));
  }
  // Both views are checked for any query object, whichever branch ran above.
  for (const auto* view : {&source.network_view, &source.dns_view})
    if (*view && !is_view(**view))
      report(list, Rule::targets_view, file, "spec.source", ov::quoted(**view));
}

}  // namespace

void check_target_source(std::string_view file, const spec::Targets& targets,
                         std::vector<Diagnostic>& list) {
  const auto& source = targets.source;
  const Shape shape = shape_of(source);
  if (shape == Shape::invalid)
    report(list, Rule::targets_source, file, "spec.source");
  else if ((shape == Shape::push || shape == Shape::hosts) && has_query_fields(source))
    report(list, Rule::targets_query_fields, file, "spec.source");

  // The connection name is checked whatever the shape, even an invalid one.
  if (source.connection && !types::is_dns_label(*source.connection))
    report(list, Rule::targets_connection, file, "spec.source.connection",
           ov::quoted(*source.connection));

  if (shape == Shape::query) check_query(file, source, list);

  // Max must be from 1 to 20000, and an unset removal percentage is not checked.
  if (targets.max == 0 || targets.max > max_targets)
    report(list, Rule::targets_max, file, "spec.max", max_targets);
  if (targets.limits.removed_percent && *targets.limits.removed_percent > max_removed_percent)
    report(list, Rule::targets_limits, file, "spec.limits");

  for (const auto& [name, value] : targets.attrs) {
    const std::string path = "spec.attrs." + name;
    // The names "key", "address" and "name" are rejected even though they are valid column names.
    if (!is_column_name(name) || name == "key" || name == "address" || name == "name")
      report(list, Rule::targets_attr_name, file, path, ov::quoted(name));
    // Without a valid shape there is no source to judge values against, so only the name is
    // checked.
    if (shape == Shape::invalid) continue;
    if (const auto [passes, words] = judge_attr_value(shape, source.object, value); !passes)
      report(list, Rule::targets_attr_value, file, path, name, ov::quoted(value), words);
  }
}

}  // namespace ov::file

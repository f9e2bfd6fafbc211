/*
 * Validates a Usage spec: the collection interval, the port, how unmapped apps are handled, the
 * product list and the optional web section. check_usage runs the top-level checks and then the
 * two helpers, which all add to one diagnostics list. Each helper call keeps its own duplicate
 * state, a set of product names or a map of normalised domains, so no state is shared between
 * calls.
 */
#include <algorithm>
#include <map>
#include <set>

#include "ov/core/ascii.hpp"
#include "ov/core/duration.hpp"
#include "ov/core/glob.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

constexpr std::uint64_t min_interval_seconds = 3600;
constexpr std::uint16_t min_port = 1024;
constexpr std::string_view other_product = "other";

// The form a domain is counted under: trimmed, without leading "*.", ASCII lower case.
std::string normal_domain(std::string_view domain) {
  domain = utf8::trim(domain);
  while (domain.starts_with("*.")) domain.remove_prefix(2);
  return ascii::to_lower(domain);
}

void check_products(std::string_view file, const spec::Usage& usage,
                    std::vector<Diagnostic>& list) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < usage.products.size(); ++i) {
    const auto& product = usage.products[i];
    const std::string at = "spec.products." + std::to_string(i);
    // A name that fails the form check is never put into the set, so only well-formed names can be
    // reported as repeats.
    if (!is_simple_name(product.name))
      report(list, Rule::usage_product_name, file, at + ".name", ov::quoted(product.name));
    else if (!names.insert(product.name).second)
      report(list, Rule::usage_product_twice, file, at + ".name", ov::quoted(product.name));
    // The reserved name "other" is reported even when it is also a repeat.
    if (product.name == other_product)
      report(list, Rule::usage_product_reserved, file, at + ".name", ov::quoted(product.name));
    if (product.match.empty()) report(list, Rule::usage_product_no_match, file, at + ".match");
    for (std::size_t j = 0; j < product.match.size(); ++j) {
      if (auto compiled = glob::compile(product.match[j]); !compiled)
        report(list, Rule::usage_product_pattern, file, at + ".match." + std::to_string(j),
               ov::quoted(product.match[j]), compiled.error().message());
    }
  }
}

void check_web(std::string_view file, const spec::UsageWeb& web, std::vector<Diagnostic>& list) {
  if (web.domains.empty()) report(list, Rule::usage_no_domains, file, "spec.web.domains");
  std::map<std::string, std::string_view> counted;  // normal form -> latest domain
  for (std::size_t i = 0; i < web.domains.size(); ++i) {
    const std::string& domain = web.domains[i];
    const std::string path = "spec.web.domains." + std::to_string(i);
    // A domain that does not compile as a glob draws only that finding; the star and duplicate
    // checks are skipped.
    if (auto compiled = glob::compile(domain); !compiled) {
      report(list, Rule::usage_domain_glob, file, path, ov::quoted(domain),
             compiled.error().message());
      continue;
    }
    if (domain.empty() || domain == "*") {
      report(list, Rule::usage_domain_star, file, path);
      continue;
    }
    std::string form = normal_domain(domain);
    // The map keeps the latest domain with each normal form, so each repeat names the one just
    // before it. For "a.com", "*.a.com", "A.com", the second is reported against "a.com" and the
    // third against "*.a.com".
    const auto [entry, added] = counted.try_emplace(form, domain);
    if (!added) {
      report(list, Rule::usage_domain_same, file, path, ov::quoted(domain),
             ov::quoted(entry->second), ov::quoted(form));
      entry->second = domain;
    }
  }
  if (web.idle_threshold && !duration::parse(*web.idle_threshold))
    report(list, Rule::invalid_idle_threshold, file, "spec.web.idleThreshold",
           ov::quoted(*web.idle_threshold));
}

}  // namespace

void check_usage(std::string_view file, const spec::Usage& usage, std::vector<Diagnostic>& list) {
  // An interval that parses but is under an hour is refused: 3599 seconds fails and 3600 passes.
  if (const auto interval = duration::parse(usage.interval); !interval)
    report(list, Rule::invalid_duration, file, "spec.interval", ov::quoted(usage.interval));
  else if (interval->seconds < min_interval_seconds)
    report(list, Rule::usage_interval, file, "spec.interval");
  if (usage.port < min_port) report(list, Rule::usage_port, file, "spec.port");
  // unmapped is optional. When it is set, only "drop" and "bucket" are accepted.
  if (const auto& unmapped = usage.apps.unmapped;
      unmapped && *unmapped != "drop" && *unmapped != "bucket")
    report(list, Rule::usage_unmapped, file, "spec.apps.unmapped", ov::quoted(*unmapped));
  check_products(file, usage, list);
  if (usage.web) check_web(file, *usage.web, list);
}

}  // namespace ov::file

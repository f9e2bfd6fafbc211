#pragma once
// The body of a Usage object: software-usage metering.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// A product into which matching applications are grouped.
struct Product {
  std::string name;
  std::vector<std::string> match;
  bool operator==(const Product&) const = default;
};

// What happens to applications that no product matches.
struct UsageApps {
  std::optional<std::string> unmapped;
  bool operator==(const UsageApps&) const = default;
};

// The web domains counted, with an idle threshold.
struct UsageWeb {
  std::vector<std::string> domains;
  std::optional<std::string> idle_threshold;
  bool operator==(const UsageWeb&) const = default;
};

// The body of a Usage object.
struct Usage {
  Selector selector;
  std::string interval;
  std::uint16_t port = 0;
  std::vector<Product> products;
  UsageApps apps;
  std::optional<UsageWeb> web;
  bool operator==(const Usage&) const = default;
};

}  // namespace ov::spec

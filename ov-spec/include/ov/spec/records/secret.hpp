#pragma once
// The body of a Secret object.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// Where a secret's value comes from.
struct SecretSource {
  std::string connection;
  std::string path;
  std::optional<std::string> key;
  bool operator==(const SecretSource&) const = default;
};

// Constraints on a secret's value.
struct SecretConstraints {
  Charset charset = Charset::any;
  std::optional<std::uint32_t> max_length;
  bool operator==(const SecretConstraints&) const = default;
};

// The body of a Secret object.
struct Secret {
  Assurance min_assurance = Assurance::low;
  Selector grant;
  std::optional<SecretConstraints> constraints;
  std::optional<SecretSource> source;
  bool allow_in_unreviewed = false;
  bool operator==(const Secret&) const = default;
};

}  // namespace ov::spec

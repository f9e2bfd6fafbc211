#pragma once
// A JSON table written as TOML text, through the same TOML library the reader uses. The spec
// files' own layout is the canonical writer's; this text is only read back or kept as written.

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace ov::toml {

// The TOML text of a JSON object; fails with "u64 value was too large" for an integer past the
// signed 64-bit range and "null has no TOML form" for a null.
std::expected<std::string, std::string> write(const nlohmann::json& table);

}  // namespace ov::toml

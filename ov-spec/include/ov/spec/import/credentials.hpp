#pragma once
// Credentials left in clear by an import: the importers that keep such values warn about each.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ov::import {

// True for the keys that name a credential: password, token, api_key, secret, bearer_token, or
// a key ending in _password, _passphrase, _token, _secret or _api_key.
bool is_credential_key(std::string_view key);

// Appends "{source}: {instance key}.{option path} holds a credential; replace it by a secret
// reference" for every non-empty text under a credential key of `options` (nested tables and
// arrays walked, keys ascending), unless the text is a "${...}" or "@{...}" reference. The dotted
// path "{instance key}.{option path}" is cut as every literal in a message (parse::literal_head):
// a long key above many values is not repeated whole in each warning. Time and warnings grow in
// proportion to the options.
void credential_warnings(std::string_view source, std::string_view instance_key,
                         const nlohmann::json& options, std::vector<std::string>& warnings);

}  // namespace ov::import

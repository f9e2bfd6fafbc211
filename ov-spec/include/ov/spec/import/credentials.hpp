#pragma once
// Credentials left in clear by an import: the importers copy option values as the agents hold
// them, and every value they copy passes `credential_warnings`, which warns about each that holds
// a credential in any form the agents' configurations hold one:
// - a text under a key that names a credential (`is_credential_key`);
// - a text that carries a password itself (`holds_credential`): a URL whose user information
//   holds one, or whose query a "password" or "pwd" parameter; a JDBC URL ("jdbc:" and the
//   driver's URL); a "user:password@" DSN (a multi-host URI, Go MySQL's "user:pw@tcp(host)/db");
//   a connection string of "key=value" settings with a "password" or "pwd" one (libpq's
//   "host=db password=x", ODBC's "Server=db;Pwd=x").
// A reference ("${…}", "@{…}", "SECRET[…]", "%{…}") is no credential, whole or as the password of
// one of these forms. A warning names the option, never the value; the values stay as they are.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ov::import {

// True for the keys that name a credential: password, passphrase, pwd, token, secret, api_key,
// secret_key, secret_access_key, private_key, account_key and license_key, alone or after "_"
// (sasl_password, tls_key_pwd, client_secret, auth_token, aws_secret_key), and community,
// credentials, apikey, key_pass, key_pem and cloud_auth alone. An id beside a secret
// (access_key, access_key_id, username) is none.
bool is_credential_key(std::string_view key);

// True for a text that refers to a value kept elsewhere: "${…}" (an environment or keystore
// variable), "@{…}" (a Telegraf secret store), "SECRET[…]" (a Vector secret backend) or "%{…}"
// (a Logstash field or grok pattern, a value taken from each event: "PWD=%{DATA:pwd}" matches
// sudo's log line, whose PWD is a folder).
bool is_secret_reference(std::string_view text);

// True for a text that carries a password in one of the forms above (this header's opening
// comment), not a secret reference. URLs are read as the URL Standard reads them. Time in
// proportion to the text.
bool holds_credential(std::string_view text);

// Appends "{source}: {instance key}.{option path} holds a credential; replace it by a secret
// reference" for every non-empty text of `options` (nested tables and arrays walked, keys
// ascending) that is under a credential key or holds a credential, unless the text is a secret
// reference. The dotted path "{instance key}.{option path}" is cut as every literal in a message
// (parse::literal_head): a long key above many values is not repeated whole in each warning. Time
// and warnings grow in proportion to the options.
void credential_warnings(std::string_view source, std::string_view instance_key,
                         const nlohmann::json& options, std::vector<std::string>& warnings);

}  // namespace ov::import

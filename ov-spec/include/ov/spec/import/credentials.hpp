#pragma once
// Credentials left in clear by an import: the importers copy option values as the agents hold
// them, and every value they copy passes `credential_warnings`, which warns about each that holds
// a credential in any form the agents' configurations hold one:
// - a text under a key that names a credential (`is_credential_key`), whatever its shape, unless
//   the option is one whose value is a file (Telegraf's bearer_token, the NATS plug-ins'
//   credentials, OPC UA's private_key, DC/OS's service_account_private_key) and the text names
//   one (an absolute path, or a relative one, without blanks);
// - the value of an HTTP header that carries a credential (`is_credential_header`): a member of a
//   header map (an object under "headers" or "…_headers"; with a dotted key, "headers.Name"; in
//   Logstash also an array of names and values in turn, as Logstash reads a hash given so), an
//   Alloy `header { key = … value = … }` block, a Beats httpjson `set` of "header.Name";
// - a text that carries a credential itself (`holds_credential`): a URL whose user information
//   holds a password, or whose query a credential parameter ("token", "api_key", "sig",
//   "password", "client_secret" and the like; also a query without its URL, a SAS token
//   "sv=…&sig=…"); a JDBC URL ("jdbc:" and the driver's URL); a "user:password@" DSN (a
//   multi-host URI, Go MySQL's "user:pw@tcp(host)/db", IPMI's "user:pw@lan(host)", Oracle's
//   "user/pw@//host/service"); a connection string of "key=value" settings with a password or key
//   one (libpq's "host=db password=x", ODBC's "Server=db;Pwd=x", Azure's "…;AccountKey=x",
//   "…;SharedAccessKey=x", "…;SharedAccessSignature=…"); an inline PEM private key.
// A reference ("${…}", "@{…}", "SECRET[…]", "%{…}", and "$NAME" for an agent that expands it) is
// no credential, whole or as the password of one of these forms, nor a header value "Bearer " and
// a reference. A value that is a pattern, program text or a map of field names is no setting and
// is not read: the options `program_options` in credentials.cpp names, each in the plug-ins or
// blocks that take it so (Telegraf regex's "pattern", Logstash grok's "match", Vector remap's
// "source", an Alloy stage's "expression", a Beats dissect "tokenizer", …); under the same name
// elsewhere a value is read. A warning names the option, never the value; the values stay as they
// are.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/kinds.hpp"

namespace ov::import {

// True for the agents that replace "$NAME" in a configuration's texts by the environment
// variable's value, as they do "${NAME}": Telegraf and Vector. For the others "$NAME" is text.
bool expands_dollar_names(types::AgentKind agent);

// True for the keys that name a credential, compared without case, a dotted key ("sasl.password",
// as librdkafka and Beats name settings) by its last part: password, passphrase, pwd, token,
// secret, api_key, secret_key, secret_access_key, private_key, account_key, license_key,
// shared_key, insights_key, token_string, auth_pass and priv_pass, alone or after "_"
// (sasl_password, tls_key_pwd, client_secret, bearer_token_string, snmp_priv_pass), and
// community, credentials, apikey, key_pass, key_pem, cloud_auth and valid_tokens alone. An id
// beside a secret (access_key, access_key_id, username) is none.
bool is_credential_key(std::string_view key);

// True for the names of HTTP headers that carry a credential, compared without case:
// Authorization, Proxy-Authorization, Honeycomb's x-honeycomb-team and every name that holds
// "token", "key", "secret", "auth" or "password" (X-API-Key, api-key, X-Auth-Token), but for one
// that ends by naming a user or an e-mail address ("…-User", "…-Username", "…-Email":
// X-Auth-Email, X-Auth-User).
bool is_credential_header(std::string_view name);

// True for a text that refers to a value kept elsewhere: "${…}" (an environment or keystore
// variable), "@{…}" (a Telegraf secret store), "SECRET[…]" (a Vector secret backend), "%{…}"
// (a Logstash field or grok pattern, a value taken from each event: "PWD=%{DATA:pwd}" matches
// sudo's log line, whose PWD is a folder), and "$NAME" for an agent that expands it.
bool is_secret_reference(std::string_view text, types::AgentKind agent);

// True for a text that carries a credential in one of the forms above (this header's opening
// comment), not a secret reference of the agent. URLs are read as the URL Standard reads them.
// Time in proportion to the text.
bool holds_credential(std::string_view text, types::AgentKind agent);

// Appends "{source}: {instance key}.{option path} holds a credential; replace it by a secret
// reference" for every non-empty text of `options` (nested tables and arrays walked, keys
// ascending) that is under a credential key, is the value of a credential header or holds a
// credential, unless the text is a secret reference of the agent. `plugin` is the instance's
// plug-in (Telegraf plug-in or Logstash plug-in name, Vector component type, Alloy component name,
// Beats input type or output name; "" for agent settings and tags): it places the program and file
// options above. A header given as Logstash's array of names and values is shown by its name.
// The dotted path "{instance key}.{option path}" is cut as every literal in a message
// (parse::literal_head): a long key above many values is not repeated whole in each warning.
// Time and warnings grow in proportion to the options.
void credential_warnings(types::AgentKind agent, std::string_view plugin, std::string_view source,
                         std::string_view instance_key, const nlohmann::json& options,
                         std::vector<std::string>& warnings);

}  // namespace ov::import

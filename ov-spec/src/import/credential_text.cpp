// Whether a text carries a credential. URLs are read by the URL adapter (the URL Standard's
// parser); the forms no URL parser reads are read here by their own readers' rules, each a short
// table: a multi-host URI ("mongodb://u:p@h1:1,h2:2/db"), whose authority the Standard refuses for
// its hosts though its user information is read as the Standard reads it (before the last "@");
// Go MySQL's DSN, as go-sql-driver's ParseDSN reads it; IPMI's "user:pw@lan(host)", as Telegraf's
// ipmi_sensor reads it; Oracle's "user/pw@//host:port/service" (EZConnect, also after
// "jdbc:oracle:thin:"); connection strings of "key=value" settings, as libpq (blank-separated,
// "key = 'value'"), ODBC and Azure (";"-separated, "Key={value}") read them; a SAS token, a query
// without its URL, by the adapter's query reading; and PEM private keys.

#include <algorithm>

#include "credential_names.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/url.hpp"
#include "ov/spec/import/credentials.hpp"

namespace ov::import {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A password as written: one that is there and is no secret reference of the agent.
bool clear_password(std::string_view password, types::AgentKind agent) {
  return !password.empty() && !is_secret_reference(password, agent);
}

// The names of a connection string's credential settings: a password, an Azure storage account's
// key, an Event Hubs or Service Bus access key, a shared access signature (a SAS token).
bool is_setting_name(std::string_view name) {
  for (std::string_view setting :
       {"password", "pwd", "accountkey", "sharedaccesskey", "sharedaccesssignature"})
    if (ascii::iequals(name, setting)) return true;
  return false;
}

// The names of a URL's credential parameters: these alone or after "_", "-" or "." ("dd-api-key",
// "access_token", "X-Amz-Signature"), any case; OAuth's client_secret.
bool is_query_name(std::string_view name) {
  for (std::string_view parameter : {"token", "api_key", "apikey", "api-key", "sig", "signature",
                                     "password", "pwd", "client_secret"})
    if (ends_with_name(name, parameter, "_-.")) return true;
  return false;
}

// The password of a URL's user information, or a credential parameter of its query.
bool url_password(const url::Url& url, types::AgentKind agent) {
  if (clear_password(url::percent_decode(url.password), agent)) return true;
  if (url.query)
    for (const auto& [name, value] : url::query_pairs(*url.query))
      if (is_query_name(name) && clear_password(value, agent)) return true;
  return false;
}

// "scheme://" at the start of the text: its length, or 0.
std::size_t scheme_prefix(std::string_view text) {
  const std::size_t end = text.find("://");
  if (end == std::string_view::npos || end == 0 || !is_alpha(text[0])) return 0;
  for (char c : text.substr(0, end))
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
  return end + 3;
}

// A URI the Standard refuses for its authority (several hosts with ports): the user information
// ends at the authority's last "@", the password begins after its first ":".
bool multi_host_password(std::string_view text, types::AgentKind agent) {
  const std::size_t start = scheme_prefix(text);
  if (start == 0) return false;
  const std::string_view authority = text.substr(start, text.find_first_of("/?#", start) - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return false;
  return clear_password(url::percent_decode(authority.substr(colon + 1, at - colon - 1)), agent);
}

// Go MySQL's "[user[:password]@][net[(addr)]]/dbname[?params]": the last "/", the last "@" before
// it, the first ":" before that; between "@" and "/" a network name, with its address in
// parentheses. A blank before the "@" marks prose ("Error: x@db/y"), not a DSN.
bool go_mysql_password(std::string_view text, types::AgentKind agent) {
  const std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  const std::size_t at = text.rfind('@', slash - 1);
  if (at == std::string_view::npos) return false;
  const std::string_view net = text.substr(at + 1, slash - at - 1);
  const std::size_t open = net.find('(');
  if (open != std::string_view::npos && !net.ends_with(')')) return false;
  if (!std::all_of(net.begin(), net.begin() + std::min(open, net.size()),
                   [](char c) { return is_alpha(c) || is_digit(c) || c == '_'; }))
    return false;
  const std::size_t colon = text.substr(0, at).find(':');
  if (colon == std::string_view::npos) return false;
  if (std::any_of(text.begin(), text.begin() + at, is_blank)) return false;
  return clear_password(text.substr(colon + 1, at - colon - 1), agent);
}

// IPMI's "[user[:password]@]interface(host)" as Telegraf's ipmi_sensor reads a server: the last
// "@", the first ":" before it; after it an interface name and the host in parentheses, to the end.
bool ipmi_password(std::string_view text, types::AgentKind agent) {
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos || !text.ends_with(')')) return false;
  const std::string_view connection = text.substr(at + 1);
  const std::size_t open = connection.find('(');
  if (open == 0 || open == std::string_view::npos ||
      !std::all_of(connection.begin(), connection.begin() + open,
                   [](char c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '+'; }))
    return false;
  const std::size_t colon = text.substr(0, at).find(':');
  if (colon == std::string_view::npos) return false;
  if (std::any_of(text.begin(), text.end(), is_blank)) return false;
  return clear_password(text.substr(colon + 1, at - colon - 1), agent);
}

// Oracle's "user/password@connect": after "oracle:thin:" (a JDBC URL without its "jdbc:") any
// connect identifier, else an EZConnect one ("//host…" or "host:port[/…]"), so that a path with
// an "@" ("pkg/v@1.2", "grafana/agent@sha256:…") is none. The user is an Oracle name; the password
// runs to the last "@".
bool oracle_password(std::string_view text, types::AgentKind agent) {
  bool thin = false;
  if (text.size() > 12 && ascii::iequals(text.substr(0, 12), "oracle:thin:")) {
    text.remove_prefix(12);
    thin = true;
  }
  if (std::any_of(text.begin(), text.end(), is_blank)) return false;
  const std::size_t slash = text.find('/');
  const std::size_t at = text.rfind('@');
  if (slash == 0 || slash == std::string_view::npos || at == std::string_view::npos || at < slash ||
      at + 1 == text.size())
    return false;
  if (!std::all_of(text.begin(), text.begin() + slash, [](char c) {
        return is_alpha(c) || is_digit(c) || c == '_' || c == '$' || c == '#';
      }))
    return false;
  const std::string_view connect = text.substr(at + 1);
  if (!thin && !connect.starts_with("//")) {
    // "host:port", then "/service" or nothing: "img@sha256:3f…" is an image digest.
    const std::size_t colon = connect.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    const std::string_view port = connect.substr(colon + 1, connect.find('/', colon) - colon - 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), is_digit)) return false;
  }
  return clear_password(text.substr(slash + 1, at - slash - 1), agent);
}

// A query without its URL, as Azure hands out a SAS token ("sv=…&sig=…", also after "?"): several
// "&"-separated parameters without blanks, read as the URL Standard reads a query.
bool bare_query_credential(std::string_view text, types::AgentKind agent) {
  if (text.starts_with('?')) text.remove_prefix(1);
  if (text.find('&') == std::string_view::npos || std::any_of(text.begin(), text.end(), is_blank))
    return false;
  for (const auto& [name, value] : url::query_pairs(text))
    if (is_query_name(name) && clear_password(value, agent)) return true;
  return false;
}

// An inline PEM private key ("-----BEGIN RSA PRIVATE KEY-----" and the like).
bool pem_private_key(std::string_view text) {
  const std::size_t begin = text.find("-----BEGIN ");
  return begin != std::string_view::npos &&
         text.find("PRIVATE KEY-----", begin) != std::string_view::npos;
}

// A connection string's credential setting (`is_setting_name`, any case) at the start, after a
// blank or after ";", then "=" with blanks around it, then a value quoted in "'" (libpq), in
// braces (ODBC) or up to the next blank or ";". A text with no other "=" is a single setting,
// written as a pattern or a replacement ("password=\S+") far more often than as a connection.
// Each byte is looked at a bounded number of times: a value read is passed over.
bool setting_password(std::string_view text, types::AgentKind agent) {
  if (std::count(text.begin(), text.end(), '=') < 2) return false;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (i > 0 && !is_blank(text[i - 1]) && text[i - 1] != ';') {
      ++i;
      continue;
    }
    std::size_t at = i;
    while (at < n && is_alpha(text[at])) ++at;
    if (at == i || !is_setting_name(text.substr(i, at - i))) {
      i = std::max(at, i + 1);
      continue;
    }
    while (at < n && is_blank(text[at])) ++at;
    if (at == n || text[at] != '=') {
      i = at;
      continue;
    }
    ++at;
    while (at < n && is_blank(text[at])) ++at;
    std::size_t begin = at;
    std::size_t end = at;
    if (at < n && (text[at] == '\'' || text[at] == '{')) {
      const char close = text[at] == '\'' ? '\'' : '}';
      begin = end = at + 1;
      while (end < n && text[end] != close) ++end;
      at = std::min(end + 1, n);
    } else {
      while (end < n && text[end] != ';' && !is_blank(text[end])) ++end;
      at = end;
    }
    if (clear_password(text.substr(begin, end - begin), agent)) return true;
    i = std::max(at, i + 1);
  }
  return false;
}

}  // namespace

bool holds_credential(std::string_view text, types::AgentKind agent) {
  if (pem_private_key(text)) return true;
  // Every other form has an "@" or an "=" before its password.
  if (text.find_first_of("@=") == std::string_view::npos) return false;
  if (setting_password(text, agent)) return true;
  // A JDBC URL is "jdbc:" and the driver's own URL.
  if (text.size() > 5 && ascii::iequals(text.substr(0, 5), "jdbc:")) text.remove_prefix(5);
  const std::optional<url::Url> url = url::parse(text);
  if (url && url_password(*url, agent)) return true;
  // A text the Standard reads as a URL without a host may be a DSN: "user:pw@tcp(db)/x" reads as
  // the scheme "user", "oracle:thin:u/pw@//db/x" as the scheme "oracle".
  if (url && url->host) return false;
  return multi_host_password(text, agent) || go_mysql_password(text, agent) ||
         ipmi_password(text, agent) || oracle_password(text, agent) ||
         bare_query_credential(text, agent);
}

}  // namespace ov::import

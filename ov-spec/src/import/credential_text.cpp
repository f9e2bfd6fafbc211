// Whether a text carries a password. URLs are read by the URL adapter (the URL Standard's parser);
// the forms no URL parser reads are read here by their own readers' rules, each a short table:
// a multi-host URI ("mongodb://u:p@h1:1,h2:2/db"), whose authority the Standard refuses for its
// hosts though its user information is read as the Standard reads it (before the last "@");
// Go MySQL's DSN, as go-sql-driver's ParseDSN reads it; and connection strings of "key=value"
// settings, as libpq (blank-separated, "key = 'value'") and ODBC (";"-separated, "Key={value}")
// read them.

#include <algorithm>

#include "ov/core/ascii.hpp"
#include "ov/core/url.hpp"
#include "ov/spec/import/credentials.hpp"

namespace ov::import {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A password as written: one that is there and is no secret reference.
bool clear_password(std::string_view password) {
  return !password.empty() && !is_secret_reference(password);
}

// The names of a connection string's password setting and a URL's password parameter.
bool is_password_name(std::string_view name) {
  return ascii::iequals(name, "password") || ascii::iequals(name, "pwd");
}

// The password of a URL's user information, or a password parameter of its query.
bool url_password(const url::Url& url) {
  if (clear_password(url::percent_decode(url.password))) return true;
  if (url.query)
    for (const auto& [name, value] : url::query_pairs(*url.query))
      if (is_password_name(name) && clear_password(value)) return true;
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
bool multi_host_password(std::string_view text) {
  const std::size_t start = scheme_prefix(text);
  if (start == 0) return false;
  const std::string_view authority = text.substr(start, text.find_first_of("/?#", start) - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return false;
  return clear_password(url::percent_decode(authority.substr(colon + 1, at - colon - 1)));
}

// Go MySQL's "[user[:password]@][net[(addr)]]/dbname[?params]": the last "/", the last "@" before
// it, the first ":" before that; between "@" and "/" a network name, with its address in
// parentheses. A blank before the "@" marks prose ("Error: x@db/y"), not a DSN.
bool go_mysql_password(std::string_view text) {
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
  return clear_password(text.substr(colon + 1, at - colon - 1));
}

// A connection string's password setting: "password" or "pwd" (any case) at the start, after a
// blank or after ";", then "=" with blanks around it, then a value quoted in "'" (libpq), in
// braces (ODBC) or up to the next blank or ";". A text with no other "=" is a single setting,
// written as a pattern or a replacement ("password=\S+") far more often than as a connection.
// Each byte is looked at a bounded number of times: a value read is passed over.
bool setting_password(std::string_view text) {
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
    if (at == i || !is_password_name(text.substr(i, at - i))) {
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
    if (clear_password(text.substr(begin, end - begin))) return true;
    i = std::max(at, i + 1);
  }
  return false;
}

}  // namespace

bool holds_credential(std::string_view text) {
  // Every form has an "@" or an "=" before its password.
  if (text.find_first_of("@=") == std::string_view::npos) return false;
  if (setting_password(text)) return true;
  // A JDBC URL is "jdbc:" and the driver's own URL.
  if (text.size() > 5 && ascii::iequals(text.substr(0, 5), "jdbc:")) text.remove_prefix(5);
  const std::optional<url::Url> url = url::parse(text);
  if (!url) return multi_host_password(text) || go_mysql_password(text);
  if (url_password(*url)) return true;
  // A text the Standard reads as a URL without a host may be a DSN: "user:pw@tcp(db)/x" reads as
  // the scheme "user".
  return !url->host && go_mysql_password(text);
}

}  // namespace ov::import

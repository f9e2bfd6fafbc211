#include "ov/commands/api.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <random>

#include "ov/commands/api_error.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/server_url.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::api {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

bool stays_unencoded(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

void append_percent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(hex_digits[c >> 4]);
  out.push_back(hex_digits[c & 0xF]);
}

void append_form(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (stays_unencoded(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_percent(out, c);
    }
  }
}

// Whether a request may be sent again after a transport error or a 503 answer; adds the
// idempotency key to the POSTs that get one.
bool prepare_retries(ApiRequest& request) {
  switch (request.method) {
    case Method::GET: return true;
    case Method::POST: {
      if (request.agent) return false;
      // Creating a token answers with the secret once; a resend could create a second token.
      if (request.path.starts_with("/api/v1/tokens") ||
          request.path.starts_with("/api/v1/enrollment-tokens")) {
        return false;
      }
      for (const auto& [name, value] : request.headers) {
        if (ascii::iequals(name, "idempotency-key")) return true;
      }
      request.headers.emplace_back("idempotency-key", new_idempotency_key());
      return true;
    }
    case Method::PUT:
    case Method::PATCH:
    case Method::DELETE: return false;
  }
  return false;
}

ApiRequest json_request(Method method, std::string_view path, const nlohmann::json* value) {
  ApiRequest request = new_request(method, path);
  if (value) json_body(request, *value);
  return request;
}

// The media type of a content-type value, in lower case: "text/html" of
// "Text/HTML; charset=utf-8".
std::string media_type(std::string_view content_type) {
  const std::size_t end = std::min(content_type.find(';'), content_type.size());
  std::string type(content_type.substr(0, end));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  const std::size_t start = type.find_first_not_of(" \t");
  return ascii::to_lower(start == std::string::npos ? "" : type.substr(start));
}

// "(200, text/html; charset=utf-8)": the status and the content type as sent, quoted when it
// holds anything but visible characters and blanks.
std::string answer_label(const ApiResponse& response) {
  const auto type = header(response, "content-type");
  std::string shown = "no content type";
  if (type && !type->empty()) {
    const bool plain = std::all_of(type->begin(), type->end(),
                                   [](char c) { return c >= 0x20 && c <= 0x7E; });
    shown = plain ? *type : ov::quoted(*type);
  }
  return fmt::format("({}, {})", response.status, shown);
}

// Where the request went, as a message may show it: the agent's address or the server's.
std::optional<std::string> shown_base(const Transport& transport, const ApiRequest& request) {
  std::optional<std::string> base;
  if (request.agent && request.agent->url) {
    base = request.agent->url;
  } else {
    base = transport.server();
  }
  if (!base) return std::nullopt;
  return url::shown_url(*base);
}

bool is_html(const ApiResponse& response) {
  const auto type = header(response, "content-type");
  return type && media_type(*type) == "text/html";
}

// "; {server} may be a web page rather than the API's address", after what came instead.
std::string web_page_hint(const Transport& transport, const ApiRequest& request) {
  const auto base = shown_base(transport, request);
  return fmt::format("; {} may be a web page rather than the API's address",
                     base ? *base : std::string("the server"));
}

// The hint after an answer that came from something other than the API: a server error (5xx)
// is the server's or a proxy's own page, "; {server} or a proxy in front of it failed"; any
// other status, and 511 (a captive portal's sign-in, no failure), says the address may be a web
// page's.
std::string answer_hint(const Transport& transport, const ApiRequest& request,
                        const ApiResponse& response) {
  if (response.status < 500 || response.status == 511) return web_page_hint(transport, request);
  const auto base = shown_base(transport, request);
  return fmt::format("; {} or a proxy in front of it failed",
                     base ? *base : std::string("the server"));
}

// The error of an answer that came from something other than the API: "{request}: the answer
// {label} {what came}{hint}".
Error not_the_api(const Transport& transport, const ApiRequest& request,
                  const ApiResponse& response, std::string_view what) {
  return Error::plain(fmt::format("{}: the answer {} {}{}", request_name(request),
                                  answer_label(response), what,
                                  answer_hint(transport, request, response)))
      .with_payload(std::make_shared<NotJsonAnswer>());
}

// A page with its first characters quoted.
std::string page_head(const ApiResponse& response) {
  return "is a web page: " + ov::quoted(parse::literal_head(response.body));
}

// The error of a web page that came where the API's answer belongs, or nothing. The API answers
// in JSON or short text, at every status: a page is a web console's, a sign-in proxy's, a web
// filter's, a wrong server's or a failed proxy's, whatever its status, and is quoted by its
// head. Only a download of a page takes one, and only as a success.
std::optional<Error> web_page_instead(const Transport& transport, const ApiRequest& request,
                                      const ApiResponse& response) {
  if (response.body.empty() || !is_html(response)) return std::nullopt;
  if (request.html_content && is_success(response)) return std::nullopt;
  return not_the_api(transport, request, response, page_head(response));
}

// The error of a redirect, or nothing. The transport follows none, so the request never reached
// the API: a sign-in proxy, a load balancer or the web console sent it elsewhere. 304 (not
// modified) sends nowhere: it answers a request that asked whether a copy is still current.
std::optional<Error> redirect_instead(const Transport& transport, const ApiRequest& request,
                                      const ApiResponse& response) {
  if (response.status < 300 || response.status > 399 || response.status == 304) {
    return std::nullopt;
  }
  const auto location = header(response, "location");
  if (!location || location->empty()) {
    return not_the_api(transport, request, response, "is a redirect without a location");
  }
  // Where it leads is shown as every URL is, its login hidden, and cut as a page's head is.
  return not_the_api(transport, request, response,
                     "leads to " + ov::quoted(parse::literal_head(url::shown_url(*location))));
}

// Sends with the idempotency-key and retry rules, returning the last answer as it came.
Result<ApiResponse> send_with_retries(Transport& transport, ApiRequest& request) {
  const bool retryable = prepare_retries(request);
  // One count serves the three rules: transport errors and 503 while fewer than 3 sends were
  // made, 429 while at most 4 were.
  for (int sends = 1;; ++sends) {
    auto result = transport.send(request);
    std::chrono::milliseconds wait{0};
    if (!result) {
      if (!retryable || sends >= 3 || result.error().payload<FinalSendError>()) return result;
      wait = std::chrono::milliseconds(500 * sends);
    } else if (result->status == 503 && retryable && sends < 3) {
      wait = retry_after(*result);
    } else if (result->status == 429 && sends <= 4) {
      wait = retry_after(*result);
    } else {
      return result;
    }
    if (auto paused = pause(transport.sleeper(), wait); !paused) {
      return fail(std::move(paused.error()));
    }
  }
}

}  // namespace

std::string request_name(const ApiRequest& request) {
  return fmt::format("{} {}", method_name(request.method), request.path);
}

Result<nlohmann::json> body_json(std::string_view body) {
  // A browser's JSON reading decodes UTF-8 with its byte order mark dropped.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (utf8::is_valid(body)) return json::value_from_bytes(body);
  return json::value_from_bytes(utf8::decode_lossy(body));
}

Result<nlohmann::json> answer_json(const Transport& transport, const ApiRequest& request,
                                   const ApiResponse& response) {
  std::string message;
  if (response.body.empty()) {
    message = fmt::format("{}: the answer {} is empty, not JSON", request_name(request),
                          answer_label(response));
  } else {
    auto value = body_json(response.body);
    if (value) return value;
    message = fmt::format("{}: the answer {} is not JSON ({}): {}", request_name(request),
                          answer_label(response), value.error().full_text(),
                          ov::quoted(parse::literal_head(response.body)));
  }
  if (is_html(response)) message += web_page_hint(transport, request);
  return fail(Error::plain(std::move(message)).with_payload(std::make_shared<NotJsonAnswer>()));
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

ApiRequest new_request(Method method, std::string_view path) {
  ApiRequest request;
  request.method = method;
  request.path = std::string(path);
  return request;
}

ApiRequest& request_add_header(ApiRequest& request, std::string_view name, std::string_view value) {
  request.headers.emplace_back(std::string(name), std::string(value));
  return request;
}

ApiRequest& json_body(ApiRequest& request, const nlohmann::json& value) {
  request.body = json::to_compact(value);
  return request_add_header(request, "content-type", "application/json");
}

Result<nlohmann::json> get(Transport& transport, std::string_view path) {
  return request_json(transport, json_request(Method::GET, path, nullptr));
}

Result<nlohmann::json> post(Transport& transport, std::string_view path, nlohmann::json value) {
  return request_json(transport, json_request(Method::POST, path, &value));
}

Result<nlohmann::json> post(Transport& transport, std::string_view path, nlohmann::json value,
                            Unread) {
  return request_json(transport, json_request(Method::POST, path, &value), unread);
}

Result<nlohmann::json> put(Transport& transport, std::string_view path, nlohmann::json value) {
  return request_json(transport, json_request(Method::PUT, path, &value));
}

Result<nlohmann::json> put(Transport& transport, std::string_view path, nlohmann::json value,
                           Unread) {
  return request_json(transport, json_request(Method::PUT, path, &value), unread);
}

Result<nlohmann::json> patch(Transport& transport, std::string_view path, nlohmann::json value) {
  return request_json(transport, json_request(Method::PATCH, path, &value));
}

Result<nlohmann::json> patch(Transport& transport, std::string_view path, nlohmann::json value,
                             Unread) {
  return request_json(transport, json_request(Method::PATCH, path, &value), unread);
}

Result<nlohmann::json> delete_(Transport& transport, std::string_view path) {
  return request_json(transport, json_request(Method::DELETE, path, nullptr));
}

Result<nlohmann::json> delete_(Transport& transport, std::string_view path, Unread) {
  return request_json(transport, json_request(Method::DELETE, path, nullptr), unread);
}

nlohmann::json decode_body(std::string_view body) {
  if (body.empty()) return nullptr;
  auto value = body_json(body);
  if (value) return std::move(*value);
  return nlohmann::json(utf8::decode_lossy(body));
}

Result<nlohmann::json> request_json(Transport& transport, ApiRequest request) {
  // The request is named in the error of an answer that is not JSON; its body is not.
  ApiRequest named = new_request(request.method, request.path);
  named.agent = request.agent;
  TRY_ASSIGN(const ApiResponse response, send_checked(transport, std::move(request)));
  return answer_json(transport, named, response);
}

Result<nlohmann::json> request_json(Transport& transport, ApiRequest request, Unread) {
  TRY_ASSIGN(const ApiResponse response, send_checked(transport, std::move(request)));
  return decode_body(response.body);
}

Result<ApiResponse> send_checked(Transport& transport, ApiRequest request) {
  auto response = send(transport, std::move(request));
  if (!response || is_success(*response)) return response;
  return fail(error_from_response(*response));
}

Result<std::optional<nlohmann::json>> get_optional(Transport& transport, std::string_view path) {
  auto value = get(transport, path);
  if (value) return std::optional<nlohmann::json>(std::move(*value));
  if (value.error().kind() == ErrorKind::api && value.error().api_status() == 404) {
    return std::optional<nlohmann::json>();
  }
  return fail(std::move(value.error()));
}

Result<std::string> get_bytes(Transport& transport, std::string_view path) {
  TRY_ASSIGN(ApiResponse response, send_checked(transport, new_request(Method::GET, path)));
  return std::move(response.body);
}

Result<std::string> get_bytes(Transport& transport, std::string_view path, HtmlContent) {
  ApiRequest request = new_request(Method::GET, path);
  request.html_content = true;
  TRY_ASSIGN(ApiResponse response, send_checked(transport, std::move(request)));
  return std::move(response.body);
}

Result<ApiResponse> send(Transport& transport, ApiRequest request) {
  auto response = send_with_retries(transport, request);
  if (response) {
    if (auto elsewhere = redirect_instead(transport, request, *response)) {
      return fail(std::move(*elsewhere));
    }
    if (auto page = web_page_instead(transport, request, *response)) return fail(std::move(*page));
  }
  return response;
}

std::chrono::milliseconds retry_after(const ApiResponse& response) {
  using std::chrono::seconds;
  const auto value = header(response, "retry-after");
  std::uint64_t secs = 1;
  if (value && !value->empty()) {
    std::string_view digits = *value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t n = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    const bool all_digits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (all_digits && ec == std::errc() && ptr == digits.data() + digits.size()) secs = n;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      seconds(std::min<std::uint64_t>(secs, 10)));
}

std::string new_idempotency_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < bytes.size()) {
    // getrandom is missing only on very old kernels; random_device reads the same source.
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  static constexpr char lower[] = "0123456789abcdef";
  std::string key;
  key.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) key.push_back('-');
    key.push_back(lower[bytes[i] >> 4]);
    key.push_back(lower[bytes[i] & 0xF]);
  }
  return key;
}

std::string encode_component(std::string_view text) {
  std::string out;
  if (text == "." || text == "..") {
    for (std::size_t i = 0; i < text.size(); ++i) out += "%2E";
    return out;
  }
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (stays_unencoded(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out += "%20";
    } else {
      append_percent(out, c);
    }
  }
  return out;
}

Result<void> require_named(std::string_view text, std::string_view argument) {
  if (text.empty()) return fail(errors::usage(fmt::format("{} must not be empty", argument)));
  return {};
}

Result<std::string> path_segment(std::string_view text, std::string_view argument) {
  TRY(require_named(text, argument));
  return encode_component(text);
}

const std::string* usable_id(const nlohmann::json& answer, std::string_view key) {
  const std::string* id = output::text_member(answer, key);
  return id && !id->empty() ? id : nullptr;
}

std::unexpected<Error> no_member(std::string_view key, std::string_view request) {
  return fail_plain(fmt::format("no {} in the answer to {}", key, request));
}

Result<std::string> answer_text(const nlohmann::json& answer, std::string_view key,
                                std::string_view request) {
  if (const std::string* text = usable_id(answer, key)) return *text;
  return no_member(key, request);
}

Result<std::int64_t> answer_number(const nlohmann::json& answer, std::string_view key,
                                   std::string_view request) {
  const auto number = output::exact_int64(output::member(answer, key));
  if (number && *number > 0) return *number;
  return no_member(key, request);
}

namespace {

// The byte offset of the first control character that a file cannot take as written. A document
// keeps its line feeds and tabs, and a carriage return right before a line feed: a CR LF line
// end, which the readers of these texts take as the end of the line.
std::optional<std::size_t> misfit_offset(std::string_view text, FileText layout) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    const char32_t c = d.code_point;
    const bool kept =
        layout == FileText::document &&
        (c == '\n' || c == '\t' || (c == '\r' && text.substr(pos + 1).starts_with('\n')));
    if (!kept && utf8::is_control(c)) return pos;
    pos += d.length;
  }
  return std::nullopt;
}

// "the answer's {key} holds a control character (U+000D) on line 2" for a document; a one-line
// text names the character's place, and an array's text its item, counted from 1.
std::string misfit_message(std::string_view key, std::string_view text, std::size_t offset,
                           FileText layout, std::optional<std::size_t> item) {
  const utf8::LineColumn place = utf8::line_column(text, offset);
  const utf8::Decoded d = utf8::decode_at(text, offset);
  std::string where = layout == FileText::document ? fmt::format("on line {}", place.line)
                                                   : fmt::format("at character {}", place.column);
  if (item) where += fmt::format(" of item {}", *item + 1);
  return fmt::format("the answer's {} holds a control character ({}) {}", key,
                     utf8::code_point_label(d.code_point), where);
}

}  // namespace

Result<void> check_file_text(const nlohmann::json& answer, std::string_view key, FileText layout) {
  const nlohmann::json& value = output::member(answer, key);
  const auto check = [&](const nlohmann::json& item,
                         std::optional<std::size_t> index) -> Result<void> {
    if (!item.is_string()) return {};
    const std::string& text = item.get_ref<const std::string&>();
    if (const auto offset = misfit_offset(text, layout)) {
      return fail_plain(misfit_message(key, text, *offset, layout, index));
    }
    return {};
  };
  if (!value.is_array()) return check(value, std::nullopt);
  for (std::size_t i = 0; i < value.size(); ++i) TRY(check(value[i], i));
  return {};
}

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_form(out, text);
  return out;
}

std::string with_query(std::string_view path, const QueryPairs& pairs) {
  std::string out(path);
  bool first = true;
  for (const auto& [key, value] : pairs) {
    if (!value) continue;
    out.push_back(first ? '?' : '&');
    first = false;
    append_form(out, key);
    out.push_back('=');
    append_form(out, *value);
  }
  return out;
}

}  // namespace ov::api

namespace ov::test {

int exit_code_for_result(const nlohmann::json& run) {
  if (run.is_object()) {
    const auto it = run.find("result");
    if (it != run.end() && it->is_string() && it->get_ref<const std::string&>() == "passed") {
      return 0;
    }
  }
  return 3;
}

}  // namespace ov::test

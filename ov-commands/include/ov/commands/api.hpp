#pragma once
// The API layer: request builders, one JSON operation per method, sending with idempotency keys
// and retries, answer decoding, and the encoders of path segments and query strings.

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/commands/transport.hpp"
#include "ov/core/error.hpp"

namespace ov::api {

// A request with the method and a copy of the path; no headers, body or agent target.
ApiRequest new_request(Method method, std::string_view path);

// Appends the header after the others; an earlier header of the same name stays.
ApiRequest& request_add_header(ApiRequest& request, std::string_view name, std::string_view value);

// The text as a JSON string, or null when it is absent: an optional member of a request body.
nlohmann::json text_or_null(const std::optional<std::string>& text);

// Sets the body to the value as compact JSON and appends "content-type: application/json".
ApiRequest& json_body(ApiRequest& request, const nlohmann::json& value);

// Marks how a command uses an answer: `unread` when it reads none of its members and at most
// prints it whole (a deletion, an action whose message the command makes itself).
struct Unread {};
inline constexpr Unread unread{};

// The JSON operations: build the request, send it with retries, fail on a status outside 200 to
// 299 with the ApiError and on a web page (send), and read the answer. Without `unread` the
// command reads the answer's members (a record, a page, an operation), so its body must be one
// JSON text (answer_json); with `unread` it is decoded and never fails (decode_body).
Result<nlohmann::json> get(Transport& transport, std::string_view path);
Result<nlohmann::json> post(Transport& transport, std::string_view path, nlohmann::json value);
Result<nlohmann::json> post(Transport& transport, std::string_view path, nlohmann::json value,
                            Unread);
Result<nlohmann::json> put(Transport& transport, std::string_view path, nlohmann::json value);
Result<nlohmann::json> put(Transport& transport, std::string_view path, nlohmann::json value,
                           Unread);
Result<nlohmann::json> patch(Transport& transport, std::string_view path, nlohmann::json value);
Result<nlohmann::json> patch(Transport& transport, std::string_view path, nlohmann::json value,
                             Unread);
Result<nlohmann::json> delete_(Transport& transport, std::string_view path);
Result<nlohmann::json> delete_(Transport& transport, std::string_view path, Unread);

// Sends through send_checked and reads the answer with answer_json.
Result<nlohmann::json> request_json(Transport& transport, ApiRequest request);

// The mark of the errors of send (a web page, a redirect) and answer_json (a body that is not
// JSON), which say the request reached something other than the API rather than that the API
// refused it.
struct NotJsonAnswer final : ErrorPayload {};

// The body of a 2xx answer whose members a command reads, as one JSON value (body_json). A body
// that is not one JSON text, an empty one included, would read as a record without members, so
// it is the error "{request}: the answer ({status}, {content type}) is not JSON ({reason}):
// {its first characters, quoted}", or "… is empty, not JSON"; an answer of type text/html adds
// "; {server} may be a web page rather than the API's address". `request` is the request that
// answered ("GET /api/v1/hosts?limit=1000"); the error carries NotJsonAnswer.
Result<nlohmann::json> answer_json(const Transport& transport, const ApiRequest& request,
                                   const ApiResponse& response);

// The body as one JSON text, read as UTF-8 with each invalid byte sequence replaced by U+FFFD
// and a leading byte order mark dropped, as a browser reads a JSON answer: a text that came with
// a stray byte keeps its other characters, and the answer its members. Every answer read as JSON
// is read here.
Result<nlohmann::json> body_json(std::string_view body);

// The request as messages name it: "GET /api/v1/hosts?limit=1000".
std::string request_name(const ApiRequest& request);

// Sends through send_checked and decodes the body with decode_body: an answer read for nothing
// but its status.
Result<nlohmann::json> request_json(Transport& transport, ApiRequest request, Unread);

// The body of an answer whose members no one reads: empty gives null, one JSON text (body_json)
// its value, anything else a JSON text of the body read as UTF-8 (lossy). Never fails.
nlohmann::json decode_body(std::string_view body);

// Sends with retries (send); a status outside 200 to 299 becomes the ApiError. A web page at
// any status has failed in send already, so every ApiError holds the API's own answer (JSON,
// text, or nothing).
Result<ApiResponse> send_checked(Transport& transport, ApiRequest request);

// get, with a 404 answer giving absent.
Result<std::optional<nlohmann::json>> get_optional(Transport& transport, std::string_view path);

// Marks a download whose content is a web page (an HTML report, evidence): its request's
// html_content is set, so a 2xx answer of type text/html is its content.
struct HtmlContent {};
inline constexpr HtmlContent html_content{};

// A checked GET whose body is returned unchanged (downloads). Without `html_content` a web page
// is no download of it: a spec file, an archive, JUnit XML or a module fails as send says.
Result<std::string> get_bytes(Transport& transport, std::string_view path);
Result<std::string> get_bytes(Transport& transport, std::string_view path, HtmlContent);

// Sends with the idempotency-key and retry rules; returns the last answer of any status, or the
// last transport error. Every answer a command gets passes here, and a web page is never the
// API's answer, whatever its status: an answer of type text/html with a body is the error
// "{request}: the answer {status and content type, as answer_json shows them} is a web page:
// {its first characters, quoted}{hint}", carrying NotJsonAnswer, whatever the command would read
// of it; only a 2xx answer to a request whose html_content is set is taken as it came. The hint
// of a server error (5xx but 511, a captive portal's sign-in) is "; {server} or a proxy in front
// of it failed", else "; {server} may be a web page rather than the API's address". An empty answer (204 or 200) holds no page and is
// returned as it came. The transport follows no redirect, so a 3xx answer but 304 never came from
// the API either: "{request}: the answer {status and content type} leads to {its location, shown
// as a URL is and quoted}; {server} may be …" ("… is a redirect without a location; …" without
// one), carrying NotJsonAnswer. Any other answer is the API's own, returned with its status.
Result<ApiResponse> send(Transport& transport, ApiRequest request);

// How long a 429 or 503 answer asks to wait: its "retry-after" seconds, 1 s when missing or not a
// plain whole number, at most 10 s.
std::chrono::milliseconds retry_after(const ApiResponse& response);

// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_idempotency_key();

// One path segment or query value: letters, digits and "*-._" stay, a space is "%20", every other
// byte "%XX". A segment that is exactly "." or ".." is encoded too, so it names no other resource.
std::string encode_component(std::string_view text);

// The usage error "{argument} must not be empty" when a command's argument that names one object
// (an id, a name, a member, an action) is empty: it names none, so nothing may be looked up or sent
// for it. `argument` is the argument as the command's help shows it ("<ID>", "--team <TEAM>").
Result<void> require_named(std::string_view text, std::string_view argument);

// The segment of a request path that names one item by a command's argument, encoded as
// encode_component does. `argument` is the argument as the command's help shows it ("<ID>",
// "--change-set <CHANGE_SET>"). An empty text would aim the request at the whole collection, so it
// is the usage error of require_named and nothing is sent.
Result<std::string> path_segment(std::string_view text, std::string_view argument);

// The member `key` of an answer (or of an item listed in one) when it can name that object in a
// later request or a stored record: a non-empty text. Null when it is missing, not a text or
// empty, since an empty id would aim the later request at a whole collection.
const std::string* usable_id(const nlohmann::json& answer, std::string_view key);

// The members of an answer that a command steers by (an id it names in a later request or a
// stored file, a state it loops on, a credential it writes), read where they are read with one
// error: "no {key} in the answer to {request}", `request` being the request that answered
// ("POST /api/v1/suite-runs"). The caller then sends, polls and stores nothing on it.

// The member as a non-empty text, as usable_id reads it.
Result<std::string> answer_text(const nlohmann::json& answer, std::string_view key,
                                std::string_view request);

// The member as a positive whole number that fits 64 bits (a change set's number).
Result<std::int64_t> answer_number(const nlohmann::json& answer, std::string_view key,
                                   std::string_view request);

// That one error, for a member a caller found unusable by a rule of its own.
std::unexpected<Error> no_member(std::string_view key, std::string_view request);

// How a text of an answer is laid out in the file that takes it as written.
enum class FileText {
  line,      // a key or a value on one line: no control character at all
  document,  // a whole file or a block of its lines: line feeds (CR LF too) and tabs, no other
             // control character
};

// Fails when the member is a text a file cannot take as written: a control character (C0, DEL or
// C1) would end the line it stands on and start another the file's reader obeys, or be read
// otherwise than it was sent. The error says which character and where: "the answer's env holds
// a control character (U+000D) on line 2", "… at character 4" in a one-line text, "… of item 2"
// in an array, whose texts are each checked so. A member that is missing or of another type
// passes: its readers take it as absent.
Result<void> check_file_text(const nlohmann::json& answer, std::string_view key, FileText layout);

// Form encoding: letters, digits and "*-._" stay, a space is "+", every other byte "%XX".
std::string form_urlencode(std::string_view text);

// The path with "?" and the pairs that have a value, form-encoded ("+" for a space) and joined
// by "&"; the path alone when no pair has a value.
using QueryPairs = std::vector<std::pair<std::string, std::optional<std::string>>>;
std::string with_query(std::string_view path, const QueryPairs& pairs);

}  // namespace ov::api

namespace ov::test {

// 0 when the member "result" of a test-run record is the text "passed", else 3.
int exit_code_for_result(const nlohmann::json& run);

}  // namespace ov::test

// The HTTP transport over libcurl.
#include "ov/app/http_transport.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "http/system_roots.hpp"
#include "http/tls_settings.hpp"
#include "ov/app/http_answer.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/server_url.hpp"

namespace ov::http {

// One libcurl handle with its trust and identity. Reusing the handle keeps its connections
// open between requests; the mutex makes concurrent sends take turns on it. The handle (and
// libcurl with OpenSSL behind it) and the trust it holds are set up by the first exchange: a
// local command never pays for them, nor fails on them.
//
// Its exchanges run on a multi handle of its own rather than through curl_easy_perform, for the
// larger pool of look-up threads such a handle has: up to 20, against the 2 of
// curl_easy_perform's (which takes CURLOPT_QUICK_EXIT as well). libcurl looks up a name's IPv4
// and IPv6 addresses in threads of that pool and sends the request as soon as one answers, so a
// look-up may still be pending when the answer has come (an IPv6 one that a name server drops
// waits out the resolver's timeout, 10 s by glibc's defaults). Nothing is to wait for it then:
// - the larger pool leaves threads free for the next request's look-ups beside those that
//   earlier requests left, as when a server closes the connection after each page of a listing;
// - CURLMOPT_QUICK_EXIT: when the client goes (at the end of the command, or after the one
//   request of a client certificate), such a look-up is left to end on its own rather than
//   joined.
struct HttpTransport::Client {
  explicit Client(std::shared_ptr<const TlsSettings> settings) : tls(std::move(settings)) {}
  ~Client() {
    // The easy handle was taken off the multi handle when its exchange ended.
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::shared_ptr<const TlsSettings> tls;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::mutex mutex;
};

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// RFC 9110 token characters: a header name is one token.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  for (const unsigned char c : name) {
    const bool ok = std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    if (!ok || c >= 0x80 || c == 0) return false;
  }
  return true;
}

// No CR, LF, NUL or other control character but tab: nothing that could end the header.
bool is_header_value(std::string_view value) {
  for (const unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

bool has_header(const api::Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (ascii::iequals(n, name)) return true;
  }
  return false;
}

struct CurlList {
  curl_slist* list = nullptr;
  ~CurlList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// One exchange as libcurl's callbacks see it.
struct Exchange {
  explicit Exchange(std::size_t max_body) : answer(max_body) {}
  AnswerReader answer;
  std::exception_ptr thrown;  // what a callback threw (memory exhausted), thrown on after it
  bool reached_out = false;   // a name was looked up or a socket opened: the network was used
};

// The proxy variables libcurl reads for an http(s) request (it reads "http_proxy" in lower case
// only, but a text the user set is hidden all the same), and the lists of hosts it reaches
// without one.
constexpr std::array<const char*, 8> proxy_variables = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
    "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// libcurl's text of a failure, with every URL it may hold in its shown form: the request's, and
// each proxy variable's, which libcurl quotes whole when it cannot use it and which is then shown
// as a text the program cannot use. The error buffer holds CURL_ERROR_SIZE bytes with the
// terminator: a full one was cut short.
std::string transport_text(std::string_view text, const std::string& url) {
  std::vector<url::ShownUrl> urls{{url, url::shown_url(url)}};
  for (const char* name : proxy_variables) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      urls.push_back({value, url::shown_refused_url(value)});
    }
  }
  return url::with_urls_shown(text, urls, text.size() + 1 >= CURL_ERROR_SIZE);
}

// Whether libcurl gave up on what it was given (the URL, or a proxy variable it cannot read or
// use) before it looked up or connected to anything: sending again meets the same failure. A
// failure to resolve or to connect that used the network is sent again.
bool reached_nothing(CURLcode code, const Exchange& exchange) {
  if (exchange.reached_out) return false;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_COULDNT_RESOLVE_PROXY:  // "Unsupported proxy syntax in '…'"
    case CURLE_COULDNT_CONNECT:        // "Unsupported proxy scheme for '…'"
      return true;
    default:
      return false;
  }
}

// No exception may cross libcurl's C frames: a callback that throws ends the transfer with a
// count libcurl takes as a failure, and the exception goes on once libcurl has returned.
template <class Step>
size_t guarded(Exchange& exchange, size_t bytes, Step&& step) {
  try {
    return step() ? bytes : (bytes == 0 ? 1 : 0);
  } catch (...) {
    exchange.thrown = std::current_exception();
  }
  return bytes == 0 ? 1 : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view bytes(data, size * count);
  return guarded(exchange, bytes.size(), [&] { return exchange.answer.body_bytes(bytes); });
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  return guarded(exchange, line.size(), [&] { return exchange.answer.header_line(line); });
}

// Asked about once a second during an exchange: a Ctrl-C that the command listens for
// (reported by the transport's sleeper) abandons it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const api::Transport*>(user)->sleeper().interrupted() ? 1 : 0;
}

int on_resolver_start(void*, void*, void* user) {
  static_cast<Exchange*>(user)->reached_out = true;
  return 0;
}

int on_socket(void* user, curl_socket_t, curlsocktype) {
  static_cast<Exchange*>(user)->reached_out = true;
  return CURL_SOCKOPT_OK;
}

// Why a server's certificate could not be verified where none of the system's roots were found:
// where they were looked for. Nothing where they were found, or where the environment named them.
std::vector<std::string> roots_not_found(CURLcode code) {
  if (code != CURLE_PEER_FAILED_VERIFICATION) return {};
  const auto& looked_in = system_roots().none_found;
  if (!looked_in) return {};
  return {fmt::format(
      "no bundle of the system's trusted roots was found (looked in {}); SSL_CERT_FILE can name one",
      fmt::join(*looked_in, ", "))};
}

CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
  const auto* tls = static_cast<const TlsSettings*>(user);
  return tls->apply(static_cast<SSL_CTX*>(ssl_ctx)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// Runs the easy handle's exchange to its end on the multi handle, as curl_easy_perform would,
// and takes the easy handle off again.
CURLcode run_exchange(CURLM* multi, CURL* easy) {
  if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
    return added == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
  }
  CURLcode code = CURLE_OK;
  CURLMcode failed = CURLM_OK;
  for (bool done = false; !done && failed == CURLM_OK;) {
    int running = 0;
    failed = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (failed == CURLM_OK) failed = curl_multi_perform(multi, &running);
    if (failed != CURLM_OK || running != 0) continue;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        code = message->data.result;
        done = true;
      }
    }
  }
  curl_multi_remove_handle(multi, easy);
  if (failed != CURLM_OK) {
    return failed == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
  }
  return code;
}

std::shared_ptr<HttpTransport::Client> make_client(std::shared_ptr<const TlsSettings> tls) {
  return std::make_shared<HttpTransport::Client>(std::move(tls));
}

// Runs one exchange on the client's handle, holding its lock.
Result<api::ApiResponse> perform(const api::Transport& self, HttpTransport::Client& client,
                                 const api::ApiRequest& request, const std::string& url,
                                 const std::optional<std::string>& token,
                                 const TransportOptions& options, std::string_view base) {
  const auto with_context = [&](Error e) {
    return fail(with_request_context(std::move(e), request.method, request.path, base));
  };
  // A request this client cannot send as asked is refused before any connection: no retry.
  const auto refused = [&](Error e) {
    return fail(api::final_send_error(
        with_request_context(std::move(e), request.method, request.path, base)));
  };
  // A URL goes into the request line: a blank or control character could split it.
  if (url::has_blank_or_control(url)) {
    return refused(Error::facility("invalid URL: it holds a blank or a control character"));
  }
  CurlList headers;
  if (token) {
    if (!is_header_value(*token)) {
      return refused(Error::facility("invalid value of HTTP header \"authorization\""));
    }
    headers.add("authorization: Bearer " + *token);
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) {
      return refused(Error::facility("invalid HTTP header name " + ov::quoted(name)));
    }
    // The value is not shown: it may be a credential.
    if (!is_header_value(value)) {
      return refused(Error::facility("invalid value of HTTP header " + ov::quoted(name)));
    }
    // "name;" is libcurl's form for a header with an empty value ("name:" would remove it).
    headers.add(value.empty() ? name + ";" : name + ": " + value);
  }
  // libcurl's own additions that the request did not ask for.
  if (!has_header(request.headers, "expect")) headers.add("Expect:");
  if (!has_header(request.headers, "content-type")) headers.add("Content-Type:");

  std::lock_guard lock(client.mutex);
  if (client.easy == nullptr) {
    global_init();
    client.multi = curl_multi_init();
    client.easy = curl_easy_init();
    if (client.multi == nullptr || client.easy == nullptr ||
        curl_multi_setopt(client.multi, CURLMOPT_QUICK_EXIT, 1L) != CURLM_OK) {
      return refused(Error::facility("cannot create an HTTP client"));
    }
  } else {
    curl_easy_reset(client.easy);
  }
  CURL* easy = client.easy;
  Exchange exchange(options.max_body);
  char error_text[CURL_ERROR_SIZE] = {};
  // The check of every URL a token is sent to (ov-core's curl_url.cpp) reads it with the flags
  // that these options make libcurl use: change both together.
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(user_agent).c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &self);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, on_resolver_start);
  curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, on_socket);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &exchange);
  // Without this hook the extra roots and the identity would be silently left out.
  const bool ctx_hook = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx) == CURLE_OK &&
                        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA,
                                         const_cast<TlsSettings*>(client.tls.get())) == CURLE_OK;
  if (!ctx_hook && (!client.tls->extra_roots.empty() || !client.tls->client_chain.empty())) {
    return refused(
        Error::facility("this HTTP client cannot add trusted certificates or a client identity"));
  }

  const char* method = api::method_name(request.method);
  const bool sends_body = request.body.has_value() || request.method == api::Method::POST ||
                          request.method == api::Method::PUT ||
                          request.method == api::Method::PATCH;
  if (sends_body) {
    // libcurl reads the body from the request itself during the exchange; it makes no copy.
    static const std::string no_body;
    const std::string& body = request.body ? *request.body : no_body;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (request.method != api::Method::GET) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
  }

  const CURLcode code = run_exchange(client.multi, easy);
  if (exchange.thrown) std::rethrow_exception(exchange.thrown);
  if (exchange.answer.refused()) {
    // Sending again would meet the same answer.
    return with_context(api::final_send_error(*exchange.answer.refused()));
  }
  if (code != CURLE_OK) {
    Error error = Error::facility(
        transport_text(error_text[0] != '\0' ? error_text : curl_easy_strerror(code), url),
        roots_not_found(code));
    // Once the answer's head has arrived, a failure is one of reading the body.
    if (exchange.answer.headers_complete()) return fail(std::move(error));
    if (reached_nothing(code, exchange)) return refused(std::move(error));
    return with_context(std::move(error));
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  exchange.answer.response().status = static_cast<std::uint16_t>(status);
  return std::move(exchange.answer.response());
}

}  // namespace

Error with_request_context(Error error, api::Method method, std::string_view path,
                           std::string_view base) {
  return std::move(error).context(
      fmt::format("{} {}{}", api::method_name(method), url::shown_url(base), path));
}

HttpTransport::HttpTransport(std::optional<std::string> server, std::optional<std::string> token,
                             std::optional<std::filesystem::path> ca_cert, TransportOptions options)
    : server_(std::move(server)),
      token_(std::move(token)),
      ca_cert_(std::move(ca_cert)),
      options_(options) {}

HttpTransport::~HttpTransport() = default;

Result<void> HttpTransport::prepare() {
  std::lock_guard lock(client_mutex_);
  if (client_) return {};
  auto tls = tls_client_builder(ca_cert_, std::nullopt, std::nullopt);
  if (!tls) return fail(explain_ ? explain_(std::move(tls.error())) : std::move(tls.error()));
  client_ = make_client(std::move(*tls));
  return {};
}

Result<HttpTransport::Route> HttpTransport::route(const api::ApiRequest& request) {
  if (!request.agent) {
    if (!server_) {
      if (refused_server_) return fail_plain(*refused_server_);
      return fail_plain("no server: run `orvellectl login --server URL`, or set ORVELLECTL_SERVER");
    }
    if (!token_) return fail_plain("no API token: run `orvellectl login`, or set ORVELLECTL_TOKEN");
    TRY(prepare());
    return Route{client_, *server_, token_};
  }

  const api::AgentTarget& target = *request.agent;
  std::string base;
  if (target.url) {
    base = std::string(trim_trailing_slashes(*target.url));
  } else if (server_) {
    base = *server_;
  } else {
    return fail_plain("no agent URL");
  }
  // The CA bundle is read once, and its failure explained, for agent requests too.
  TRY(prepare());
  if (!target.identity) return Route{client_, std::move(base), std::nullopt};
  // A client certificate belongs to this request alone: it gets a client of its own.
  TRY_ASSIGN(auto tls,
             with_identity(*client_->tls, target.identity->first, target.identity->second));
  return Route{make_client(std::move(tls)), std::move(base), std::nullopt};
}

Result<api::ApiResponse> HttpTransport::send(api::ApiRequest request) {
  // What fails before any connection fails again however often the request is sent.
  auto chosen = route(request);
  if (!chosen) return fail(api::final_send_error(std::move(chosen.error())));
  return perform(*this, *chosen->client, request, chosen->base + request.path, chosen->token,
                 options_, chosen->base);
}

std::shared_ptr<HttpTransport> deferred_transport(std::optional<std::string> server,
                                                  std::optional<std::string> token,
                                                  std::optional<std::filesystem::path> ca_cert,
                                                  TransportOptions options) {
  if (server) server = std::string(trim_trailing_slashes(*server));
  return std::make_shared<HttpTransport>(std::move(server), std::move(token), std::move(ca_cert),
                                         options);
}

Result<std::shared_ptr<HttpTransport>> build_transport(std::optional<std::string> server,
                                                       std::optional<std::string> token,
                                                       std::optional<std::filesystem::path> ca_cert,
                                                       TransportOptions options) {
  auto transport =
      deferred_transport(std::move(server), std::move(token), std::move(ca_cert), options);
  TRY(transport->prepare());
  return transport;
}

}  // namespace ov::http

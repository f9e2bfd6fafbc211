#pragma once
// The HTTP transport: every request of the program goes out through it, to the management API
// with the context's bearer token, or to an agent endpoint, optionally with a client
// certificate. It knows nothing of JSON, retries or API errors: any status is a response.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ov/commands/transport.hpp"
#include "ov/core/file_io.hpp"

namespace ov::http {

// Sent as "user-agent" with every request.
inline constexpr std::string_view user_agent = "orvellectl/1.0.0-rc.8";

// The trust and identity of a client: extra CA certificates trusted beside the system's, and
// an optional client certificate with its key, all read and checked before any connection.
struct TlsSettings;

// What a test may change. An exchange runs to its end or time-out, unless the transport's
// sleeper reports a Ctrl-C that the command listens for: then it is abandoned.
struct TransportOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(300)};  // for each whole exchange
  // The largest answer body kept; a longer one ends the exchange with "answer body over {}".
  std::size_t max_body = lib::read_limit;
};

class HttpTransport final : public api::Transport {
 public:
  struct Client;

  HttpTransport(std::optional<std::string> server, std::optional<std::string> token,
                std::optional<std::filesystem::path> ca_cert, TransportOptions options);
  ~HttpTransport() override;

  std::optional<std::string> server() const override { return server_; }
  std::optional<std::string> server_refusal() const override { return refused_server_; }
  // Every failure before a connection (no or a refused server, no token, a CA bundle or client
  // identity that cannot be read, a request the client cannot send) is marked final: sending
  // again would meet it again.
  Result<api::ApiResponse> send(api::ApiRequest request) override;

  // Reads and checks the CA bundle and sets up the shared client, once; `send` does it before
  // the first request. Fails on an unreadable or empty CA bundle, explained as
  // `explain_trust_failure` says.
  Result<void> prepare();

  // A transport without a server whose chosen server was refused: requests to the API fail with
  // this message in place of the one that asks for a login.
  void refuse_server(std::string why) { refused_server_ = std::move(why); }
  // What a failure to read the CA bundle becomes (the file's origin and how to mend it named).
  void explain_trust_failure(std::function<Error(Error)> explain) { explain_ = std::move(explain); }

 private:
  // Where a request goes and with what: the client, the base URL and the bearer token.
  struct Route {
    std::shared_ptr<Client> client;
    std::string base;
    std::optional<std::string> token;
  };
  Result<Route> route(const api::ApiRequest& request);

  std::optional<std::string> server_;  // without trailing "/"
  std::optional<std::string> refused_server_;
  std::optional<std::string> token_;
  std::optional<std::filesystem::path> ca_cert_;
  std::function<Error(Error)> explain_;
  std::mutex client_mutex_;         // guards the first set-up of client_
  std::shared_ptr<Client> client_;  // serves every request that presents no client certificate
  TransportOptions options_;
};

// The transport with trailing "/" removed from the server. Nothing is read yet: the CA bundle is
// read when the first request goes out (`prepare`), so a command that sends nothing never
// depends on it.
std::shared_ptr<HttpTransport> deferred_transport(std::optional<std::string> server,
                                                  std::optional<std::string> token,
                                                  std::optional<std::filesystem::path> ca_cert,
                                                  TransportOptions options = {});

// The deferred transport, prepared at once: the shared client set up with the system trust
// store plus the CA bundle. Fails on an unreadable or empty CA bundle.
Result<std::shared_ptr<HttpTransport>> build_transport(std::optional<std::string> server,
                                                       std::optional<std::string> token,
                                                       std::optional<std::filesystem::path> ca_cert,
                                                       TransportOptions options = {});

// Reads and checks the CA bundle and the client certificate and key (both or neither).
Result<std::shared_ptr<const TlsSettings>> tls_client_builder(
    const std::optional<std::filesystem::path>& ca_cert,
    const std::optional<std::filesystem::path>& certificate,
    const std::optional<std::filesystem::path>& key);

// Puts "{METHOD} {base}{path}" over the error of a failed exchange.
Error with_request_context(Error error, api::Method method, std::string_view path,
                           std::string_view base);

}  // namespace ov::http

#pragma once
// The fake platform: an HTTP(S) server on loopback that serves scripted answers and records
// every request, for unit tests of the transport and process tests of the program.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_pki.hpp"

namespace httplib {
class Server;
}

namespace ov::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One scripted answer.
struct Answer {
  int status = 200;
  HeaderList headers;  // e.g. {"content-type", "application/json"}
  std::string body;
  std::chrono::milliseconds delay{0};  // waited before answering
};

// A JSON answer with the status given.
Answer json_answer(std::string body, int status = 200);

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // the raw request target: path and query as sent
  std::string path;    // the target without its query
  // Names as sent. The server groups them by name (case-insensitively, in name order); several
  // headers of one name keep the order in which they were sent.
  HeaderList headers;
  std::string body;
  bool client_certificate = false;  // a verified client certificate was presented
  std::string client_subject;       // its subject's common name

  // The values of the headers of that name (case-insensitive), in order.
  std::vector<std::string> header_values(std::string_view name) const;
  // The first value, or absent.
  std::optional<std::string> header(std::string_view name) const;
};

// Each request as one line, "{method} {target}", with " {body}" after it when `with_bodies` and
// the body is not empty: the form tests compare what was sent in.
std::vector<std::string> request_lines(const std::vector<RecordedRequest>& requests,
                                       bool with_bodies = false);

class FakePlatform {
 public:
  struct Options {
    bool tls = true;
    // Agent endpoints ("/agent/v1/...") answer 401 unless a client certificate was verified.
    bool require_client_cert_on_agent = false;
  };

  // Starts serving on a free port of 127.0.0.1; TLS uses certificates made for this instance.
  FakePlatform();
  explicit FakePlatform(Options options);
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // "https://localhost:PORT" (or "http://127.0.0.1:PORT" without TLS).
  std::string url() const;
  // "https://orvelle.test:PORT": the server by a name that the system's resolver looks up, for a
  // test that gives the name an address (`looked_up_server_name`; TLS only).
  std::string url_by_name() const;
  int port() const { return port_; }
  const TestPki& pki() const { return pki_; }

  // Answers every request of this method and path (the target without its query) the same way.
  void on(const std::string& method, const std::string& path, Answer answer);
  // Answers the next requests of this method and path in turn; the last one stays.
  void queue(const std::string& method, const std::string& path, std::vector<Answer> answers);
  // Answers every request of this method that matches nothing above; an empty method stands for
  // every method.
  void otherwise(const std::string& method, Answer answer);
  // Requests that match nothing get 404 with a JSON error body.

  std::vector<RecordedRequest> requests() const;
  void clear_requests();

 private:
  Answer answer_for(const RecordedRequest& request);

  Options options_;
  TestPki pki_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::deque<Answer>> answers_;
  std::map<std::string, Answer> otherwise_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace ov::testing

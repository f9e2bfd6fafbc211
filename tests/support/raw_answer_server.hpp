#pragma once
// A bare HTTP/1.1 server on loopback for answers cpp-httplib cannot give: a body that streams
// without end. It also keeps every byte each connection sent, so a test can tell what reached
// the server besides the request itself.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::testing {

class RawAnswerServer {
 public:
  // With `endless`, every request is answered 200 without Content-Length and a JSON-looking
  // body that never ends; otherwise with `body` as a 200 JSON answer, the connection kept open.
  RawAnswerServer(bool endless, std::string body = {});
  ~RawAnswerServer();
  RawAnswerServer(const RawAnswerServer&) = delete;
  RawAnswerServer& operator=(const RawAnswerServer&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;
  // Every byte received, one text per connection, once the connections have ended.
  std::vector<std::string> received() const;
  // How many requests (header blocks) arrived, over all connections.
  int requests() const { return requests_; }

 private:
  void serve(int client);

  bool endless_;
  std::string body_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
};

}  // namespace ov::testing

#include "raw_answer_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ov::testing {

RawAnswerServer::RawAnswerServer(bool endless, std::string body)
    : endless_(endless), body_(std::move(body)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client] { serve(client); });
    }
  });
}

RawAnswerServer::~RawAnswerServer() {
  stopping_ = true;
  acceptor_.join();
  for (auto& t : connections_) t.join();
  ::close(listener_);
}

std::string RawAnswerServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawAnswerServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void RawAnswerServer::serve(int client) {
  std::string seen;
  std::size_t answered_up_to = 0;  // the end of the last header block answered
  bool streaming = false;
  const std::string chunk(64 * 1024, '7');
  char buffer[16384];
  while (!stopping_) {
    if (streaming) {
      // The body goes on until the client hangs up.
      if (::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
      continue;
    }
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = seen.find("\r\n\r\n", answered_up_to);
    if (end == std::string::npos) continue;
    answered_up_to = end + 4;
    ++requests_;
    if (endless_) {
      const std::string head = "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\n\r\n[";
      if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) < 0) break;
      streaming = true;
      continue;
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: " +
        std::to_string(body_.size()) + "\r\n\r\n" + body_;
    if (::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) break;
  }
  ::close(client);
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(seen));
}

}  // namespace ov::testing

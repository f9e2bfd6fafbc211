#pragma once
// An in-process transport with scripted answers, and a sleeper that records its waits instead of
// sleeping, for tests of the API layer.

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "ov/commands/transport.hpp"
#include "ov/commands/wait.hpp"

namespace ov::testing {

class RecordingSleeper : public Sleeper {
 public:
  bool sleep_for(std::chrono::milliseconds span) override {
    waits.push_back(span);
    return !interrupt_next;
  }
  std::vector<std::chrono::milliseconds> waits;
  bool interrupt_next = false;
};

class FakeTransport : public api::Transport {
 public:
  FakeTransport() : sleeps(std::make_shared<RecordingSleeper>()) { set_sleeper(sleeps); }

  std::optional<std::string> server() const override { return "https://api.test"; }

  Result<api::ApiResponse> send(api::ApiRequest request) override {
    requests.push_back(request);
    if (answers.empty()) return fail(Error::facility("no scripted answer for " + request.path));
    auto next = std::move(answers.front());
    answers.pop_front();
    return next;
  }

  // Queues an answer with the status, the body and the headers.
  FakeTransport& answer(std::uint16_t status, std::string body = {}, api::Headers headers = {}) {
    answers.push_back(api::ApiResponse{std::move(headers), std::move(body), status});
    return *this;
  }
  // Queues a failure to get an answer.
  FakeTransport& refuse(std::string message = "connection refused") {
    answers.push_back(fail(Error::facility(std::move(message))));
    return *this;
  }

  std::deque<Result<api::ApiResponse>> answers;
  std::vector<api::ApiRequest> requests;
  std::shared_ptr<RecordingSleeper> sleeps;
};

}  // namespace ov::testing

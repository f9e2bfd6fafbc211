/*
 * Builds the program's errors and maps them to exit codes. Facility errors carry a list of causes;
 * context() wraps one under a new message, putting its old message first among the causes.
 * full_text joins message and causes with ": ". exit_code gives 2 for usage errors, 3 for api
 * statuses 409, 412 and 422, and 1 otherwise.
 */
#include "ov/core/error.hpp"

namespace ov {

Error Error::usage(std::string message) { return Error(ErrorKind::usage, std::move(message)); }

Error Error::plain(std::string message) { return Error(ErrorKind::plain, std::move(message)); }

Error Error::facility(std::string message, std::vector<std::string> causes) {
  Error e(ErrorKind::facility, std::move(message));
  e.causes_ = std::move(causes);
  return e;
}

Error Error::api(std::uint16_t status, std::string message,
                 std::shared_ptr<const ErrorPayload> payload) {
  Error e(ErrorKind::api, std::move(message));
  e.api_status_ = status;
  e.payload_ = std::move(payload);
  return e;
}

Error Error::with_payload(std::shared_ptr<const ErrorPayload> payload) && {
  payload_ = std::move(payload);
  return std::move(*this);
}

Error Error::context(std::string text) && {
  // Any other kind, a context error included, comes back unchanged, so context wraps a facility
  // error at most once.
  if (kind_ != ErrorKind::facility) return std::move(*this);
  Error e(ErrorKind::context, std::move(text));
  e.payload_ = std::move(payload_);
  e.causes_.reserve(causes_.size() + 1);
  e.causes_.push_back(std::move(message_));
  for (auto& c : causes_) e.causes_.push_back(std::move(c));
  return e;
}

// For example, facility "No such file" wrapped by context("'/x'") reads "'/x': No such file".
std::string Error::full_text() const {
  std::string text = message_;
  for (const auto& c : causes_) {
    text += ": ";
    text += c;
  }
  return text;
}

int exit_code(const Error& error) {
  switch (error.kind()) {
    case ErrorKind::usage: return 2;
    case ErrorKind::api: {
      const auto s = error.api_status();
      return (s == 409 || s == 412 || s == 422) ? 3 : 1;
    }
    default: return 1;
  }
}

}  // namespace ov

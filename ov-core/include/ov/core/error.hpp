#pragma once
// The program's one error value and its result type. Every fallible operation returns
// ov::Result<T>; library exceptions are caught by the adapter that calls the library.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov {

// What the head of an error is; it decides the exit code and how callers may wrap it.
enum class ErrorKind {
  usage,     // the user asked for something the command cannot do as asked (exit code 2)
  api,       // the platform refused a request (exit code 3 for 409, 412 and 422, else 1)
  plain,     // a message and nothing else
  facility,  // an error of a library or of the system: files, JSON, TOML, HTTP
  context,   // a context text over a facility error ("reading {path}")
};

// Extra data a component attaches to an error (the API error's fields). Opaque to ov-core.
struct ErrorPayload {
  virtual ~ErrorPayload() = default;
};

class Error {
 public:
  static Error usage(std::string message);
  static Error plain(std::string message);
  // A facility error with its own text and, optionally, causes of its own.
  static Error facility(std::string message, std::vector<std::string> causes = {});
  // An API error: its text is already formed; the status decides the exit code.
  static Error api(std::uint16_t status, std::string message,
                   std::shared_ptr<const ErrorPayload> payload = nullptr);

  // Attaches extra data to an error of any kind; a context put over it later keeps the data.
  Error with_payload(std::shared_ptr<const ErrorPayload> payload) &&;

  // Puts a context text over a facility error. Over any other kind the error is returned as it
  // is: a context is only ever put over a facility error.
  Error context(std::string text) &&;

  ErrorKind kind() const { return kind_; }
  // The head's own text (for a context, the context text).
  const std::string& message() const { return message_; }
  // The texts below the head, in order (for a context, the facility error's text first).
  const std::vector<std::string>& causes() const { return causes_; }
  // The head's text followed by each cause after ": ".
  std::string full_text() const;

  std::uint16_t api_status() const { return api_status_; }
  template <class T>
  const T* payload() const {
    return dynamic_cast<const T*>(payload_.get());
  }

 private:
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind_;
  std::string message_;
  std::vector<std::string> causes_;
  std::uint16_t api_status_ = 0;
  std::shared_ptr<const ErrorPayload> payload_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthands for returning an error from a function that returns Result<T>.
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> fail_usage(std::string message) {
  return fail(Error::usage(std::move(message)));
}
inline std::unexpected<Error> fail_plain(std::string message) {
  return fail(Error::plain(std::move(message)));
}

// The exit code of an error: 2 for a usage error, 3 for an API error with status 409, 412 or
// 422, 1 for everything else.
int exit_code(const Error& error);

}  // namespace ov

// One-line error propagation inside a function returning some ov::Result.
//   TRY(expr);                 returns the error of a failed Result, else goes on.
//   TRY_ASSIGN(auto x, expr);  declares x with the value of a successful Result (or assigns an
//                              existing x), else returns the error.
// The expression is evaluated once; its Result lives until the end of the enclosing scope.
// Both work on any std::expected, so parsers with error types of their own use them too.
#define OV_TRY_JOIN2(a, b) a##b
#define OV_TRY_JOIN(a, b) OV_TRY_JOIN2(a, b)
#define OV_TRY_TEMP OV_TRY_JOIN(ov_try_result_, __LINE__)

#define TRY(expr)                                                                 \
  do {                                                                            \
    auto&& ov_try_result_ = (expr);                                               \
    if (!ov_try_result_) return ::std::unexpected(std::move(ov_try_result_).error()); \
  } while (false)

#define TRY_ASSIGN(var, expr)                                             \
  auto&& OV_TRY_TEMP = (expr);                                            \
  if (!OV_TRY_TEMP) return ::std::unexpected(std::move(OV_TRY_TEMP).error()); \
  var = std::move(*OV_TRY_TEMP)

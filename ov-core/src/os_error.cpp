#include "ov/core/os_error.hpp"

#include <fmt/format.h>

#include <memory>
#include <system_error>

namespace ov {
namespace {

struct OsErrno final : ErrorPayload {
  explicit OsErrno(int v) : value(v) {}
  int value;
};

}  // namespace

Error os_error(int errno_value) {
  return Error::facility(fmt::format("{} (os error {})",
                                     std::generic_category().message(errno_value), errno_value))
      .with_payload(std::make_shared<OsErrno>(errno_value));
}

std::optional<int> os_errno(const Error& error) {
  if (const auto* mark = error.payload<OsErrno>()) return mark->value;
  return std::nullopt;
}

}  // namespace ov

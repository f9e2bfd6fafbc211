#include "ov/core/os_error.hpp"

#include <fmt/format.h>

#include <system_error>

namespace ov {

Error os_error(int errno_value) {
  return Error::facility(
      fmt::format("{} (os error {})", std::generic_category().message(errno_value), errno_value));
}

}  // namespace ov

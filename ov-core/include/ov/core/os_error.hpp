#pragma once
// The error value of a failed system call, in the platform's own words.

#include "ov/core/error.hpp"

namespace ov {

// A facility error holding the system's message for an errno value and its number, as
// "No such file or directory (os error 2)".
Error os_error(int errno_value);

}  // namespace ov

#pragma once
// The error value of a failed system call, in the platform's own words.

#include <optional>

#include "ov/core/error.hpp"

namespace ov {

// A facility error holding the system's message for an errno value and its number, as
// "No such file or directory (os error 2)", marked with that number (`os_errno`).
Error os_error(int errno_value);

// The errno value of an error `os_error` made, kept under the contexts put over it; none for any
// other error, or where a mark of another kind has replaced it.
std::optional<int> os_errno(const Error& error);

}  // namespace ov

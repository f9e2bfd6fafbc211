#pragma once
// The one strict Base64 decoder (RFC 4648 standard alphabet, "=" padding).

#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::base64 {

// The bytes of a Base64 text: the standard alphabet, whole groups of four characters with "="
// padding in the last group only, and zero leftover bits. Nothing else is accepted, white space
// neither; a failure is the plain error "base64 does not decode: {kind} at {position}".
Result<std::string> decode(std::string_view text);

}  // namespace ov::base64

#pragma once
// What the program under test was built with, for the tests whose bounds or running time depend
// on it.

namespace ov::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace ov::test

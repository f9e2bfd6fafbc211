#pragma once
// How the process tests send the program a signal from within, as it makes a given call: through
// the library preloaded into it (tests/preload/signal_elsewhere.c, which says what each call
// means).

#include <string>

#include "process_runner.hpp"

namespace ov::testing {

// `o` with the library preloaded to send the signal `sig` as the program makes the call `at`
// ("fsync:1", "rename:K", "connect:1", "sigpending:K", ...).
inline test::ProcessOptions signalled_elsewhere(test::ProcessOptions o, int sig,
                                                const std::string& at) {
  o.env["LD_PRELOAD"] = SIGNAL_ELSEWHERE_SO;
  o.env["OV_SIGNAL_AT"] = at;
  o.env["OV_SIGNAL"] = std::to_string(sig);
  // The sanitizers' runtime of a sanitizer build then no longer comes first.
  o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
  return o;
}

}  // namespace ov::testing

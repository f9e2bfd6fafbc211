// Fuzz target: the whole script check (compile check in the engine, rules and argument checks)
// for each kind of test, with a context.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ov/runner/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  using ov::runner_check::ScriptTarget;
  const ov::runner_check::CheckContext context{{"user"}, {"a.png"}};
  for (ScriptTarget target : {ScriptTarget::Browser, ScriptTarget::Desktop, ScriptTarget::Any}) {
    (void)ov::runner_check::check_script(script, context, target);
  }
  return 0;
}

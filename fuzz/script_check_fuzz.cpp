// Fuzz target: the whole script check (compile check in the engine, rules and argument checks)
// with a context; the first byte chooses the kind of test, the rest is the script.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ov/runner/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ov::runner_check::ScriptTarget;
  constexpr ScriptTarget targets[] = {ScriptTarget::Browser, ScriptTarget::Desktop, ScriptTarget::Any};
  const ScriptTarget target = size == 0 ? ScriptTarget::Browser : targets[data[0] % 3];
  const std::string_view script = size == 0 ? std::string_view()
                                            : std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  const ov::runner_check::CheckContext context{{"user"}, {"a.png"}};
  (void)ov::runner_check::check_script(script, context, target);
  return 0;
}

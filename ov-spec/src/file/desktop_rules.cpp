/*
 * Checks the desktop part of a test: the app to start, each argument and each allowed host,
 * appending one finding per problem. The app and each argument are either a literal string,
 * checked here, or a parameter reference. A reference must name a string parameter of the test,
 * which check_param_text verifies, and any format it gives must contain "{}". allowHosts entries
 * go to check_allow_host_reference.
 */
#include <fmt/format.h>

#include "ov/core/utf8.hpp"
#include "ov/spec/field_rules.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

// An app names something to start: not blank, and no NUL or line break anywhere.
bool is_app_text(std::string_view app) {
  // The explicit length 3 keeps the NUL in the set. A plain "\0\n\r" literal would end at its
  // first byte and give an empty set.
  return !utf8::trim(app).empty() && app.find_first_of(std::string_view("\0\n\r", 3)) ==
                                          std::string_view::npos;
}

}  // namespace

void check_test_desktop(std::string_view file, const spec::Test& test,
                        const spec::TestDesktop& desktop, std::vector<Diagnostic>& list) {
  const TestCheck check{test, file};

  constexpr std::string_view app_path = "spec.desktop.app";
  if (const auto* app = std::get_if<std::string>(&desktop.app.value)) {
    if (!is_app_text(*app)) report(list, Rule::desktop_app, file, std::string(app_path));
  } else {
    const auto& ref = std::get<spec::ParamRef>(desktop.app.value);
    check_param_text(check, ref.param, app_path, list);
    if (ref.format && ref.format->find("{}") == std::string::npos)
      report(list, Rule::desktop_app_format, file, std::string(app_path));
  }

  for (std::size_t i = 0; i < desktop.args.size(); ++i) {
    const std::string path = fmt::format("spec.desktop.args.{}", i);
    if (const auto* arg = std::get_if<std::string>(&desktop.args[i].value)) {
      // Literal arguments may be blank or hold line breaks; only NUL is refused.
      if (arg->find('\0') != std::string::npos) report(list, Rule::desktop_args_nul, file, path);
      continue;
    }
    const auto& ref = std::get<spec::ParamRef>(desktop.args[i].value);
    check_param_text(check, ref.param, path, list);
    // The argument's index i fills the format finding's message.
    if (ref.format && ref.format->find("{}") == std::string::npos)
      report(list, Rule::desktop_args_format, file, path, i);
  }

  for (std::size_t i = 0; i < desktop.allow_hosts.size(); ++i)
    check_allow_host_reference(check, desktop.allow_hosts[i],
                               fmt::format("spec.desktop.allowHosts.{}", i), list);
}

}  // namespace ov::file

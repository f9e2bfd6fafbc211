#pragma once
// The target of a Test file for an exploration session: its browser launch settings or desktop
// app with parameter values put in, the secrets it maps, and the problems that stop it; the JSON
// forms of the launch settings and the `--viewport` text.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/spec/records.hpp"
#include "ov/spec/test_settings.hpp"

namespace ov::test {

// A resolved target: the browser or desktop settings and the Secret name of each test secret.
struct ExploreTarget {
  std::optional<objects::ResolvedBrowser> browser;
  std::optional<objects::ResolvedDesktop> desktop;
  std::map<std::string, std::string> secrets;
};

// The target, or the problems found (all of them, in order) when there are any.
struct TargetResolution {
  ExploreTarget target;
  std::vector<std::string> problems;
};

// Resolves the Test's target with the Environment of that name (the working copy's file, else
// the head revision's) and the "K=V" parameter texts. Errors end the command; problems do not.
Result<TargetResolution> resolve_explore_target(CommandContext& ctx, const spec::Test& test,
                                                const std::optional<std::string>& environment,
                                                const std::vector<std::string>& params);

// The JSON forms of the launch settings and their parts; absent members are left out.
nlohmann::json launch_settings(const objects::ResolvedBrowser& launch);
nlohmann::json launch_viewport(const spec::Viewport& viewport);
nlohmann::json launch_geolocation(const spec::Geolocation& geolocation);
nlohmann::json launch_cookie(const objects::ResolvedCookie& cookie);
nlohmann::json launch_http_auth(const objects::ResolvedHttpAuth& auth);

// Puts the target into a session start body: "start_url", "allow_hosts" (the browser's, then
// the body's), "viewport", "browser" (what remains of the launch settings), "app", "args" and
// "secrets".
void add_target_to_start_body(const ExploreTarget& target, nlohmann::json& body);

// {"width", "height"} of "WIDTHxHEIGHT" (or "X"), each an unsigned 32-bit number with an
// optional "+"; else the error "--viewport {text}: expected WIDTHxHEIGHT".
Result<nlohmann::json> parse_viewport(std::string_view text);

}  // namespace ov::test

#include "ov/spec/check.hpp"

#include <array>
#include <variant>

#include "rules.hpp"

namespace ov::file {

namespace {

// The directory of each kind, in the kinds' order.
constexpr std::array<std::string_view, 18> kind_directories = {
    "layers/",          "routes/",           "secrets/",   "tests/",     "test-modules/",
    "monitors/",        "suites/",           "usage/",     "workloads/", "policies/rollout/",
    "policies/approval/", "settings/",       "placements/", "templates/", "targets/",
    "pipelines/",       "attachments/",      "environments/"};

}  // namespace

Diagnostic finding(std::string code, std::string message, std::string_view file) {
  return file_error(std::move(code), std::move(message), file);
}

Diagnostic with_path(Diagnostic finding, std::string path) {
  finding.path = std::move(path);
  return finding;
}

void push_diagnostic(std::vector<Diagnostic>& list, Diagnostic diagnostic) {
  list.push_back(std::move(diagnostic));
}

std::string_view kind_directory(types::SpecKind kind) {
  return kind_directories[types::index(kind)];
}

std::vector<Diagnostic> check_object(std::string_view path, const spec::SpecObject& object) {
  std::vector<Diagnostic> list;
  check_common(path, object, list);
  std::visit(Overloaded{
                 [&](const spec::LayerSpec& body) { check_layer(path, body, list); },
                 [&](const spec::RouteSpec& body) { check_route(path, body, list); },
                 [&](const spec::Test& body) { check_test(path, body, list); },
                 [&](const spec::TestModule& body) { check_test_module(path, body, list); },
                 [&](const spec::Monitor& body) { check_monitor(path, body, list); },
                 [&](const spec::Environment& body) { check_environment(path, body, list); },
                 [&](const spec::Suite& body) { check_suite(path, body, list); },
                 [&](const spec::Usage& body) { check_usage(path, body, list); },
                 [&](const spec::Pipeline& body) { check_pipeline(path, body, list); },
                 [&](const spec::Attachment& body) { check_attachment(path, body, list); },
                 [&](const spec::RolloutPolicy& body) { check_rollout(path, body, list); },
                 [&](const spec::Placement& body) { check_placement(path, body, list); },
                 [&](const spec::SettingsSpec& body) { check_settings(path, body, list); },
                 [&](const spec::Workload& body) {
                   check_workload(path, object.metadata.name, body, list);
                 },
                 [&](const spec::TemplateSpec& body) {
                   templates::check_template(path, body, list);
                 },
                 [&](const spec::Targets& body) { check_target_source(path, body, list); },
                 // Secrets and approval policies have no rules of their own.
                 [](const auto&) {},
             },
             object.spec);
  return list;
}

}  // namespace ov::file

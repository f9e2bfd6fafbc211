/*
 * Maps each spec enumeration to its texts, held in arrays ordered like the enumeration's values,
 * so a value's underlying number is the index of its text. The enumeration codec reads a text into
 * that index and writes an index back as its text, and text_of returns the same text. The agent
 * kind texts come from the core kinds and are built once, on first use.
 */
#include "ov/spec/enums.hpp"

#include <array>

#include "codec/engine.hpp"

namespace ov::spec_codec::detail {

namespace {

// The order of each array must follow the declaration order of its enumeration; swapping two texts
// would silently swap the values they read into and write from.
constexpr std::array<std::string_view, 3> stability_levels = {"experimental", "public-preview",
                                                              "generally-available"};
constexpr std::array<std::string_view, 2> wapi_objects = {"ipv4address", "record:host"};
constexpr std::array<std::string_view, 3> host_tags = {"lowercase", "inventory", "agent"};
constexpr std::array<std::string_view, 8> param_types = {"string",   "integer", "number", "boolean",
                                                         "duration", "list",    "table",  "secret"};
constexpr std::array<std::string_view, 1> input_profiles = {"prometheus-remote-write"};
constexpr std::array<std::string_view, 2> charsets = {"any", "printable"};
constexpr std::array<std::string_view, 3> suite_notify_kinds = {"webhook", "github", "gitlab"};
constexpr std::array<std::string_view, 2> assurances = {"low", "high"};
constexpr std::array<std::string_view, 2> target_keys = {"address", "name"};

// Each text is placed at types::index(kind), not at its turn in all_agent_kinds, so the position
// matches the kind's index whatever order the list holds; a slot that no kind fills stays an empty
// view.
std::array<std::string_view, types::agent_kind_count> agent_kind_texts() {
  std::array<std::string_view, types::agent_kind_count> texts{};
  for (auto kind : types::all_agent_kinds) texts[types::index(kind)] = types::agent_kind_text(kind);
  return texts;
}

}  // namespace

std::span<const std::string_view> enum_names(std::type_identity<spec::StabilityLevel>) {
  return stability_levels;
}
std::span<const std::string_view> enum_names(std::type_identity<spec::WapiObject>) {
  return wapi_objects;
}
std::span<const std::string_view> enum_names(std::type_identity<spec::HostTag>) {
  return host_tags;
}
std::span<const std::string_view> enum_names(std::type_identity<spec::ParamType>) {
  return param_types;
}
std::span<const std::string_view> enum_names(std::type_identity<spec::InputProfile>) {
  return input_profiles;
}
std::span<const std::string_view> enum_names(std::type_identity<spec::Charset>) { return charsets; }
std::span<const std::string_view> enum_names(std::type_identity<spec::SuiteNotifyKind>) {
  return suite_notify_kinds;
}
std::span<const std::string_view> enum_names(std::type_identity<spec::Assurance>) {
  return assurances;
}
std::span<const std::string_view> enum_names(std::type_identity<spec::TargetKey>) {
  return target_keys;
}
std::span<const std::string_view> enum_names(std::type_identity<types::AgentKind>) {
  // The function-local static is built on the first call only, and the returned span points into
  // it, so the span stays valid for the rest of the program.
  static const auto texts = agent_kind_texts();
  return texts;
}

}  // namespace ov::spec_codec::detail

namespace ov::spec {

namespace {
// The value is cast straight to an index with no bounds check, so it must be one of the
// enumeration's declared values.
template <class E>
std::string_view text(E value) {
  return spec_codec::detail::enum_names(std::type_identity<E>{})[static_cast<std::size_t>(value)];
}
}  // namespace

std::string_view text_of(StabilityLevel value) { return text(value); }
std::string_view text_of(WapiObject value) { return text(value); }
std::string_view text_of(HostTag value) { return text(value); }
std::string_view text_of(ParamType value) { return text(value); }
std::string_view text_of(InputProfile value) { return text(value); }
std::string_view text_of(Charset value) { return text(value); }
std::string_view text_of(SuiteNotifyKind value) { return text(value); }
std::string_view text_of(Assurance value) { return text(value); }
std::string_view text_of(TargetKey value) { return text(value); }

}  // namespace ov::spec

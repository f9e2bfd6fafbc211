// The produced documents as spec files: JSON written as TOML through toml++, then loaded as a
// spec file, whose canonical text is what the import returns.
#include <toml++/toml.h>

#include <limits>
#include <sstream>

#include "ov/runner/import.hpp"
#include "ov/spec/loader.hpp"

namespace ov::runner_import {

namespace {

// A JSON value as a TOML node; an error text for what TOML cannot hold.
std::expected<std::unique_ptr<toml::node>, std::string> to_node(const nlohmann::json& value);

std::expected<toml::table, std::string> to_table(const nlohmann::json& object) {
  toml::table table;
  for (const auto& [key, member] : object.items()) {
    auto node = to_node(member);
    if (!node) return std::unexpected(std::move(node.error()));
    table.insert(key, std::move(**node));
  }
  return table;
}

std::expected<std::unique_ptr<toml::node>, std::string> to_node(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return std::unexpected("a JSON null has no TOML form");
    case nlohmann::json::value_t::boolean: return std::make_unique<toml::value<bool>>(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return std::make_unique<toml::value<std::int64_t>>(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected("an integer beyond 64 signed bits has no TOML form");
      return std::make_unique<toml::value<std::int64_t>>(static_cast<std::int64_t>(number));
    }
    case nlohmann::json::value_t::number_float:
      return std::make_unique<toml::value<double>>(value.get<double>());
    case nlohmann::json::value_t::string:
      return std::make_unique<toml::value<std::string>>(value.get<std::string>());
    case nlohmann::json::value_t::array: {
      auto array = std::make_unique<toml::array>();
      for (const nlohmann::json& element : value) {
        auto node = to_node(element);
        if (!node) return std::unexpected(std::move(node.error()));
        array->push_back(std::move(**node));
      }
      return array;
    }
    case nlohmann::json::value_t::object: {
      auto table = to_table(value);
      if (!table) return std::unexpected(std::move(table.error()));
      return std::make_unique<toml::table>(std::move(*table));
    }
    default: return std::unexpected("a JSON value of this kind has no TOML form");
  }
}

}  // namespace

std::expected<std::string, RecordingImportError> render_spec_file(std::string_view path,
                                                                  const nlohmann::json& document) {
  auto invalid = [](std::string message) {
    return std::unexpected(RecordingImportError{RecordingImportError::Kind::InvalidTest, std::move(message)});
  };
  if (!document.is_object()) return invalid("a spec document must be a table");
  auto table = to_table(document);
  if (!table) return invalid(std::move(table.error()));
  std::ostringstream text;
  text << toml::toml_formatter(*table) << '\n';
  auto loaded = spec::check_file(path, text.str());
  if (!loaded) {
    std::string messages;
    for (const Diagnostic& diagnostic : loaded.error()) {
      if (!messages.empty()) messages += "; ";
      messages += diagnostic.message;
    }
    return invalid(std::move(messages));
  }
  return std::move(*loaded);
}

}  // namespace ov::runner_import

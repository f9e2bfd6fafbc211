// The writing half of the toml++ adapter.

#include "ov/spec/toml_writer.hpp"

#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <toml++/toml.h>

namespace ov::toml {

namespace {

using json = nlohmann::json;

std::expected<std::unique_ptr<::toml::node>, std::string> to_node(const json& value);

std::expected<::toml::table, std::string> to_table(const json& object) {
  ::toml::table table;
  for (const auto& [key, member] : object.items()) {
    auto node = to_node(member);
    if (!node) return std::unexpected(std::move(node.error()));
    table.insert(key, std::move(**node));
  }
  return table;
}

std::expected<std::unique_ptr<::toml::node>, std::string> to_node(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean: return std::make_unique<::toml::value<bool>>(value.get<bool>());
    case json::value_t::number_integer:
      return std::make_unique<::toml::value<std::int64_t>>(value.get<std::int64_t>());
    case json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(std::string("u64 value was too large"));
      return std::make_unique<::toml::value<std::int64_t>>(static_cast<std::int64_t>(number));
    }
    case json::value_t::number_float:
      return std::make_unique<::toml::value<double>>(value.get<double>());
    case json::value_t::string:
      return std::make_unique<::toml::value<std::string>>(value.get<std::string>());
    case json::value_t::array: {
      auto array = std::make_unique<::toml::array>();
      for (const json& element : value) {
        auto node = to_node(element);
        if (!node) return std::unexpected(std::move(node.error()));
        array->push_back(std::move(**node));
      }
      return array;
    }
    case json::value_t::object: {
      auto table = to_table(value);
      if (!table) return std::unexpected(std::move(table.error()));
      return std::make_unique<::toml::table>(std::move(*table));
    }
    default: return std::unexpected(std::string("null has no TOML form"));
  }
}

}  // namespace

std::expected<std::string, std::string> write(const nlohmann::json& table) {
  if (!table.is_object()) return std::unexpected(std::string("a TOML document is a table"));
  auto converted = to_table(table);
  if (!converted) return std::unexpected(std::move(converted.error()));
  std::ostringstream text;
  try {
    text << ::toml::toml_formatter(*converted) << '\n';
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return text.str();
}

}  // namespace ov::toml

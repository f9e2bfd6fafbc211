#pragma once
// The arguments of the local plug-in tools `telegraf-parse` and `vector-vrl`, of `mib`, and the
// subcommands of `catalog`, with the records a parsed command line becomes. Only what the
// parser checks by itself is checked here; the commands judge the values.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/core/kinds.hpp"

namespace ov::tools {

// telegraf-parse [--version V] --parser P --config FILE [--metric-name N] [--time T] SAMPLES...
struct TelegrafParseArgs {
  std::optional<std::string> version;
  std::string parser;
  std::filesystem::path config;
  std::optional<std::string> metric_name;
  std::optional<std::string> time;
  std::vector<std::filesystem::path> samples;  // at least one
};

// vector-vrl [--version V] --program FILE [--time T] [--timezone TZ] [--table NAME=FILE]...
//   EVENTS...
struct VectorVrlArgs {
  std::optional<std::string> version;
  std::filesystem::path program;
  std::optional<std::string> time;
  std::optional<std::string> timezone;
  std::vector<std::string> tables;            // NAME=FILE, split by the command
  std::vector<std::filesystem::path> events;  // at least one
};

// mib [--object NAME]... [--telegraf] [--instance KEY] FILE...
struct MibArgs {
  std::vector<std::string> objects;
  bool telegraf = false;
  std::string instance = "inputs.snmp";
  std::vector<std::filesystem::path> files;  // at least one
};

// catalog search QUERY [--kind KIND] [--version V]
struct CatalogSearch {
  std::string query;
  types::AgentKind kind = types::AgentKind::Telegraf;
  std::optional<std::string> version;
};
// catalog show KIND PLUGIN [--version V]
struct CatalogShow {
  types::AgentKind kind = types::AgentKind::Telegraf;
  std::string plugin;  // SECTION.PLUGIN
  std::optional<std::string> version;
};
using CatalogCommand = std::variant<CatalogSearch, CatalogShow>;

void augment_telegraf_parse_args(cli::Command& cmd);
cli::Parsed<TelegrafParseArgs> telegraf_parse_args_from_matches(const cli::Matches& matches);

void augment_vector_vrl_args(cli::Command& cmd);
cli::Parsed<VectorVrlArgs> vector_vrl_args_from_matches(const cli::Matches& matches);

void augment_mib_args(cli::Command& cmd);
cli::Parsed<MibArgs> mib_args_from_matches(const cli::Matches& matches);

// Adds search and show to `catalog`.
void augment_catalog_command(cli::Command& cmd);
cli::Parsed<CatalogCommand> catalog_command_from_matches(const cli::Matches& matches);

}  // namespace ov::tools

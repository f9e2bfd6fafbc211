#pragma once
// The seven subcommands of `import`, which turn existing agent configurations into layer files
// of the working copy, with their four argument sets and the record a parsed `import` command
// line becomes. Paths, selectors and --fact texts pass on as typed; the import commands read
// them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::tools {

// import telegraf DIR [--local DIR] [--owner O] [--selector S] [--precedence N] [--prefix P]
struct ImportTelegrafArgs {
  std::filesystem::path dir;
  std::optional<std::filesystem::path> local;
  std::string owner = "admins";
  std::optional<std::string> selector;
  std::int64_t precedence = 400;
  std::string prefix = "layers/imported";
};

// import vector|alloy|filebeat|winlogbeat PATH [--owner O] [--selector S] [--precedence N]
//   [--prefix P]
struct ImportVectorArgs {
  std::filesystem::path path;
  std::string owner = "admins";
  std::optional<std::string> selector;
  std::int64_t precedence = 400;
  std::string prefix = "layers/imported";
};

// import logstash PATH [--owner O] [--selector S] [--precedence N] [--prefix P] [--escapes]
struct ImportLogstashArgs {
  std::filesystem::path path;
  std::string owner = "admins";
  std::optional<std::string> selector;
  std::int64_t precedence = 400;
  std::string prefix = "layers/imported";
  bool escapes = false;
};

// import hiera DIR [--owner O] [--prefix P] [--fact VAR=LABEL]...
struct ImportHieraArgs {
  std::filesystem::path dir;
  std::string owner = "admins";
  std::string prefix = "layers/hiera";
  std::vector<std::string> facts;
};

// The chosen import subcommand; alloy, filebeat and winlogbeat take the vector set.
struct ImportTelegraf {
  ImportTelegrafArgs args;
};
struct ImportVector {
  ImportVectorArgs args;
};
struct ImportLogstash {
  ImportLogstashArgs args;
};
struct ImportAlloy {
  ImportVectorArgs args;
};
struct ImportHiera {
  ImportHieraArgs args;
};
struct ImportFilebeat {
  ImportVectorArgs args;
};
struct ImportWinlogbeat {
  ImportVectorArgs args;
};
using ImportCommand = std::variant<ImportTelegraf, ImportVector, ImportLogstash, ImportAlloy,
                                   ImportHiera, ImportFilebeat, ImportWinlogbeat>;

// Adds the seven subcommands to `import`.
void augment_import_command(cli::Command& cmd);
cli::Parsed<ImportCommand> import_command_from_matches(const cli::Matches& matches);

void augment_import_telegraf_args(cli::Command& cmd);
cli::Parsed<ImportTelegrafArgs> import_telegraf_args_from_matches(const cli::Matches& matches);
void augment_import_vector_args(cli::Command& cmd);
cli::Parsed<ImportVectorArgs> import_vector_args_from_matches(const cli::Matches& matches);
void augment_import_logstash_args(cli::Command& cmd);
cli::Parsed<ImportLogstashArgs> import_logstash_args_from_matches(const cli::Matches& matches);
void augment_import_hiera_args(cli::Command& cmd);
cli::Parsed<ImportHieraArgs> import_hiera_args_from_matches(const cli::Matches& matches);

}  // namespace ov::tools

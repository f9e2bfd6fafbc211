#pragma once
// The arguments of `telegraf-parse`, `vector-vrl`, `mib` and the subcommands of `catalog`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::tools {

struct TelegrafParseArgs {};
void augment_telegraf_parse_args(cli::Command& cmd);
cli::Parsed<TelegrafParseArgs> telegraf_parse_args_from_matches(const cli::Matches& matches);

struct VectorVrlArgs {};
void augment_vector_vrl_args(cli::Command& cmd);
cli::Parsed<VectorVrlArgs> vector_vrl_args_from_matches(const cli::Matches& matches);

struct MibArgs {};
void augment_mib_args(cli::Command& cmd);
cli::Parsed<MibArgs> mib_args_from_matches(const cli::Matches& matches);

struct CatalogCommand {};
void augment_catalog_command(cli::Command& cmd);
cli::Parsed<CatalogCommand> catalog_command_from_matches(const cli::Matches& matches);

}  // namespace ov::tools

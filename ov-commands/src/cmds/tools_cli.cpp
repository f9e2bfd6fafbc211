/*
 * Each tools command defined here gets an augment that adds no arguments and a from_matches that
 * ignores the matches and returns default-constructed arguments.
 */
#include "ov/commands/cmds/tools_args.hpp"

namespace ov::tools {

void augment_telegraf_parse_args(cli::Command&) {}
cli::Parsed<TelegrafParseArgs> telegraf_parse_args_from_matches(const cli::Matches&) {
  return TelegrafParseArgs{};
}

void augment_vector_vrl_args(cli::Command&) {}
cli::Parsed<VectorVrlArgs> vector_vrl_args_from_matches(const cli::Matches&) {
  return VectorVrlArgs{};
}

void augment_mib_args(cli::Command&) {}
cli::Parsed<MibArgs> mib_args_from_matches(const cli::Matches&) { return MibArgs{}; }

void augment_catalog_command(cli::Command&) {}
cli::Parsed<CatalogCommand> catalog_command_from_matches(const cli::Matches&) {
  return CatalogCommand{};
}

}  // namespace ov::tools

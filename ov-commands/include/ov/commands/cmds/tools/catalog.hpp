#pragma once
// `catalog search` and `catalog show`: the plug-ins of the catalog bundle of an agent kind and
// version, the version being the newest bundle's when none is given.

#include <compare>
#include <span>
#include <string>
#include <string_view>

#include "ov/commands/cmds/tools/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::tools {

// Two versions compared as Semantic Versioning 2.0.0 versions when both are (build metadata
// last), else byte by byte. Not transitive across the two kinds: 1.30 < 1.4.0 < 1.10.0 < 1.30.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// The greatest of the versions: one that compares at least equal to every other; when the
// versions form a cycle, the greatest by a total order: valid versions above other texts, then
// by version (build metadata included), then by bytes. Empty input gives an empty text.
std::string greatest_version(std::span<const std::string> versions);

// The greatest version among the catalog's bundles of the kind; "no catalog bundle for {kind}".
Result<std::string> find_catalog_bundle(CommandContext& ctx, types::AgentKind kind);

// The catalog paths of a bundle version; an empty version is the usage error of --version.
Result<std::string> catalog_search_path(types::AgentKind kind, std::string_view version,
                                        std::string_view query);
Result<std::string> catalog_show_path(types::AgentKind kind, std::string_view version,
                                      std::string_view section, std::string_view plugin);

// Runs `catalog search` or `catalog show`; 0 on success.
Result<int> run_catalog(CommandContext& ctx, const CatalogCommand& command);

}  // namespace ov::tools

#pragma once
// One Telegraf configuration text into one Telegraf layer: plugin tables become instances,
// [agent] the instance settings.agent, [global_tags] the layer's tags.

#include <string_view>

#include "ov/spec/import/imported_file.hpp"

namespace ov::telegraf {

// The layer of one configuration text named `source`, at `path` with the metadata name `name`.
// Fails with the TOML reading error, "{source}: no plugins, [agent] or [global_tags]", or the
// layer's not_toml.
Result<import::ImportedFile> convert_plugins(std::string_view source, std::string_view name,
                                             std::string_view path, std::string_view text,
                                             const import::ImportOptions& options);

}  // namespace ov::telegraf

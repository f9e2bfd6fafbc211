#pragma once
// The working-copy payload that every preview request carries: the base revision and the local
// changes, so the platform evaluates the base plus the overlay.

#include <nlohmann/json_fwd.hpp>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::preview {

// {} outside a working copy; else {"base_revision", "changes"}, with no changes (the working
// files unread) when `base_alone`. A changed file that is not UTF-8 fails with "{path}: stream
// did not contain valid UTF-8", as it cannot travel as JSON text.
Result<nlohmann::json> working_copy_payload(CommandContext& ctx, bool base_alone);

}  // namespace ov::preview

/*
 * Each subcommand of `changeset` becomes one struct, and ChangesetCommand is the variant holding
 * whichever one the command line chose. changeset_command_augment adds the subcommands to a
 * Command, and changeset_command_from_matches builds the variant from the Matches.
 */
#pragma once
// The subcommands of `changeset` with their arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// The decision of a review, in the order of its texts approve, reject, comment.
enum class ReviewDecision : std::uint8_t { approve, reject, comment };

struct ChangesetSubmit {
  std::string message;
  std::optional<std::string> external_ref;
};
struct ChangesetValidate {
  // When this is left empty, resolve_number falls back to the number the working copy records.
  std::optional<std::string> cs;
};
struct ChangesetRevert {
  // The revision is an unsigned 64-bit number and stays 0 until the parse sets it.
  std::uint64_t rev = 0;
  std::string message;
  std::optional<std::string> external_ref;
};
struct ChangesetList {
  std::optional<std::string> state;
  bool mine = false;
  bool needs_review = false;
};
struct ChangesetShow {
  std::optional<std::string> cs;
};
struct ChangesetReview {
  std::string cs;
  // The default is approve, the first enumerator.
  ReviewDecision decision = ReviewDecision::approve;
  std::optional<std::string> message;
  std::vector<std::string> acting_as;
};
struct ChangesetMerge {
  std::optional<std::string> cs;
  bool rollout = false;
};
struct ChangesetClose {
  std::optional<std::string> cs;
};

using ChangesetCommand =
    std::variant<ChangesetSubmit, ChangesetValidate, ChangesetRevert, ChangesetList, ChangesetShow,
                 ChangesetReview, ChangesetMerge, ChangesetClose>;

void changeset_command_augment(Command& cmd);
Parsed<ChangesetCommand> changeset_command_from_matches(const Matches& matches);

}  // namespace ov::cli

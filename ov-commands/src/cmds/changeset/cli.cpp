// The command line of the change-set commands.

#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/changeset/args.hpp"

namespace ov::cli {
namespace {

// The -m/--message option shared by submit, revert and review; a null help leaves the help text
// unset, and callers add required() where they need it.
Arg message_arg(const char* help) {
  Arg arg("message");
  arg.short_name('m').long_name("message").value_name("MESSAGE");
  if (help) arg.help(help);
  return arg;
}

// The --ref option of submit and revert, read back under the id external_ref.
Arg ref_arg() {
  return Arg("external_ref")
      .long_name("ref")
      .value_name("REF")
      .help("External reference, such as a change ticket");
}

// The positional CS, optional unless a subcommand adds required(), as review does.
Arg cs_arg() { return Arg("cs").value_name("CS").name(); }

// Reads an optional CS alone (validate, show, close).
template <class T>
Parsed<ChangesetCommand> read_cs(const Matches& m) {
  // Serves subcommands whose struct holds only the optional cs; an absent CS stays nullopt, for
  // resolve_number to fill from the working copy.
  return ChangesetCommand{T{m.optional_text("cs")}};
}

}  // namespace

// Declares all eight subcommands. Each argument id here must match the string its reader uses in
// changeset_command_from_matches, for example "acting_as" for --as.
void changeset_command_augment(Command& cmd) {
  cmd.subcommand(
      Command("submit")
          .about("Create or update the change set from the overlay, validate it and submit it "
                 "for review")
          .arg(message_arg("Title of the change set").required())
          .arg(ref_arg()));
  cmd.subcommand(
      Command("validate").about("Validate the current digest without submitting").arg(cs_arg()));
  cmd.subcommand(Command("revert")
                     .about("Create a draft that undoes revision REV")
                     .arg(Arg("rev").value_name("REV").integer(IntWidth::u64).required())
                     .arg(message_arg("Title of the draft").required())
                     .arg(ref_arg()));
  cmd.subcommand(Command("list")
                     .about("Change sets")
                     .arg(Arg("state").long_name("state").value_name("STATE").name())
                     .arg(Arg("mine").long_name("mine").flag().help("Only mine"))
                     .arg(Arg("needs_review")
                              .long_name("needs-review")
                              .flag()
                              .help("Only those I can approve")));
  cmd.subcommand(Command("show")
                     .about("State, approval, validation, impact, requirements, reviews")
                     .arg(cs_arg()));
  // Review takes a required CS and DECISION, whose text must be one of the review_decision_values.
  cmd.subcommand(Command("review")
                     .about("Review the current digest")
                     .arg(cs_arg().required())
                     .arg(Arg("decision")
                              .value_name("DECISION")
                              .value_enum(review_decision_values())
                              .required())
                     .arg(message_arg(nullptr))
                     .arg(Arg("acting_as")
                              .long_name("as")
                              .value_name("ACTING_AS")
                              .append()
                              .num_args(1, unbounded)
                              .name()
                              .help("Teams the approval counts for")));
  cmd.subcommand(Command("merge")
                     .about("Merge; --rollout starts a rollout for each affected agent kind "
                            "without an active one")
                     .arg(cs_arg())
                     .arg(Arg("rollout").long_name("rollout").flag()));
  cmd.subcommand(Command("close").about("Close without merging").arg(cs_arg()));
}

// Reads the chosen subcommand into its struct, in that struct's field order. A required value is
// read through a checked call whose error becomes the parse failure, while optional ones fall back
// to nullopt or an empty list. No subcommand gives missing_subcommand, and a name without a branch
// here gives unrecognized_subcommand.
Parsed<ChangesetCommand> changeset_command_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  const Matches& m = sub->matches;
  const std::string& name = sub->name;
  if (name == "submit") {
    auto message = m.text("message");
    if (!message) return parse_fail(message.error());
    return ChangesetCommand{ChangesetSubmit{*message, m.optional_text("external_ref")}};
  }
  if (name == "validate") return read_cs<ChangesetValidate>(m);
  if (name == "revert") {
    // rev was declared as a u64 integer, so it is read at that width.
    auto rev = m.integer<std::uint64_t>("rev");
    if (!rev) return parse_fail(rev.error());
    auto message = m.text("message");
    if (!message) return parse_fail(message.error());
    return ChangesetCommand{ChangesetRevert{*rev, *message, m.optional_text("external_ref")}};
  }
  if (name == "list") {
    auto mine = m.flag("mine");
    if (!mine) return parse_fail(mine.error());
    auto needs_review = m.flag("needs_review");
    if (!needs_review) return parse_fail(needs_review.error());
    return ChangesetCommand{ChangesetList{m.optional_text("state"), *mine, *needs_review}};
  }
  if (name == "show") return read_cs<ChangesetShow>(m);
  if (name == "review") {
    auto cs = m.text("cs");
    if (!cs) return parse_fail(cs.error());
    // The decision text has already been limited to the declared values, and choice converts it to
    // the enum.
    auto decision = m.choice<ReviewDecision>("decision");
    if (!decision) return parse_fail(decision.error());
    return ChangesetCommand{
        ChangesetReview{*cs, *decision, m.optional_text("message"), m.texts("acting_as")}};
  }
  if (name == "merge") {
    auto rollout = m.flag("rollout");
    if (!rollout) return parse_fail(rollout.error());
    return ChangesetCommand{ChangesetMerge{m.optional_text("cs"), *rollout}};
  }
  if (name == "close") return read_cs<ChangesetClose>(m);
  return parse_fail(ParseError::unrecognized_subcommand(name));
}

}  // namespace ov::cli

// The command line of rollout and pin.

#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/rollout/args.hpp"

namespace ov::cli {
namespace {

// The rollout id is a required positional shared by show, wait and every act subcommand.
Arg ro_arg() { return Arg("ro").value_name("RO").name().required(); }

// Reads the shared RolloutAct fields and copies them into the base part of T. Each act is its own
// alternative of RolloutCommand with the same fields, so T must derive from RolloutAct and be
// default-constructible.
template <class T>
Parsed<RolloutCommand> read_act(const Matches& m) {
  auto act = rollout_act_from_matches(m);
  if (!act) return parse_fail(act.error());
  T value;
  // Assigning through the base reference sets only the inherited fields and leaves any fields T
  // adds at their defaults.
  static_cast<RolloutAct&>(value) = std::move(*act);
  return RolloutCommand{std::move(value)};
}

}  // namespace

// Every act takes the rollout id and an optional reason; rollout_act_from_matches reads those same
// two ids.
void rollout_act_augment(Command& cmd) {
  cmd.arg(ro_arg());
  cmd.arg(Arg("reason").long_name("reason").value_name("REASON"));
}

Parsed<RolloutAct> rollout_act_from_matches(const Matches& m) {
  auto ro = m.text("ro");
  if (!ro) return parse_fail(ro.error());
  return RolloutAct{*ro, m.optional_text("reason")};
}

void rollout_command_augment(Command& cmd) {
  cmd.subcommand(Command("list")
                     .about("Rollouts")
                     .arg(Arg("state").long_name("state").value_name("STATE").name()));
  cmd.subcommand(Command("show").about("Stages with agents and guardrail values").arg(ro_arg()));
  // start needs a kind from the known agent kinds; --to is an optional 64-bit integer that accepts
  // negative values.
  cmd.subcommand(Command("start")
                     .about("Start a rollout (default: to the latest revision)")
                     .arg(Arg("kind").value_name("KIND").value_enum(agent_kind_values()).required())
                     .arg(Arg("to")
                              .long_name("to")
                              .value_name("TO")
                              .integer(IntWidth::i64)
                              .allow_negative_numbers())
                     .arg(Arg("policy").long_name("policy").value_name("POLICY").name()));
  // Each act subcommand is built from this table with the same arguments. Adding a row also needs
  // a matching read_act line in rollout_command_from_matches.
  const std::pair<const char*, const char*> acts[] = {
      {"pause", "Pause a rollout"},
      {"resume", "Resume a paused or halted rollout"},
      {"advance", "Advance to the next stage"},
      {"abort", "Abort a rollout"},
      {"approve", "Approve the next stage of a rollout whose policy asks for an approval"},
      {"start-stage", "Start the next stage now, outside its windows (--reason required)"},
  };
  for (const auto& [name, about] : acts) {
    Command act(name);
    act.about(about);
    rollout_act_augment(act);
    cmd.subcommand(std::move(act));
  }
  cmd.subcommand(
      Command("wait")
          .about("Wait until the rollout completes (exit 0), halts or is aborted (exit 3)")
          .arg(ro_arg()));
}

// The subcommand is matched by name in turn; a missing subcommand is a parse error.
Parsed<RolloutCommand> rollout_command_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  const Matches& m = sub->matches;
  const std::string& name = sub->name;
  if (name == "list") return RolloutCommand{RolloutList{m.optional_text("state")}};
  // show and wait share the required id, and a missing id is reported before the two are told
  // apart.
  if (name == "show" || name == "wait") {
    auto ro = m.text("ro");
    if (!ro) return parse_fail(ro.error());
    if (name == "show") return RolloutCommand{RolloutShow{*ro}};
    return RolloutCommand{RolloutWait{*ro}};
  }
  if (name == "start") {
    // kind is required; to and policy are optional and never fail to read.
    auto kind = m.choice<types::AgentKind>("kind");
    if (!kind) return parse_fail(kind.error());
    return RolloutCommand{
        RolloutStart{*kind, m.optional_integer<std::int64_t>("to"), m.optional_text("policy")}};
  }
  if (name == "pause") return read_act<RolloutPause>(m);
  if (name == "resume") return read_act<RolloutResume>(m);
  if (name == "advance") return read_act<RolloutAdvance>(m);
  if (name == "abort") return read_act<RolloutAbort>(m);
  if (name == "approve") return read_act<RolloutApprove>(m);
  if (name == "start-stage") return read_act<RolloutStartStage>(m);
  // A declared subcommand with no branch above would land here as unrecognized.
  return parse_fail(ParseError::unrecognized_subcommand(name));
}

// create needs a revision and a reason. --selector conflicts with --agent, so at most one of them
// is given, and --kind may repeat to name several kinds.
void pin_command_augment(Command& cmd) {
  cmd.subcommand(Command("list").about("Pins, including scheduled ones"));
  cmd.subcommand(
      Command("create")
          .about("Pin agents to a revision")
          .arg(Arg("revision")
                   .long_name("revision")
                   .value_name("REVISION")
                   .integer(IntWidth::i64)
                   .required())
          .arg(Arg("selector").long_name("selector").value_name("SELECTOR").conflicts_with("agent"))
          .arg(Arg("kind").long_name("kind").value_name("KIND").append().value_enum(
              agent_kind_values()))
          .arg(Arg("agent").long_name("agent").value_name("AGENT").name().help(
              "Pin one agent (host name)"))
          .arg(Arg("reason").long_name("reason").value_name("REASON").required())
          .arg(Arg("from").long_name("from").value_name("FROM").help("Start time (RFC 3339)"))
          .arg(Arg("until").long_name("until").value_name("UNTIL").help("End time (RFC 3339)")));
  cmd.subcommand(Command("delete")
                     .about("Remove a pin; its agents follow the release again")
                     .arg(Arg("id").value_name("ID").name().required()));
}

// The revision is checked before the reason, so when both are missing the revision's error is the
// one reported.
Parsed<PinCommand> pin_command_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  const Matches& m = sub->matches;
  if (sub->name == "list") return PinCommand{PinList{}};
  if (sub->name == "create") {
    auto revision = m.integer<std::int64_t>("revision");
    if (!revision) return parse_fail(revision.error());
    auto reason = m.text("reason");
    if (!reason) return parse_fail(reason.error());
    // from and until are passed on as text; no time parsing happens here.
    return PinCommand{PinCreate{*revision, m.optional_text("selector"),
                                m.choices<types::AgentKind>("kind"), m.optional_text("agent"),
                                *reason, m.optional_text("from"), m.optional_text("until")}};
  }
  if (sub->name == "delete") {
    auto id = m.text("id");
    // A missing id returns the parser's error unchanged.
    if (!id) return parse_fail(id.error());
    return PinCommand{PinDelete{*id}};
  }
  return parse_fail(ParseError::unrecognized_subcommand(sub->name));
}

}  // namespace ov::cli

// Help pages and usage lines, in the conventional layout of command-line tools: about text,
// "Usage:", then the sections Commands, Arguments and Options with aligned help texts.

#include <algorithm>
#include <string>
#include <vector>

#include "display.hpp"
#include "ov/commands/cli/parser.hpp"
#include "ov/core/server_url.hpp"
#include "ov/core/utf8.hpp"

namespace ov::cli {
namespace {

constexpr std::size_t term_width = 100;

// A required positional is shown as <NAME> and an optional one as [NAME]. Either gets "..." when
// it accepts more than one value.
std::string positional_help_spec(const Arg& arg) {
  std::string name = arg.value_name_or_id();
  std::string out = arg.is_required() ? "<" + name + ">" : "[" + name + "]";
  if (arg.max_values() > 1) out += "...";
  return out;
}

// An option is shown as "-o, --output <OUTPUT>". When there is no short letter, four blanks take
// the width of "-o, " so that long names line up in one column.
std::string option_help_spec(const Arg& arg) {
  std::string out;
  if (arg.short_letter()) {
    out += '-';
    out += *arg.short_letter();
    if (arg.long_text()) out += ", ";
  } else {
    out += "    ";
  }
  if (arg.long_text()) out += "--" + *arg.long_text();
  if (arg.takes_value()) {
    out += " <" + arg.value_name_or_id() + ">";
    if (arg.max_values() > 1) out += "...";
  }
  return out;
}

// The bracketed annotations after an argument's help.
std::string spec_values(const Arg& arg) {
  std::vector<std::string> parts;
  if (arg.env_name()) {
    // The annotation shows the variable's current value, decoded lossily. For a URL argument the
    // value goes through shown_server_url. An unset variable is shown with an empty value, as
    // "[env: NAME=]".
    std::string env = "[env: " + *arg.env_name();
    if (!arg.env_values_hidden()) {
      const std::string value = utf8::decode_lossy(arg.env_value().value_or(""));
      env += "=" + (arg.is_url() ? url::shown_server_url(value) : value);
    }
    parts.push_back(env + "]");
  }
  // Defaults and possible values are only annotated for arguments that take a value, so a set_true
  // flag's "false" default is not shown.
  if (arg.takes_value() && arg.default_text())
    parts.push_back("[default: " + *arg.default_text() + "]");
  if (arg.takes_value() && !arg.possible().empty())
    parts.push_back("[possible values: " + join(arg.possible(), ", ") + "]");
  return join(parts, " ");
}

std::string help_with_specs(const Arg& arg) {
  std::string specs = spec_values(arg);
  if (specs.empty()) return arg.help_text();
  if (arg.help_text().empty()) return specs;
  return arg.help_text() + " " + specs;
}

// Greedy word wrap: every line after the first is indented by `indent` blanks.
std::string wrap(std::string_view text, std::size_t width, std::size_t indent) {
  // Widths are counted in Unicode scalar values, not bytes. Text that already fits, or any width
  // under 10, is returned unwrapped.
  if (utf8::count_scalars(text) <= width || width < 10) return std::string(text);
  std::string out;
  std::size_t line_width = 0;
  std::size_t pos = 0;
  bool first_word = true;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    std::size_t w = utf8::count_scalars(word);
    // A word that would pass the width starts a new indented line. For example, with width 20 and
    // 17 columns used, a 3-column word needs 17+1+3 = 21 columns and breaks. A single word longer
    // than the width still goes on a line by itself.
    if (!first_word && line_width + 1 + w > width) {
      out += '\n';
      out.append(indent, ' ');
      line_width = 0;
    } else if (!first_word) {
      out += ' ';
      ++line_width;
    }
    out += word;
    line_width += w;
    first_word = false;
    // Only one blank is skipped, so two blanks in a row produce an empty word and an extra blank
    // in the output.
    pos = end + 1;
  }
  return out;
}

struct Row {
  std::string spec;
  std::string help;
};

// One section of aligned rows.
void write_rows(std::string& out, const std::vector<Row>& rows) {
  // The help column starts 4 columns after the longest spec: 2 columns of indent before it and 2
  // blanks after it.
  std::size_t longest = 0;
  for (const Row& r : rows) longest = std::max(longest, utf8::count_scalars(r.spec));
  const std::size_t taken = longest + 4;
  bool next_line = false;
  // The layout switches when the spec column takes more than 40% of the width. For example,
  // longest 37 gives taken 41, and 410 > 400. If any row's help then cannot fit beside the specs,
  // every help text moves to its own line indented 10 blanks, with a blank line between rows.
  if (taken * 10 > term_width * 4) {
    for (const Row& r : rows)
      if (utf8::count_scalars(r.help) > term_width - std::min(taken, term_width)) next_line = true;
  }
  bool first = true;
  for (const Row& r : rows) {
    if (next_line && !first) out += '\n';
    first = false;
    // Trailing blanks are trimmed afterwards, so a row with no help text does not end in padding.
    std::string line = "  " + r.spec;
    if (!r.help.empty()) {
      if (next_line) {
        line += "\n          " + wrap(r.help, term_width - 10, 10);
      } else {
        // The padding is longest minus this spec's width, plus 2. This puts every help text at
        // column taken.
        line.append(longest - utf8::count_scalars(r.spec) + 2, ' ');
        line += wrap(r.help, term_width - taken, taken);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
}

// [OPTIONS] appears only when there is a visible, optional, non-positional argument other than
// help and version. Required options are written out by name in the usage line instead.
bool needs_options_tag(const Command& cmd) {
  for (const Arg* ap : cmd.all_args()) {
    const Arg& a = *ap;
    if (a.is_positional() || !is_visible(a)) continue;
    if (a.get_action() == ArgAction::help || a.get_action() == ArgAction::version) continue;
    if (a.is_required()) continue;
    return true;
  }
  return false;
}

bool has_visible_subcommands(const Command& cmd) { return !cmd.subcommands().empty(); }

}  // namespace

bool is_visible(const Arg& arg) { return !arg.is_hidden(); }

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::string arg_display(const Arg& arg) {
  std::string out;
  if (arg.is_positional()) {
    out = "<" + arg.value_name_or_id() + ">";
    if (arg.max_values() > 1) out += "...";
    return out;
  }
  if (arg.long_text()) {
    out = "--" + *arg.long_text();
  } else {
    out = "-";
    out += *arg.short_letter();
  }
  if (arg.takes_value()) {
    out += " <" + arg.value_name_or_id() + ">";
    if (arg.max_values() > 1) out += "...";
  }
  return out;
}

// The usage line is built in this order: bin name, [OPTIONS], required visible options, visible
// positionals, then the command slot.
std::string render_usage(const Command& cmd) {
  std::string out = cmd.bin_name();
  if (needs_options_tag(cmd)) out += " [OPTIONS]";
  for (const Arg* ap : cmd.all_args()) {
    const Arg& a = *ap;
    if (!a.is_positional() && a.is_required() && is_visible(a)) out += " " + arg_display(a);
  }
  for (const Arg* ap : cmd.all_args()) {
    const Arg& a = *ap;
    if (a.is_positional() && is_visible(a)) out += " " + positional_help_spec(a);
  }
  if (has_visible_subcommands(cmd)) {
    const char* sub = cmd.is_subcommand_required() ? "<COMMAND>" : "[COMMAND]";
    if (cmd.is_args_conflicts_with_subcommands()) {
      // When arguments conflict with subcommands, the command slot gets a second line. It is
      // indented 7 blanks so that it lines up under the first line after "Usage: ".
      out += "\n       " + cmd.bin_name() + " " + sub;
    } else {
      out += " ";
      out += sub;
    }
  }
  return out;
}

// Unlike render_usage, this lists hidden required arguments too, and it writes positionals with
// arg_display, so they always appear as <NAME>.
std::string required_usage(const Command& cmd) {
  std::string out = cmd.bin_name();
  for (const Arg* ap : cmd.all_args()) {
    const Arg& a = *ap;
    if (!a.is_positional() && a.is_required()) out += " " + arg_display(a);
  }
  for (const Arg* ap : cmd.all_args()) {
    const Arg& a = *ap;
    if (a.is_positional() && a.is_required()) out += " " + arg_display(a);
  }
  return out;
}

// The help page is built in order: the about text (when there is one), the usage line, then the
// Commands, Arguments and Options sections. A section is written only when it has rows.
std::string render_help(const Command& cmd) {
  std::string out;
  if (!cmd.about_text().empty()) out += cmd.about_text() + "\n\n";
  out += "Usage: " + render_usage(cmd) + "\n";

  if (has_visible_subcommands(cmd)) {
    std::vector<Row> rows;
    for (const Command& sub : cmd.subcommands()) rows.push_back({sub.name(), sub.about_text()});
    out += "\nCommands:\n";
    write_rows(out, rows);
  }
  std::vector<Row> positionals;
  std::vector<Row> options;
  for (const Arg* ap : cmd.all_args()) {
    const Arg& a = *ap;
    if (!is_visible(a)) continue;
    if (a.is_positional())
      positionals.push_back({positional_help_spec(a), help_with_specs(a)});
    else
      options.push_back({option_help_spec(a), help_with_specs(a)});
  }
  if (!positionals.empty()) {
    out += "\nArguments:\n";
    write_rows(out, positionals);
  }
  if (!options.empty()) {
    out += "\nOptions:\n";
    write_rows(out, options);
  }
  return out;
}

// Jaro similarity in [0, 1], compared over Unicode scalar values. For example, "MARTHA" and
// "MARHTA" have 6 matches and 2 out-of-order matched characters, which count as 1 transposition.
// That gives (6/6 + 6/6 + 5/6) / 3 ≈ 0.944.
double jaro(std::string_view a, std::string_view b) {
  std::u32string x, y;
  utf8::for_each(a, [&](char32_t c) { x.push_back(c); });
  utf8::for_each(b, [&](char32_t c) { y.push_back(c); });
  if (x.empty() && y.empty()) return 1.0;
  if (x.empty() || y.empty()) return 0.0;
  if (x.size() == 1 && y.size() == 1) return x[0] == y[0] ? 1.0 : 0.0;
  // Characters match only within this window: half the longer length minus one. For lengths 6 and
  // 6 that is 2 positions either side.
  const std::size_t range =
      std::max(x.size(), y.size()) / 2 > 0 ? std::max(x.size(), y.size()) / 2 - 1 : 0;
  std::vector<bool> x_flags(x.size()), y_flags(y.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::size_t lo = i > range ? i - range : 0;
    const std::size_t hi = std::min(i + range + 1, y.size());
    for (std::size_t j = lo; j < hi; ++j) {
      if (!y_flags[j] && x[i] == y[j]) {
        x_flags[i] = y_flags[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  std::size_t transpositions = 0;
  std::size_t k = 0;
  // The matched characters of both strings are walked in order, with k advancing over y's matched
  // positions. Each pair that differs at the same rank counts once.
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!x_flags[i]) continue;
    while (!y_flags[k]) ++k;
    if (x[i] != y[k]) ++transpositions;
    ++k;
  }
  // Each swapped pair was counted twice, once from each side, so the count is halved.
  transpositions /= 2;
  const double m = static_cast<double>(matches);
  return (m / x.size() + m / y.size() + (m - transpositions) / m) / 3.0;
}

}  // namespace ov::cli

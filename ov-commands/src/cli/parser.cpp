// The command-line parser: finalising a definition and parsing words against it.
//
// Words are taken left to right, one command level at a time. Options and flags may come in any
// order among the positionals; "--" ends the options; a word that names a subcommand hands the
// rest of the line to that subcommand. Values are checked as they are taken; relations between
// arguments (conflicts, requirements, groups) are checked once the level is complete.

#include "ov/commands/cli/parser.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display.hpp"
#include "ov/core/utf8.hpp"

namespace ov::cli {

// Sets the bin name and inherited global list. A deferred command stops there and is finished
// later by define_deferred. Otherwise the function adds the built-in help and version arguments
// after recording defined_args_, so all_args lists them after the globals. It then completes
// groups and the help subcommand, and recurses into the subcommands.
void finalize_node(Command& cmd, const std::string& bin,
                   const std::shared_ptr<const std::vector<Arg>>& globals) {
  cmd.bin_name_ = bin;
  cmd.inherited_ = globals;
  if (cmd.definer_) {
    cmd.placed_ = true;  // finalised by define_deferred
    return;
  }
  for (Arg& a : cmd.args_)
    if (a.get_action() == ArgAction::set_true && !a.default_text()) a.default_value("false");
  cmd.defined_args_ = cmd.args_.size();
  // A user argument with id "help" (or "version" below) suppresses the built-in one.
  if (!cmd.find_own("help"))
    cmd.args_.push_back(
        Arg("help").short_name('h').long_name("help").action(ArgAction::help).help("Print help"));
  if (cmd.version_ && !cmd.find_own("version"))
    cmd.args_.push_back(Arg("version")
                            .short_name('V')
                            .long_name("version")
                            .action(ArgAction::version)
                            .help("Print version"));
  // A group named by an argument but never declared is created here. Each argument is added to a
  // group's members only once.
  for (const Arg& a : cmd.args_) {
    for (const std::string& gid : a.groups()) {
      auto it = std::find_if(cmd.groups_.begin(), cmd.groups_.end(),
                             [&](const ArgGroup& g) { return g.id() == gid; });
      if (it == cmd.groups_.end()) {
        cmd.groups_.push_back(ArgGroup(gid));
        it = cmd.groups_.end() - 1;
      }
      if (std::find(it->members().begin(), it->members().end(), a.id()) == it->members().end())
        it->arg(a.id());
    }
  }
  // The help subcommand is added only when there are subcommands and none is called "help". Its
  // subcommand argument takes one or more command names.
  if (!cmd.subcommands_.empty() && !cmd.find_subcommand("help"))
    cmd.subcommands_.push_back(
        Command("help")
            .about("Print this message or the help of the given subcommand(s)")
            .arg(Arg("subcommand")
                     .value_name("COMMAND")
                     .num_args(1, unbounded)
                     .help("Print help for the subcommand(s)")));
  // The global arguments pass down by one shared list, not by a copy per command.
  std::shared_ptr<const std::vector<Arg>> inherited = globals;
  // Only a command that declares global arguments makes a new list: the parent's globals followed
  // by its own. Its subcommands share that list. Other commands pass the parent's pointer on
  // unchanged.
  if (std::any_of(cmd.args_.begin(), cmd.args_.end(), [](const Arg& a) { return a.is_global(); })) {
    auto list = std::make_shared<std::vector<Arg>>(globals ? *globals : std::vector<Arg>{});
    for (const Arg& a : cmd.args_)
      if (a.is_global()) list->push_back(a);
    inherited = std::move(list);
  }
  for (Command& sub : cmd.subcommands_) {
    // The help subcommand only gets a bin name and the finalised mark. run never parses it as a
    // level, because the words after it go straight to help_subcommand.
    if (sub.name() == "help") {
      sub.bin_name_ = bin + " help";
      sub.finalized_ = true;
      continue;
    }
    finalize_node(sub, bin + " " + sub.name(), inherited);
  }
  cmd.finalized_ = true;
}

void finalize(Command& root) {
  // Returning early here lets repeated parse calls on the same root skip finalisation.
  if (root.finalized_) return;
  finalize_node(root, root.name(), nullptr);
}

void define_deferred(Command& cmd) {
  if (!cmd.definer_) return;
  // The definer is cleared before it runs. That way the finalize_node call below finishes the
  // command instead of marking it deferred again, and a second call does nothing.
  std::exchange(cmd.definer_, nullptr)(cmd);
  // The command is finalised only when finalize_node had reached it (placed_). It then uses the
  // bin name and global list stored at that time.
  if (std::exchange(cmd.placed_, false)) {
    const std::string bin = cmd.bin_name_;
    finalize_node(cmd, bin, cmd.inherited_);
  }
}

namespace {

// An error in the parser's layout: message, context lines, tips, usage and the closing hint.
ParseError make_error(ParseErrorKind kind, const std::string& message,
                      const std::vector<std::string>& context = {},
                      const std::vector<std::string>& tips = {},
                      const std::optional<std::string>& usage = std::nullopt) {
  // The layout is: "error: message", then context lines indented by two blanks, each tip after a
  // blank line, optionally "Usage: ...", and finally the "--help" hint.
  std::string text = "error: " + message;
  for (const std::string& line : context) text += "\n  " + line;
  for (const std::string& tip : tips) text += "\n\n  tip: " + tip;
  if (usage) text += "\n\nUsage: " + *usage;
  text += "\n\nFor more information, try '--help'.\n";
  return ParseError(kind, std::move(text));
}

std::string shown(std::string_view raw) { return utf8::decode_lossy(raw); }

// The most similar candidate above a Jaro similarity of 0.7; of equals, the later one.
std::optional<std::string> most_similar(std::string_view given,
                                        const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  // A first candidate must score strictly above 0.7. After that, an equal score also replaces the
  // best, so of tied candidates the later one wins.
  double best_score = 0.7;
  for (const std::string& c : candidates) {
    const double score = jaro(given, c);
    if (score > best_score || (best && score == best_score)) {
      best_score = score;
      best = c;
    }
  }
  return best;
}

ParseError invalid_value(const Arg& arg, std::string_view raw) {
  std::vector<std::string> tips;
  // The value is decoded lossily, so invalid bytes can still be shown and compared.
  const std::string value = shown(raw);
  if (auto similar = most_similar(value, arg.possible()))
    tips.push_back("a similar value exists: '" + *similar + "'");
  return make_error(ParseErrorKind::invalid_value,
                    "invalid value '" + value + "' for '" + arg_display(arg) + "'",
                    {"[possible values: " + join(arg.possible(), ", ") + "]"}, tips);
}

ParseError empty_value(const Arg& arg) {
  std::vector<std::string> context;
  if (!arg.possible().empty())
    context.push_back("[possible values: " + join(arg.possible(), ", ") + "]");
  return make_error(ParseErrorKind::invalid_value,
                    "a value is required for '" + arg_display(arg) + "' but none was supplied",
                    context);
}

// The usage line shown is that of the level where the bad text was found.
ParseError invalid_utf8(const Command& cmd) {
  return make_error(ParseErrorKind::invalid_utf8,
                    "invalid UTF-8 was detected in one or more arguments", {}, {},
                    render_usage(cmd));
}

// Reads a decimal integer as the standard library of the original platform does, giving the
// same reasons: an optional sign, then digits, taken left to right.
struct IntRead {
  bool negative = false;
  std::uint64_t magnitude = 0;
  const char* reason = nullptr;
};

// Returns the sign, the magnitude, or a reason text. A sign alone gives "invalid digit found in
// string", as does "-5" for an unsigned reading, since the '-' is then left among the digits.
IntRead read_integer(std::string_view text, bool is_signed) {
  IntRead r;
  if (text.empty()) {
    r.reason = "cannot parse integer from empty string";
    return r;
  }
  std::string_view digits = text;
  if ((text[0] == '+' || text[0] == '-') && text.size() == 1) {
    r.reason = "invalid digit found in string";
    return r;
  }
  if (text[0] == '+') {
    digits.remove_prefix(1);
  } else if (text[0] == '-' && is_signed) {
    r.negative = true;
    digits.remove_prefix(1);
  }
  // For signed readings the limit is 2^63 for negative numbers and 2^63 - 1 for positive ones.
  // That allows exactly the 64-bit signed range.
  const std::uint64_t limit =
      !is_signed ? UINT64_MAX
                 : (r.negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1);
  for (char c : digits) {
    if (c < '0' || c > '9') {
      r.reason = "invalid digit found in string";
      return r;
    }
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Overflow is tested before multiplying. With limit 9223372036854775807 and magnitude
    // 922337203685477580, the digit 7 still fits, but 8 gives (limit - 8) / 10 =
    // 922337203685477579, which is below the magnitude, so it is refused.
    if (r.magnitude > (limit - d) / 10) {
      r.reason = r.negative ? "number too small to fit in target type"
                            : "number too large to fit in target type";
      return r;
    }
    r.magnitude = r.magnitude * 10 + d;
  }
  return r;
}

// Checks one value of an argument; gives the value's index in its list (0 without a list).
Parsed<std::uint16_t> check_value(const Command& cmd, const Arg& arg, std::string_view raw) {
  // Paths skip the UTF-8 test, so any bytes are accepted; only an empty path is refused. The
  // checks then run in order: UTF-8, empty name, possible values, integer reading and range.
  if (arg.kind() == ValueKind::path) {
    if (raw.empty()) return parse_fail(empty_value(arg));
    return std::uint16_t{0};
  }
  if (!utf8::is_valid(raw)) {
    // An argument with fixed values reports invalid bytes as an invalid value, with its possible
    // values listed, rather than as the generic UTF-8 error.
    if (arg.is_enum()) return parse_fail(invalid_value(arg, raw));
    return parse_fail(invalid_utf8(cmd));
  }
  // An empty name is refused as an empty path is: it was given, but it names nothing.
  if (arg.kind() == ValueKind::name && raw.empty()) return parse_fail(empty_value(arg));
  // When possible values are set, the returned index is the value's position in that list. The
  // match must be exact and case-sensitive.
  if (!arg.possible().empty()) {
    for (std::size_t i = 0; i < arg.possible().size(); ++i)
      if (arg.possible()[i] == raw) return static_cast<std::uint16_t>(i);
    return parse_fail(invalid_value(arg, raw));
  }
  if (arg.kind() == ValueKind::integer) {
    // Every integer width except u64 is read as signed and checked against int_low and int_high. A
    // u64 value is only checked for being read correctly.
    const bool is_signed = arg.int_width() != IntWidth::u64;
    IntRead r = read_integer(raw, is_signed);
    std::string reason;
    if (r.reason) {
      reason = r.reason;
    } else if (is_signed) {
      // The magnitude fits a signed 64-bit value here (the limit above saw to it).
      const std::int64_t value = r.negative ? static_cast<std::int64_t>(0 - r.magnitude)
                                            : static_cast<std::int64_t>(r.magnitude);
      if (value < arg.int_low() || value > arg.int_high())
        reason = std::to_string(value) + " is not in " + std::to_string(arg.int_low()) +
                 "..=" + std::to_string(arg.int_high());
    }
    if (!reason.empty())
      return parse_fail(make_error(
          ParseErrorKind::invalid_value,
          "invalid value '" + std::string(raw) + "' for '" + arg_display(arg) + "': " + reason));
  }
  return std::uint16_t{0};
}

// The values one command level has collected so far.
struct Collected {
  std::vector<std::string> values;
  std::vector<std::uint16_t> indices;
  std::size_t occurrences = 0;
  ValueSource source = ValueSource::command_line;
};

class LevelParser {
 public:
  // collected_ runs parallel to all_, one entry per argument index. positionals_ holds the indices
  // of the positional arguments in the order they are filled.
  LevelParser(Command& cmd, std::span<const std::string> args, const Command& root)
      : cmd_(cmd), all_(cmd.all_args()), args_(args), root_(root), collected_(all_.size()) {
    for (std::size_t i = 0; i < all_.size(); ++i)
      if (all_[i]->is_positional()) positionals_.push_back(i);
  }

  Parsed<Matches> run(std::size_t pos);

 private:
  std::optional<ParseError> take_values(std::size_t index, std::string_view raw);
  std::optional<ParseError> occurrence(std::size_t index);
  // The help page or version line a help or version argument asks for; nullopt for others.
  std::optional<ParseError> help_or_version(const Arg& arg) const;
  // Records a flag (an argument that takes no value) as given.
  void set_flag(std::size_t index);
  // Takes an option's value: the text attached to its word, else the next word; moves `i` past
  // the words used.
  std::optional<ParseError> option_value(std::size_t index,
                                         std::optional<std::string_view> attached, std::size_t& i);
  std::optional<ParseError> long_option(std::size_t& i);
  std::optional<ParseError> short_options(std::size_t& i);
  ParseError unexpected_word(std::string_view word) const;
  ParseError help_subcommand(std::size_t i) const;
  std::optional<ParseError> fill_env_and_defaults();
  std::optional<ParseError> validate(bool has_subcommand) const;
  bool explicit_given(std::string_view id) const;
  std::optional<std::size_t> index_of(std::string_view id) const;
  std::optional<std::size_t> option_value_word(std::size_t index, std::size_t i) const;

  Command& cmd_;  // not const: the commands below it are defined as the parser enters them
  std::vector<const Arg*> all_;  // every argument the command accepts
  // args_ is the whole command line, shared by every level. Each level starts reading at the
  // position that run is given.
  std::span<const std::string> args_;
  const Command& root_;
  std::vector<Collected> collected_;
  std::vector<std::size_t> positionals_;
  // The index into positionals_ of the next positional to fill.
  std::size_t positional_slot_ = 0;
  std::optional<std::size_t> pending_;  // an option still taking values
  // Set when any non-global argument is given at this level. With args_conflicts_with_subcommands
  // it stops later words from being taken as subcommand names.
  bool valid_arg_found_ = false;
};

// A lone "-" is not an option, so it is taken as a positional value.
bool looks_like_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// "-" followed by decimal digits only.
bool is_negative_number(std::string_view word) {
  return word.size() > 1 && word[0] == '-' &&
         std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::size_t> LevelParser::index_of(std::string_view id) const {
  for (std::size_t i = 0; i < all_.size(); ++i)
    if ((*all_[i]).id() == id) return i;
  return std::nullopt;
}

// Counts values from the command line and from the environment, but not defaults.
bool LevelParser::explicit_given(std::string_view id) const {
  auto index = index_of(id);
  if (!index) return false;
  const Collected& c = collected_[*index];
  return !c.values.empty() && c.source != ValueSource::default_value;
}

// Help and version requests come back as display-kind errors, which ends parsing at once. The
// version line uses the root's bin name with this command's version text.
std::optional<ParseError> LevelParser::help_or_version(const Arg& arg) const {
  if (arg.get_action() == ArgAction::help)
    return ParseError(ParseErrorKind::display_help, render_help(cmd_));
  if (arg.get_action() == ArgAction::version)
    return ParseError(ParseErrorKind::display_version,
                      root_.bin_name() + " " + cmd_.version_text().value_or("") + "\n");
  return std::nullopt;
}

// The flag's values are overwritten rather than appended, so a flag given more than once still
// holds a single "true".
void LevelParser::set_flag(std::size_t index) {
  collected_[index].values = {"true"};
  collected_[index].indices = {0};
}

// With a delimiter and valid UTF-8, the text is split and each piece is checked: "a,,b" with ','
// gives "a", "", "b". Splitting stops at the first failing piece, but the pieces already taken
// stay stored. Text with invalid UTF-8 is checked whole.
std::optional<ParseError> LevelParser::take_values(std::size_t index, std::string_view raw) {
  const Arg& arg = (*all_[index]);
  Collected& c = collected_[index];
  auto add = [&](std::string_view piece) -> std::optional<ParseError> {
    auto checked = check_value(cmd_, arg, piece);
    if (!checked) return checked.error();
    c.values.emplace_back(piece);
    c.indices.push_back(*checked);
    return std::nullopt;
  };
  if (auto d = arg.delimiter(); d && utf8::is_valid(raw)) {
    std::size_t start = 0;
    while (true) {
      const std::size_t end = raw.find(*d, start);
      if (auto error =
              add(raw.substr(start, end == std::string_view::npos ? raw.npos : end - start)))
        return error;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return std::nullopt;
  }
  return add(raw);
}

std::optional<ParseError> LevelParser::occurrence(std::size_t index) {
  const Arg& arg = (*all_[index]);
  Collected& c = collected_[index];
  // A second use is refused unless the argument appends or is positional.
  if (c.occurrences > 0 && arg.get_action() != ArgAction::append && !arg.is_positional())
    return make_error(ParseErrorKind::argument_conflict,
                      "the argument '" + arg_display(arg) + "' cannot be used multiple times", {},
                      {}, render_usage(cmd_));
  ++c.occurrences;
  c.source = ValueSource::command_line;
  // Global arguments do not set valid_arg_found_. That lets them come before a subcommand even
  // when arguments conflict with subcommands.
  if (!arg.is_global()) valid_arg_found_ = true;
  return std::nullopt;
}

// The word after an option that becomes its value, if any.
std::optional<std::size_t> LevelParser::option_value_word(std::size_t index, std::size_t i) const {
  if (i >= args_.size()) return std::nullopt;
  const std::string& next = args_[i];
  // "--" is never taken as a value. Other option-like words are taken only with hyphen_values, or
  // when negative_numbers is set and the word is "-" followed by digits, such as "-12".
  if (next == "--") return std::nullopt;
  const Arg& arg = *all_[index];
  if (looks_like_option(next) && !arg.hyphen_values() &&
      !(arg.negative_numbers() && is_negative_number(next)))
    return std::nullopt;
  return i;
}

std::optional<ParseError> LevelParser::long_option(std::size_t& i) {
  const std::string_view word = args_[i];
  const std::size_t eq = word.find('=');
  // The name runs from after "--" to the first '='. "--out=a=b" gives name out with value "a=b",
  // and "--out=" attaches an empty value.
  const std::string_view name = word.substr(2, eq == word.npos ? word.npos : eq - 2);
  std::optional<std::string_view> attached;
  if (eq != word.npos) attached = word.substr(eq + 1);

  std::optional<std::size_t> found;
  for (std::size_t k = 0; k < all_.size(); ++k)
    if ((*all_[k]).long_text() && *(*all_[k]).long_text() == name) found = k;
  if (!found) {
    std::vector<std::string> longs;
    for (const Arg* ap : all_) {
      const Arg& a = *ap;
      if (a.long_text() && is_visible(a)) longs.push_back(*a.long_text());
    }
    std::vector<std::string> tips;
    // Suggestions come only from visible long names, and the given name is decoded lossily before
    // comparing.
    if (auto similar = most_similar(shown(name), longs))
      tips.push_back("a similar argument exists: '--" + *similar + "'");
    return make_error(ParseErrorKind::unknown_argument,
                      "unexpected argument '--" + shown(name) + "' found", {}, tips,
                      render_usage(cmd_));
  }
  const Arg& arg = (*all_[*found]);
  // Help and version are answered before the repeat check, so a repeated --help still shows help.
  if (auto request = help_or_version(arg)) return request;
  if (auto error = occurrence(*found)) return error;
  if (!arg.takes_value()) {
    // A flag refuses an attached value: "--stat=x" is an error.
    if (attached)
      return make_error(ParseErrorKind::too_many_values,
                        "unexpected value '" + shown(*attached) + "' for '" + arg_display(arg) +
                            "' found; no more were expected",
                        {}, {}, render_usage(cmd_));
    set_flag(*found);
    ++i;
    return std::nullopt;
  }
  return option_value(*found, attached, i);
}

std::optional<ParseError> LevelParser::option_value(std::size_t index,
                                                    std::optional<std::string_view> attached,
                                                    std::size_t& i) {
  // An attached value uses up only the current word. Otherwise the next word becomes the value if
  // option_value_word accepts it, and if not, the empty_value error is returned.
  if (attached) {
    if (auto error = take_values(index, *attached)) return error;
    ++i;
  } else {
    auto value_at = option_value_word(index, i + 1);
    if (!value_at) return empty_value(*all_[index]);
    if (auto error = take_values(index, args_[*value_at])) return error;
    i = *value_at + 1;
  }
  // An option that accepts more than one value stays pending. run then gives it the following
  // plain words until max_values is reached.
  if (all_[index]->max_values() > 1) pending_ = index;
  return std::nullopt;
}

// A cluster like "-abc" sets its flags letter by letter. The first letter that takes a value takes
// the rest of the word: "-ofile" and "-o=file" both give "file", and "-o" alone takes the next
// word.
std::optional<ParseError> LevelParser::short_options(std::size_t& i) {
  const std::string_view word = args_[i];
  for (std::size_t k = 1; k < word.size(); ++k) {
    const char letter = word[k];
    std::optional<std::size_t> found;
    for (std::size_t a = 0; a < all_.size(); ++a)
      if ((*all_[a]).short_letter() == letter) found = a;
    if (!found) {
      // The letter is decoded before the UTF-8 test, but a word with invalid UTF-8 reports the
      // UTF-8 error instead of the unknown letter.
      std::string shown_letter = shown(word.substr(k, 1));
      if (!utf8::is_valid(word)) return invalid_utf8(cmd_);
      return make_error(ParseErrorKind::unknown_argument,
                        "unexpected argument '-" + shown_letter + "' found", {}, {},
                        render_usage(cmd_));
    }
    const Arg& arg = (*all_[*found]);
    if (auto request = help_or_version(arg)) return request;
    if (auto error = occurrence(*found)) return error;
    if (!arg.takes_value()) {
      set_flag(*found);
      continue;
    }
    std::string_view rest = word.substr(k + 1);
    if (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    std::optional<std::string_view> attached;
    // After stripping '=', the rest may be empty. The second test makes "-o=" attach an empty
    // value instead of taking the next word.
    if (!rest.empty() || k + 1 < word.size()) attached = rest;
    return option_value(*found, attached, i);
  }
  // The index moves past the word here only when every letter was a flag. A value-taking letter
  // moves it in option_value instead.
  ++i;
  return std::nullopt;
}

ParseError LevelParser::unexpected_word(std::string_view word) const {
  if (!utf8::is_valid(word)) return invalid_utf8(cmd_);
  const std::string w(word);
  if (!cmd_.subcommands().empty()) {
    // The conflict error names the first non-global argument given at this level, in all_ order.
    if (cmd_.is_args_conflicts_with_subcommands() && valid_arg_found_ && cmd_.find_subcommand(w)) {
      std::string first;
      for (std::size_t k = 0; k < all_.size(); ++k)
        if (!(*all_[k]).is_global() && collected_[k].occurrences > 0) {
          first = arg_display((*all_[k]));
          break;
        }
      return make_error(ParseErrorKind::argument_conflict,
                        "the subcommand '" + w + "' cannot be used with '" + first + "'", {}, {},
                        render_usage(cmd_));
    }
    std::vector<std::string> names;
    for (const Command& sub : cmd_.subcommands()) names.push_back(sub.name());
    if (auto similar = most_similar(w, names))
      return make_error(ParseErrorKind::invalid_subcommand, "unrecognized subcommand '" + w + "'",
                        {}, {"a similar subcommand exists: '" + *similar + "'"},
                        render_usage(cmd_));
    // When no subcommand name is close and the command has no positionals, the word is reported as
    // an unknown subcommand. Otherwise it falls through to the generic unexpected-argument error.
    if (positionals_.empty())
      return make_error(ParseErrorKind::invalid_subcommand, "unrecognized subcommand '" + w + "'",
                        {}, {}, render_usage(cmd_));
  }
  return make_error(ParseErrorKind::unknown_argument, "unexpected argument '" + w + "' found", {},
                    {}, render_usage(cmd_));
}

// `help` followed by a command path: that command's help, as a help display.
ParseError LevelParser::help_subcommand(std::size_t i) const {
  // Each word after "help" steps one command deeper, and each command reached is defined if it was
  // deferred. With no words after "help", the help page of the current command is shown.
  Command* target = &cmd_;
  for (; i < args_.size(); ++i) {
    // `help help` is the help of the help subcommand itself, as any other path.
    Command* next = target->find_subcommand(args_[i]);
    if (!next) {
      if (!utf8::is_valid(args_[i])) return invalid_utf8(*target);
      std::vector<std::string> tips;
      std::vector<std::string> names;
      for (const Command& sub : target->subcommands()) names.push_back(sub.name());
      if (auto similar = most_similar(args_[i], names))
        tips.push_back("a similar subcommand exists: '" + *similar + "'");
      return make_error(ParseErrorKind::invalid_subcommand,
                        "unrecognized subcommand '" + args_[i] + "'", {}, tips,
                        render_usage(*target));
    }
    define_deferred(*next);
    target = next;
  }
  return ParseError(ParseErrorKind::display_help, render_help(*target));
}

std::optional<ParseError> LevelParser::fill_env_and_defaults() {
  for (std::size_t k = 0; k < all_.size(); ++k) {
    const Arg& arg = (*all_[k]);
    Collected& c = collected_[k];
    // Only arguments that got no value from the command line are filled. The environment is
    // preferred over the default.
    if (!c.values.empty()) continue;
    if (arg.env_name() && arg.env_value()) {
      if (arg.takes_value()) {
        // An environment value is checked as a command-line value would be, delimiter splitting
        // included. For a flag, a set variable makes it "true" whatever its text.
        if (auto error = take_values(k, *arg.env_value())) {
          // A variable set empty where a value is needed: the message names the variable, as
          // the program's other refusals of the environment do.
          if (!arg.env_value()->empty()) return error;
          return make_error(ParseErrorKind::invalid_value,
                            *arg.env_name() + " is empty: set it to a value for '" +
                                arg_display(arg) + "', or unset it");
        }
      } else {
        set_flag(k);
      }
      c.source = ValueSource::env;
    } else if (arg.default_text()) {
      if (arg.takes_value()) {
        // A default for a value-taking argument is checked and split as a given value would be. A
        // flag's default is stored as written, with index 0.
        if (auto error = take_values(k, *arg.default_text())) return error;
      } else {
        c.values = {*arg.default_text()};
        c.indices = {0};
      }
      c.source = ValueSource::default_value;
    }
  }
  return std::nullopt;
}

// The checks run in order: help when nothing was given, a required subcommand, argument conflicts,
// group conflicts, then missing requirements. The first two apply only when no subcommand was
// chosen.
std::optional<ParseError> LevelParser::validate(bool has_subcommand) const {
  if (!has_subcommand && cmd_.is_arg_required_else_help()) {
    bool any = false;
    for (std::size_t k = 0; k < all_.size(); ++k)
      if (!collected_[k].values.empty() && collected_[k].source != ValueSource::default_value)
        any = true;
    if (!any) return ParseError(ParseErrorKind::display_help_on_missing, render_help(cmd_));
  }
  if (!has_subcommand && cmd_.is_subcommand_required()) {
    std::vector<std::string> names;
    for (const Command& sub : cmd_.subcommands()) names.push_back(sub.name());
    return make_error(ParseErrorKind::missing_subcommand,
                      "'" + cmd_.bin_name() + "' requires a subcommand but one was not provided",
                      {"[subcommands: " + join(names, ", ") + "]"}, {}, render_usage(cmd_));
  }

  // An argument id is shown as the argument itself, and a group id as "<--a|--b>" built from its
  // members. Any other id is shown as written.
  auto display_of = [&](std::string_view id) -> std::string {
    if (const Arg* a = cmd_.find_arg(id)) return arg_display(*a);
    if (const ArgGroup* g = cmd_.find_group(id)) {
      std::vector<std::string> parts;
      for (const std::string& m : g->members())
        if (const Arg* a = cmd_.find_arg(m)) parts.push_back(arg_display(*a));
      return "<" + join(parts, "|") + ">";
    }
    return std::string(id);
  };
  // The given members of an argument or group id.
  auto given_of = [&](std::string_view id) -> std::vector<std::string> {
    if (cmd_.find_arg(id)) {
      if (explicit_given(id)) return {std::string(id)};
      return {};
    }
    std::vector<std::string> out;
    if (const ArgGroup* g = cmd_.find_group(id))
      for (const std::string& m : g->members())
        if (explicit_given(m)) out.push_back(m);
    return out;
  };
  auto conflict = [&](std::string_view a, std::string_view b) {
    return make_error(
        ParseErrorKind::argument_conflict,
        "the argument '" + display_of(a) + "' cannot be used with '" + display_of(b) + "'", {}, {},
        render_usage(cmd_));
  };

  // Only explicitly given arguments can conflict, so defaults never cause a conflict. An argument
  // listed as conflicting with itself, directly or through a group, is ignored.
  for (const Arg* argp : all_) {
    const Arg& arg = *argp;
    if (!explicit_given(arg.id())) continue;
    for (const std::string& other : arg.conflicts())
      for (const std::string& m : given_of(other))
        if (m != arg.id()) return conflict(arg.id(), m);
  }
  for (const ArgGroup& group : cmd_.groups()) {
    std::vector<std::string> members = given_of(group.id());
    // A group without multiple that has two members given reports the first two, in member order.
    if (!group.is_multiple() && members.size() > 1) return conflict(members[0], members[1]);
    if (members.empty()) continue;
    for (const std::string& other : group.conflicts())
      for (const std::string& m : given_of(other)) return conflict(members[0], m);
  }

  // Every missing requirement is gathered, each display text once, and all of them are reported
  // together.
  std::vector<std::string> missing;
  auto add_missing = [&](std::string text) {
    if (std::find(missing.begin(), missing.end(), text) == missing.end())
      missing.push_back(std::move(text));
  };
  for (std::size_t k = 0; k < all_.size(); ++k) {
    const Arg& arg = (*all_[k]);
    // Here "present" includes defaults and the environment, so a required argument that has a
    // default is never missing.
    const bool present = !collected_[k].values.empty();
    if (!present && arg.is_required()) add_missing(arg_display(arg));
    // required_unless is met when any of the listed arguments or groups was given explicitly.
    if (!present && !arg.required_unless().empty()) {
      bool any = false;
      for (const std::string& other : arg.required_unless())
        if (!given_of(other).empty()) any = true;
      if (!any) add_missing(arg_display(arg));
    }
    if (explicit_given(arg.id()))
      for (const std::string& needed : arg.requirements())
        if (given_of(needed).empty()) add_missing(display_of(needed));
  }
  for (const ArgGroup& group : cmd_.groups()) {
    const bool any = !given_of(group.id()).empty();
    if (group.is_required() && !any) add_missing(display_of(group.id()));
    if (any)
      for (const std::string& needed : group.requirements())
        if (given_of(needed).empty()) add_missing(display_of(needed));
  }
  if (!missing.empty()) {
    std::vector<std::string> lines = missing;
    std::string message = "the following required arguments were not provided:";
    return make_error(ParseErrorKind::missing_required_argument, message, lines, {},
                      required_usage(cmd_));
  }
  return std::nullopt;
}

// Each word in turn goes to: the first "--", a pending option, a long option, a short cluster, a
// subcommand name, the next positional, or else an error.
Parsed<Matches> LevelParser::run(std::size_t i) {
  bool trailing = false;
  std::optional<SubcommandMatches> sub;
  while (i < args_.size()) {
    const std::string& word = args_[i];
    // Only the first "--" switches on trailing mode; a later "--" is taken as a positional value.
    if (!trailing && word == "--") {
      trailing = true;
      pending_.reset();
      ++i;
      continue;
    }
    const bool option_like = !trailing && looks_like_option(word);
    if (pending_) {
      // A pending option takes plain words until it is full. An option-like word ends it unless
      // hyphen_values is set, and then the word is parsed as an option.
      if (!option_like || (*all_[*pending_]).hyphen_values()) {
        if (auto error = take_values(*pending_, word)) return parse_fail(*error);
        if (collected_[*pending_].values.size() >= (*all_[*pending_]).max_values())
          pending_.reset();
        ++i;
        continue;
      }
      pending_.reset();
    }
    // option_like already ensures at least two characters, so word[1] can be read.
    if (option_like && word[1] == '-') {
      if (auto error = long_option(i)) return parse_fail(*error);
      continue;
    }
    if (option_like) {
      if (auto error = short_options(i)) return parse_fail(*error);
      continue;
    }
    // Subcommand names are checked before positionals, but only outside trailing mode. They are
    // also not checked once a non-global argument has been given while arguments conflict with
    // subcommands.
    if (!trailing && !cmd_.subcommands().empty() &&
        !(cmd_.is_args_conflicts_with_subcommands() && valid_arg_found_)) {
      if (Command* next = cmd_.find_subcommand(word)) {
        if (next->name() == "help") return parse_fail(help_subcommand(i + 1));
        define_deferred(*next);
        LevelParser child(*next, args_, root_);
        // The child level parses the rest of the line and is validated first. The break then ends
        // this level's word loop.
        auto matches = child.run(i + 1);
        if (!matches) return matches;
        sub = SubcommandMatches{next->name(), std::move(*matches)};
        break;
      }
    }
    if (positional_slot_ < positionals_.size()) {
      const std::size_t index = positionals_[positional_slot_];
      if (auto error = occurrence(index)) return parse_fail(*error);
      if (auto error = take_values(index, word)) return parse_fail(*error);
      // A positional is filled word by word until it holds max_values values, then the next
      // positional begins.
      if ((*all_[index]).max_values() <= collected_[index].values.size()) ++positional_slot_;
      ++i;
      continue;
    }
    return parse_fail(unexpected_word(word));
  }

  // Environment values and defaults are filled only after every word has been read, so validation
  // sees the complete level.
  if (auto error = fill_env_and_defaults()) return parse_fail(*error);
  if (auto error = validate(sub.has_value())) return parse_fail(*error);

  Matches matches;
  for (std::size_t k = 0; k < all_.size(); ++k) {
    Collected& c = collected_[k];
    if (c.values.empty()) continue;
    // Only arguments holding at least one value appear in the matches.
    matches.set_values((*all_[k]).id(), std::move(c.values), std::move(c.indices), c.source);
  }
  if (sub) matches.set_subcommand(std::move(sub->name), std::move(sub->matches));
  return matches;
}

// The chain of matches from the program down to the chosen command.
std::vector<Matches*> chain_of(Matches& root) {
  std::vector<Matches*> chain{&root};
  while (const SubcommandMatches* sub = chain.back()->subcommand())
    chain.push_back(const_cast<Matches*>(&sub->matches));
  return chain;
}

// Global options given at any depth count everywhere: the deepest value given on the command
// line wins, then the deepest from the environment, then the default.
void propagate_globals(const Command& root, Matches& matches) {
  std::vector<Matches*> chain = chain_of(matches);
  for (const Arg& arg : root.args()) {
    if (!arg.is_global()) continue;
    const Matches* best = nullptr;
    int best_rank = -1;
    for (const Matches* level : chain) {
      auto source = level->source(arg.id());
      if (!source) continue;
      const int rank = *source == ValueSource::command_line ? 2
                       : *source == ValueSource::env        ? 1
                                                            : 0;
      if (rank >= best_rank) {
        best_rank = rank;
        best = level;
      }
    }
    if (!best) continue;
    auto values = best->raw_values(arg.id());
    auto indices = best->value_indices(arg.id());
    const ValueSource source = *best->source(arg.id());
    std::vector<std::string> v(values.begin(), values.end());
    std::vector<std::uint16_t> x(indices.begin(), indices.end());
    for (Matches* level : chain) level->set_values(arg.id(), v, x, source);
  }
}

}  // namespace

Parsed<Matches> parse(Command& root, std::span<const std::string> args) {
  finalize(root);
  // args[0] is taken as the bin name when it differs, and set_bin_name renames the whole tree to
  // match.
  if (!args.empty() && args[0] != root.bin_name()) root.set_bin_name(args[0]);
  LevelParser parser(root, args, root);
  // Parsing starts at index 1, past the program name. An empty argument list reads no words.
  auto matches = parser.run(1);
  if (!matches) return matches;
  propagate_globals(root, *matches);
  return matches;
}

}  // namespace ov::cli

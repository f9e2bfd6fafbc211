#pragma once
// One argument of a command-line definition, built declaratively:
//
//   Arg("revision").long_name("revision").value_name("REVISION").integer(IntWidth::u64)
//       .help("Revision (default: the latest)")
//
// An argument with neither a long nor a short name is positional; positionals take their places
// in the order they are added to the command. The same table serves parsing, help, usage and the
// command registry.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ov::cli {

// What an argument does with what it is given.
enum class ArgAction : std::uint8_t {
  set,       // stores its values; may be given once
  append,    // appends the values of every occurrence
  set_true,  // an on/off flag: true when given, default "false"
  help,      // the built-in -h/--help flag
  version,   // the built-in -V/--version flag
};

// What form a value must have; checked while parsing.
enum class ValueKind : std::uint8_t {
  text,     // valid UTF-8, possibly empty
  name,     // valid UTF-8, not empty: it names an object, a member, a host, ...
  path,     // any bytes, but not empty
  integer,  // a decimal integer of a width, within a range
};

// The width of an integer argument; it sets the default range and how the text is read.
enum class IntWidth : std::uint8_t { u8, u16, u32, u64, i32, i64 };

// How many values one occurrence takes when no bound is set.
inline constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

class Arg {
 public:
  explicit Arg(std::string id) : id_(std::move(id)) {}

  // --- Definition (each returns the argument for chaining) ---
  Arg& short_name(char letter);
  Arg& long_name(std::string name);  // without the two dashes
  Arg& value_name(std::string name);
  Arg& help(std::string text);
  Arg& required(bool yes = true);
  Arg& action(ArgAction action);
  Arg& flag() { return action(ArgAction::set_true); }  // takes no value
  Arg& append() { return action(ArgAction::append); }  // repeatable, values collected
  // Values per occurrence; (1, unbounded) runs up to the next option.
  Arg& num_args(std::size_t min, std::size_t max);
  Arg& value_delimiter(char delimiter);  // each value is cut at this character
  // A text list: the value must equal one entry; the value stays text.
  Arg& possible_values(std::vector<std::string> values);
  // A value enumeration: as a text list, but read back as the entry's index (an enum value).
  Arg& value_enum(std::vector<std::string> values);
  Arg& path();  // a path: any bytes, not empty
  // A name of something (an object, a member, a team, the object being created): valid UTF-8,
  // not empty, since an empty one names nothing and would aim a request at no one.
  Arg& name();
  // A decimal integer of the width, within its whole range or within [low, high].
  Arg& integer(IntWidth width);
  Arg& integer_range(IntWidth width, std::int64_t low, std::int64_t high);
  Arg& default_value(std::string text);  // used when not given; checked like a given value
  // Takes its value from this environment variable when not given (read when defined).
  Arg& env(std::string variable);
  Arg& hide_env_values();               // help names the variable but never shows its value
  // A URL, which may hold a login: help shows its environment value in the form every message
  // shows a URL in (`url::shown_url`), never a password.
  Arg& url();
  Arg& global();                        // accepted before or after subcommands, at any depth
  Arg& hidden();                        // left out of help and the registry
  Arg& allow_hyphen_values();           // a value may begin with "-" ("-last_seen_at")
  Arg& allow_negative_numbers();        // a value may be a negative number given as the next word
  Arg& conflicts_with(std::string id);  // an argument or group id; holds both ways
  Arg& requires_arg(std::string id);    // when given, `id` must be given too
  Arg& required_unless_present(std::string id);
  Arg& group(std::string group_id);  // member of that group (created when missing)

  // --- Reading the definition ---
  const std::string& id() const { return id_; }
  const std::optional<char>& short_letter() const { return short_; }
  const std::optional<std::string>& long_text() const { return long_; }
  bool is_positional() const { return !short_ && !long_; }
  // The value name: the set one, else the id in upper case.
  std::string value_name_or_id() const;
  const std::string& help_text() const { return help_; }
  bool is_required() const { return required_; }
  ArgAction get_action() const { return action_; }
  bool takes_value() const { return action_ == ArgAction::set || action_ == ArgAction::append; }
  std::size_t min_values() const;
  std::size_t max_values() const;
  std::optional<char> delimiter() const { return delimiter_; }
  const std::vector<std::string>& possible() const { return possible_; }
  bool is_enum() const { return enum_; }
  ValueKind kind() const { return kind_; }
  IntWidth int_width() const { return width_; }
  std::int64_t int_low() const { return low_; }
  std::int64_t int_high() const { return high_; }
  const std::optional<std::string>& default_text() const { return default_; }
  const std::optional<std::string>& env_name() const { return env_; }
  const std::optional<std::string>& env_value() const { return env_value_; }
  bool env_values_hidden() const { return hide_env_values_; }
  bool is_url() const { return url_; }
  bool is_global() const { return global_; }
  bool is_hidden() const { return hidden_; }
  bool hyphen_values() const { return hyphen_values_; }
  bool negative_numbers() const { return negative_numbers_; }
  const std::vector<std::string>& conflicts() const { return conflicts_; }
  const std::vector<std::string>& requirements() const { return requires_; }
  const std::vector<std::string>& required_unless() const { return required_unless_; }
  const std::vector<std::string>& groups() const { return groups_; }

 private:
  std::string id_;
  std::optional<char> short_;
  std::optional<std::string> long_;
  std::string value_name_;
  std::string help_;
  std::vector<std::string> possible_;
  std::optional<std::string> default_;
  std::optional<std::string> env_;
  std::optional<std::string> env_value_;
  std::vector<std::string> conflicts_;
  std::vector<std::string> requires_;
  std::vector<std::string> required_unless_;
  std::vector<std::string> groups_;
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
  std::size_t min_ = 0;  // 0 and 0: the action's own count
  std::size_t max_ = 0;
  std::optional<char> delimiter_;
  ArgAction action_ = ArgAction::set;
  ValueKind kind_ = ValueKind::text;
  IntWidth width_ = IntWidth::u64;
  bool required_ = false;
  bool enum_ = false;
  bool hide_env_values_ = false;
  bool url_ = false;
  bool global_ = false;
  bool hidden_ = false;
  bool hyphen_values_ = false;
  bool negative_numbers_ = false;
};

// A named set of arguments with a rule over them.
class ArgGroup {
 public:
  explicit ArgGroup(std::string id) : id_(std::move(id)) {}

  ArgGroup& arg(std::string id);
  ArgGroup& multiple(bool yes);         // several members at once (default: at most one)
  ArgGroup& required(bool yes = true);  // at least one member must be given
  ArgGroup& conflicts_with(std::string id);
  ArgGroup& requires_arg(std::string id);

  const std::string& id() const { return id_; }
  const std::vector<std::string>& members() const { return args_; }
  bool is_multiple() const { return multiple_; }
  bool is_required() const { return required_; }
  const std::vector<std::string>& conflicts() const { return conflicts_; }
  const std::vector<std::string>& requirements() const { return requires_; }

 private:
  std::string id_;
  std::vector<std::string> args_;
  std::vector<std::string> conflicts_;
  std::vector<std::string> requires_;
  bool multiple_ = false;
  bool required_ = false;
};

}  // namespace ov::cli

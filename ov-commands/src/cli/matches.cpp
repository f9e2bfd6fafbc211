// The values of a parse, stored as the checked texts, and their typed readers.

#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

Matches::Matches() = default;
Matches::Matches(Matches&&) noexcept = default;
Matches& Matches::operator=(Matches&&) noexcept = default;
Matches::~Matches() = default;

// The nested subcommand matches are held by unique_ptr, so the copy builds a new SubcommandMatches
// from the source's rather than sharing it.
Matches::Matches(const Matches& other) : entries_(other.entries_) {
  if (other.subcommand_) subcommand_ = std::make_unique<SubcommandMatches>(*other.subcommand_);
}

Matches& Matches::operator=(const Matches& other) {
  if (this != &other) {
    entries_ = other.entries_;
    subcommand_ =
        other.subcommand_ ? std::make_unique<SubcommandMatches>(*other.subcommand_) : nullptr;
  }
  return *this;
}

// This is a linear search by id. Ids stay unique because set_values and add_values update an
// existing entry instead of adding a second one.
const Matches::Entry* Matches::find(std::string_view id) const {
  for (const Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

Matches::Entry* Matches::find(std::string_view id) {
  for (Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

// True for any source, defaults included, as long as the entry holds at least one value.
bool Matches::contains(std::string_view id) const {
  const Entry* e = find(id);
  return e && !e->values.empty();
}

// False for values that came only from a default. True for command-line and environment values,
// even if the value list is empty.
bool Matches::given(std::string_view id) const {
  const Entry* e = find(id);
  return e && e->source != ValueSource::default_value;
}

std::optional<ValueSource> Matches::source(std::string_view id) const {
  const Entry* e = find(id);
  if (!e) return std::nullopt;
  return e->source;
}

// The span views the entry's own vector. Any later set_values or add_values that adds a new entry
// can reallocate entries_, so the span must not outlive such calls.
std::span<const std::string> Matches::raw_values(std::string_view id) const {
  const Entry* e = find(id);
  if (!e) return {};
  return e->values;
}

// For an argument with possible values, each index is the value's position in that list; otherwise
// the index is 0. There is one index per value.
std::span<const std::uint16_t> Matches::value_indices(std::string_view id) const {
  const Entry* e = find(id);
  if (!e) return {};
  return e->indices;
}

// Returns the first value. A missing entry, or one without values, becomes a missing_required
// error named by the raw id.
Parsed<std::string> Matches::text(std::string_view id) const {
  auto value = optional_text(id);
  if (!value) return parse_fail(ParseError::missing_required(id));
  return std::move(*value);
}

std::optional<std::string> Matches::optional_text(std::string_view id) const {
  const Entry* e = find(id);
  if (!e || e->values.empty()) return std::nullopt;
  return e->values.front();
}

// Returns every value in the order taken. An id that was never stored gives an empty list, not an
// error.
std::vector<std::string> Matches::texts(std::string_view id) const {
  const Entry* e = find(id);
  if (!e) return {};
  return e->values;
}

Parsed<std::filesystem::path> Matches::path(std::string_view id) const {
  auto value = optional_path(id);
  if (!value) return parse_fail(ParseError::missing_required(id));
  return std::move(*value);
}

std::optional<std::filesystem::path> Matches::optional_path(std::string_view id) const {
  const Entry* e = find(id);
  if (!e || e->values.empty()) return std::nullopt;
  return std::filesystem::path(e->values.front());
}

std::vector<std::filesystem::path> Matches::paths(std::string_view id) const {
  std::vector<std::filesystem::path> out;
  if (const Entry* e = find(id))
    for (const std::string& v : e->values) out.emplace_back(v);
  return out;
}

// True only when the first value is exactly "true". set_true flags that were not given carry the
// "false" default added by finalize_node.
Parsed<bool> Matches::flag(std::string_view id) const {
  const Entry* e = find(id);
  if (!e || e->values.empty()) return parse_fail(ParseError::missing_required(id));
  return e->values.front() == "true";
}

const SubcommandMatches* Matches::subcommand() const { return subcommand_.get(); }

std::optional<std::string_view> Matches::subcommand_name() const {
  if (!subcommand_) return std::nullopt;
  return std::string_view(subcommand_->name);
}

// Replaces any existing values, indices and source for the id. Otherwise a new entry is appended.
void Matches::set_values(std::string_view id, std::vector<std::string> values,
                         std::vector<std::uint16_t> indices, ValueSource source) {
  if (Entry* e = find(id)) {
    e->values = std::move(values);
    e->indices = std::move(indices);
    e->source = source;
    return;
  }
  entries_.push_back(Entry{std::string(id), std::move(values), std::move(indices), source});
}

// Appends to any existing values. The source is overwritten by the latest call, so the last
// addition decides it.
void Matches::add_values(std::string_view id, std::span<const std::string> values,
                         std::span<const std::uint16_t> indices, ValueSource source) {
  Entry* e = find(id);
  if (!e) {
    entries_.push_back(Entry{std::string(id), {}, {}, source});
    e = &entries_.back();
  }
  e->values.insert(e->values.end(), values.begin(), values.end());
  e->indices.insert(e->indices.end(), indices.begin(), indices.end());
  e->source = source;
}

// Only one subcommand is held: a second call replaces the first.
void Matches::set_subcommand(std::string name, Matches matches) {
  subcommand_ =
      std::make_unique<SubcommandMatches>(SubcommandMatches{std::move(name), std::move(matches)});
}

std::vector<std::string_view> Matches::ids() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.id);
  return out;
}

// One leading '+' is dropped, and the whole remaining text must be digits that from_chars
// consumes. "12x" gives nullopt, and so does a value outside the 64-bit range.
std::optional<std::int64_t> Matches::to_signed(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> Matches::to_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A '-' is refused before parsing, so "-0" gives nullopt too.
  if (!text.empty() && text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace ov::cli

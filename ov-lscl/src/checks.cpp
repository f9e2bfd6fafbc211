/*
 * Walks a parsed configuration once, in text order, and returns the first rule it breaks as an
 * error placed by byte offset. check_config builds one Checker for all sections, so the set of ids
 * it has seen spans every section. statements descends through branch clauses and bodies, checks
 * each clause's condition found by its offset in the condition table, and sends each plugin
 * statement through plugin and then id_rule. plugin hands every setting to value, which descends
 * into arrays, hashes and nested plugins, while number and condition apply the numeric and
 * operator rules; values_equal compares values as written and serves the codec rule.
 */
#include "checks.hpp"

#include <set>
#include <string>
#include <vector>

#include "ov/lscl/values.hpp"

namespace ov::lscl {

namespace {

class Checker {
 public:
  Checker(const ConditionTable& conditions, std::string_view text, bool support_escapes)
      : conditions_(conditions), text_(text), support_escapes_(support_escapes) {}

  std::optional<LsclParseError> statements(const std::vector<LsclStatement>& list,
                                            LsclSectionKind kind);

 private:
  std::optional<LsclParseError> plugin(const LsclPlugin& p, const LsclSectionKind* kind);
  std::optional<LsclParseError> id_rule(const LsclPlugin& p);
  std::optional<LsclParseError> value(const LsclValue& v, std::size_t offset);
  std::optional<LsclParseError> number(const std::string& text, std::size_t offset);
  std::optional<LsclParseError> condition(const LsclCondition& c);

  LsclParseError error(std::size_t offset, std::string message) const {
    return error_at(text_, offset, std::move(message));
  }

  // Held by reference, so a Checker must not outlive the table it was given; check_config keeps it
  // local.
  const ConditionTable& conditions_;
  std::string_view text_;
  bool support_escapes_;
  // Ids taken by earlier plugins of any section, so the same id in an input and again in an output
  // fails.
  std::set<std::string> seen_ids_;
};

std::optional<LsclParseError> Checker::statements(const std::vector<LsclStatement>& list,
                                                  LsclSectionKind kind) {
  for (const LsclStatement& st : list) {
    if (const auto* b = std::get_if<LsclBranch>(&st.node)) {
      for (const LsclClause& c : b->clauses) {
        // The parser files each clause's condition under the same offset it stores in
        // condition_offset, so this lookup finds it.
        if (auto found = conditions_.find(c.condition_offset); found != conditions_.end())
          if (auto e = condition(found->second)) return e;
        if (auto e = statements(c.body, kind)) return e;
      }
      if (b->else_body)
        if (auto e = statements(*b->else_body, kind)) return e;
    } else {
      // Only plugins standing as statements get the section kind and the id rule; a nested plugin
      // reached through value gets neither.
      const auto& p = std::get<LsclPlugin>(st.node);
      if (auto e = plugin(p, &kind)) return e;
      if (auto e = id_rule(p)) return e;
    }
  }
  return std::nullopt;
}

std::optional<LsclParseError> Checker::id_rule(const LsclPlugin& p) {
  const LsclAttribute* id = nullptr;
  // With id => aa and id => bb in one plugin there is no id at all, so neither name is compared
  // with other plugins.
  for (const LsclAttribute& a : p.attributes) {
    if (a.name != "id") continue;
    if (id) return std::nullopt;  // given more than once: not an id
    id = &a;
  }
  if (!id) return std::nullopt;
  std::string text;
  switch (id->value.kind) {
    case LsclValue::Kind::bareword:
    case LsclValue::Kind::number: text = id->value.text; break;
    // Quotes are dropped and escapes resolved only when support_escapes is on, so id => "aa" and
    // id => aa collide; with escapes on, "a\"" and 'a"' both give a" and collide too.
    case LsclValue::Kind::string: text = unescape(id->value.text, support_escapes_); break;
    // Arrays, hashes and plugin blocks never enter the set.
    default: return std::nullopt;
  }
  // The error points at the name of the later plugin; the earlier one keeps the id.
  if (!seen_ids_.insert(text).second)
    return error(p.offset, "Config has duplicate Ids: " + text);
  return std::nullopt;
}

std::optional<LsclParseError> Checker::plugin(const LsclPlugin& p, const LsclSectionKind* kind) {
  // A quoted name keeps its quotes in the tree, so the message shows them around the name.
  if (!p.name.empty() && (p.name.front() == '"' || p.name.front() == '\''))
    return error(p.offset, "Couldn't find any plugin named " + p.name);
  // kind is null for a nested plugin and filter plugins are exempt, so the codec rule covers only
  // input and output statements.
  if (kind && *kind != LsclSectionKind::filter) {
    const LsclAttribute* first = nullptr;
    for (const LsclAttribute& a : p.attributes) {
      if (a.name != "codec") continue;
      if (!first) {
        first = &a;
      } else if (!values_equal(first->value, a.value)) {
        return error(a.offset, "Multiple codec blocks found for the " +
                                   std::string(section_name(*kind)) + " plugin " + p.name);
      }
    }
  }
  // Runs after the codec rule, so a codec conflict is reported before any bad number inside the
  // settings.
  for (const LsclAttribute& a : p.attributes)
    if (auto e = value(a.value, a.offset)) return e;
  return std::nullopt;
}

std::optional<LsclParseError> Checker::value(const LsclValue& v, std::size_t offset) {
  switch (v.kind) {
    case LsclValue::Kind::plugin: return plugin(*v.plugin, nullptr);
    case LsclValue::Kind::bareword:
    case LsclValue::Kind::string: return std::nullopt;
    case LsclValue::Kind::number: return number(v.text, offset);
    // Items get no offset of their own; any error inside an array or hash points at the setting.
    case LsclValue::Kind::array:
      for (const LsclValue& item : v.items)
        if (auto e = value(item, offset)) return e;
      return std::nullopt;
    case LsclValue::Kind::hash: {
      std::set<std::string> keys;
      for (const LsclHashEntry& entry : v.entries) {
        std::string key = entry.key.text;
        // A string key is wrapped in its opening quote, so "aa", 'aa' and aa are three different
        // keys while "aa" twice is a duplicate, shown with its quotes.
        if (entry.key.kind == LsclHashKey::Kind::string)
          key = std::string(1, entry.key.quote) + key + entry.key.quote;
        if (!keys.insert(key).second)
          return error(offset, "Duplicate keys found in your configuration: [" + key + "]");
        // Number keys pass the same rule as number values, so 09 => x fails.
        if (entry.key.kind == LsclHashKey::Kind::number)
          if (auto e = number(key, offset)) return e;
        if (auto e = value(entry.value, offset)) return e;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Logstash reads numbers with a leading zero as octal and refuses a trailing point.
std::optional<LsclParseError> Checker::number(const std::string& text, std::size_t offset) {
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
  bool invalid = false;
  if (const auto point = rest.find('.'); point != std::string_view::npos) {
    // With a point, only a point as last character fails: 1. fails, while 1.5 and 0.5 pass with no
    // octal check on the digits before it.
    invalid = point + 1 == rest.size();
  } else {
    // Without a point, two or more characters starting with 0 and holding an 8 or 9 fail: 08 and
    // 019 fail, 0, 07 and 10 pass.
    invalid = rest.size() >= 2 && rest.front() == '0' &&
              rest.find_first_not_of("01234567") != std::string_view::npos;
  }
  if (invalid) return error(offset, "invalid number " + text);
  return std::nullopt;
}

std::optional<LsclParseError> Checker::condition(const LsclCondition& c) {
  // xor and nand may only stand alone: a xor b passes, while a and b xor c fails, and so does a
  // xor b xor c, as two operators of any kind are enough.
  if (c.operators.size() >= 2) {
    for (std::string_view op : c.operators) {
      if (op == "xor" || op == "nand")
        return error(c.offset, "Unexpected operator " + std::string(op) +
                                   ": xor and nand cannot be combined with another boolean "
                                   "operator without parentheses");
    }
  }
  for (const LsclExpression& e : c.expressions) {
    switch (e.kind) {
      case LsclExpression::Kind::group:
      case LsclExpression::Kind::not_group:
        // The parser stores one condition in inner for both group kinds; it is checked with the
        // same rules, so (a xor b) and c passes.
        if (auto err = condition(e.inner.front())) return err;
        break;
      case LsclExpression::Kind::not_selector: break;
      case LsclExpression::Kind::membership:
      case LsclExpression::Kind::comparison:
      case LsclExpression::Kind::value:
        // Only number operands are checked; strings, selectors, arrays and method calls pass here.
        for (const LsclRvalue& r : e.operands)
          if (r.kind == LsclRvalue::Kind::number)
            if (auto err = number(r.number, r.offset)) return err;
        break;
      case LsclExpression::Kind::regex_match: {
        // Only the left operand is kept for a match, so the pattern itself is never checked.
        const LsclRvalue& left = e.operands.front();
        if (left.kind == LsclRvalue::Kind::number)
          if (auto err = number(left.number, left.offset)) return err;
        // A string or number on the left passes once the number rule holds; [1,2] =~ /x/ fails at
        // the condition's start with Expected a selector, not an array.
        const char* what = left.kind == LsclRvalue::Kind::array         ? "an array"
                           : left.kind == LsclRvalue::Kind::method_call ? "a method call"
                           : left.kind == LsclRvalue::Kind::regexp      ? "a regexp"
                                                                        : nullptr;
        if (what) return error(c.offset, std::string("Expected a selector, not ") + what);
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Compares as written, not by meaning: 1 and 1.0 differ, "aa" and 'aa' differ, hash entries must
// match in order, and plugins compare name, offset and each setting with its offset, so only a
// block compared with itself is equal.
bool values_equal(const LsclValue& a, const LsclValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case LsclValue::Kind::bareword:
    case LsclValue::Kind::number: return a.text == b.text;
    case LsclValue::Kind::string: return a.quote == b.quote && a.text == b.text;
    case LsclValue::Kind::array:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!values_equal(a.items[i], b.items[i])) return false;
      return true;
    case LsclValue::Kind::hash:
      if (a.entries.size() != b.entries.size()) return false;
      for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const LsclHashKey& ka = a.entries[i].key;
        const LsclHashKey& kb = b.entries[i].key;
        if (ka.kind != kb.kind || ka.text != kb.text) return false;
        if (ka.kind == LsclHashKey::Kind::string && ka.quote != kb.quote) return false;
        if (!values_equal(a.entries[i].value, b.entries[i].value)) return false;
      }
      return true;
    case LsclValue::Kind::plugin: {
      const LsclPlugin& pa = *a.plugin;
      const LsclPlugin& pb = *b.plugin;
      if (pa.name != pb.name || pa.offset != pb.offset ||
          pa.attributes.size() != pb.attributes.size())
        return false;
      for (std::size_t i = 0; i < pa.attributes.size(); ++i) {
        const LsclAttribute& x = pa.attributes[i];
        const LsclAttribute& y = pb.attributes[i];
        if (x.name != y.name || x.offset != y.offset || !values_equal(x.value, y.value))
          return false;
      }
      return true;
    }
  }
  // Reached only by a kind outside the enumeration.
  return false;
}

std::optional<LsclParseError> check_config(const LsclConfig& config,
                                           const ConditionTable& conditions,
                                           std::string_view text, bool support_escapes) {
  Checker checker(conditions, text, support_escapes);
  // Stops at the first section with an error, so at most one error is returned.
  for (const LsclSection& s : config.sections)
    if (auto e = checker.statements(s.statements, s.kind)) return e;
  return std::nullopt;
}

}  // namespace ov::lscl

// The comments of a spec file by key path, gathered from the tokens of the loader's TOML lexer
// (no TOML library hands out comments with the items they stand by).
//
// Comment lines above an entry belong to the entry's whole key path: above a dotted-key line
// `a.b = 1` they belong to (a, b), the value they annotate, not to the implicit table a (which
// would merge the comments of every `a.x` line of one table). Comments on a header line and
// inside multi-line arrays and inline tables are dropped.
#include <map>

#include "ov/core/utf8.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/toml_lexer.hpp"

namespace ov::canonical {

namespace {

using toml::Token;
using toml::TokenKind;

bool is_key(const Token& token) {
  return token.key && (token.kind == TokenKind::bare_key || token.kind == TokenKind::string);
}

class Collector {
 public:
  explicit Collector(std::string_view text) : lexer_(text) {}

  // False when the text does not lex or its keys do not decode.
  bool run() {
    for (;;) {
      auto token = lexer_.next();
      if (!token) return false;
      switch (token->kind) {
        case TokenKind::end: comments_.trailing = std::move(pending_); return true;
        case TokenKind::newline:
          if (depth_ == 0) line_state_ = LineState::fresh;
          break;
        case TokenKind::comment:
          if (depth_ == 0) comment(token->text);
          break;
        case TokenKind::array_open:
        case TokenKind::inline_open: ++depth_; break;
        case TokenKind::array_close:
        case TokenKind::inline_close:
          if (depth_ > 0) --depth_;
          break;
        case TokenKind::table_open:
        case TokenKind::array_table_open:
          if (!header(token->kind == TokenKind::array_table_open)) return false;
          break;
        default:
          if (depth_ == 0 && is_key(*token) && line_state_ == LineState::fresh) {
            if (!entry(*token)) return false;
          }
          break;
      }
    }
  }

  CanonicalComments take() { return std::move(comments_); }

 private:
  // What stood earlier on the current line.
  enum class LineState : std::uint8_t { fresh, header, value };

  void comment(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    switch (line_state_) {
      case LineState::fresh: pending_.emplace_back(trimmed); break;
      case LineState::value: comments_.after[last_entry_] = std::string(trimmed); break;
      case LineState::header: break;
    }
  }

  void take_pending(const KeyPath& path) {
    if (pending_.empty()) return;
    auto& lines = comments_.above[path];
    lines.insert(lines.end(), std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_.clear();
  }

  // The segments of a key up to the token that ends it (`=` or a header's close).
  bool key_segments(Token first, std::vector<std::string>& segments, Token& stop) {
    for (Token token = first;;) {
      if (is_key(token)) {
        auto text = toml::key_text(token);
        if (!text) return false;
        segments.push_back(std::move(*text));
      } else if (token.kind != TokenKind::dot) {
        stop = token;
        return true;
      }
      auto next = lexer_.next();
      if (!next) return false;
      token = *next;
    }
  }

  bool header(bool array) {
    auto first = lexer_.next();
    if (!first) return false;
    std::vector<std::string> segments;
    Token stop;
    if (!key_segments(*first, segments, stop) || segments.empty()) return false;
    KeyPath path;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      path.push_back(std::move(segments[i]));
      const auto count = array_counts_.find(path);
      if (i + 1 < segments.size()) {
        if (count != array_counts_.end()) path.push_back(std::to_string(count->second - 1));
      } else if (array) {
        path.push_back(std::to_string(array_counts_[path]++));
      }
    }
    take_pending(path);
    table_ = std::move(path);
    line_state_ = LineState::header;
    return true;
  }

  bool entry(const Token& first) {
    std::vector<std::string> segments;
    Token stop;
    if (!key_segments(first, segments, stop) || stop.kind != TokenKind::equals) return false;
    KeyPath path = table_;
    path.insert(path.end(), std::make_move_iterator(segments.begin()),
                std::make_move_iterator(segments.end()));
    take_pending(path);
    last_entry_ = std::move(path);
    line_state_ = LineState::value;
    return true;
  }

  toml::Lexer lexer_;
  CanonicalComments comments_;
  std::vector<std::string> pending_;
  KeyPath table_;
  KeyPath last_entry_;
  std::map<KeyPath, std::size_t> array_counts_;
  LineState line_state_ = LineState::fresh;
  int depth_ = 0;  // open brackets and braces of the value being read
};

}  // namespace

CanonicalComments collect_comments(std::string_view text) {
  Collector collector(text);
  if (!collector.run()) return {};
  return collector.take();
}

}  // namespace ov::canonical

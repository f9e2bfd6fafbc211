/*
 * Parses JSON text held in a string_view. Reader keeps a byte position, pos_, which every method
 * advances as it consumes text, and a nesting depth, depth_, bounded by max_depth. read_value
 * builds an nlohmann::json without recursion, using an explicit stack of open containers; it can
 * hand each number's text and path to a caller's check and refuse repeated keys through a
 * callback. skip_value checks the same grammar without building anything. Errors carry a line and
 * column worked out from a byte index, and the value_from_* functions read one value and then
 * allow only whitespace after it.
 */
#include "ov/core/json_read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "ov/core/json_text.hpp"
#include "ov/core/utf8.hpp"

namespace ov::json {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Skips the four JSON whitespace bytes, moving pos_ past them but not past the byte it returns.
// That byte comes back as 0 to 255, so it never collides with -1, which marks the end of the text.
int Reader::peek() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return -1;
}

Error Reader::error_at(std::size_t index, std::string_view message) const {
  // Lines count from 1; the column is the number of bytes of the line up to the index.
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return Error::facility(fmt::format("{} at line {} column {}", message, line, column));
}

Error Reader::error(std::string_view message) const { return error_at(pos_, message); }

// Index pos_ + 1 counts the peeked byte itself, so the column is that of the byte not yet taken;
// it is clamped at the end of the text.
Error Reader::peek_error(std::string_view message) const {
  return error_at(std::min(text_.size(), pos_ + 1), message);
}

Result<void> Reader::enter() {
  // The failed increment is undone so that depth_ still counts only the open containers.
  if (++depth_ > max_depth) {
    --depth_;
    return fail(peek_error("recursion limit exceeded"));
  }
  return {};
}

Result<void> Reader::finish() {
  if (peek() != -1) return fail(peek_error("trailing characters"));
  return {};
}

// The caller has already taken the first letter; an error points at the byte that did not match.
Result<void> Reader::parse_ident(std::string_view rest) {
  for (const char want : rest) {
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    if (text_[pos_++] != want) return fail(error("expected ident"));
  }
  return {};
}

Result<unsigned> Reader::hex4() {
  // With too few bytes left, pos_ moves to the end so the error is reported there.
  if (pos_ + 4 > text_.size()) {
    pos_ = text_.size();
    return fail(error("EOF while parsing a string"));
  }
  unsigned n = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(static_cast<unsigned char>(text_[pos_++]));
    if (h < 0) return fail(error("invalid escape"));
    n = n * 16 + static_cast<unsigned>(h);
  }
  return n;
}

// Reads the rest of a string whose opening quote is taken; appends its text to `out` when given.
Result<void> Reader::scan_string(std::string* out) {
  for (;;) {
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
    const auto b = static_cast<unsigned char>(text_[pos_]);
    if (b == '"') {
      ++pos_;
      return {};
    }
    // Raw bytes below 0x20 must be escaped; the error column is that of the offending byte.
    if (b < 0x20) {
      ++pos_;
      return fail(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (b >= 0x80) {
      // A multi-byte UTF-8 sequence is copied unchanged once decode_at accepts it.
      const auto d = utf8::decode_at(text_, pos_);
      if (!d.valid) {
        pos_ += d.length;
        return fail(error("invalid unicode code point"));
      }
      if (out) out->append(text_.substr(pos_, d.length));
      pos_ += d.length;
      continue;
    }
    ++pos_;
    if (b != '\\') {
      if (out) out->push_back(static_cast<char>(b));
      continue;
    }
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
    const char e = text_[pos_++];
    char simple = 0;
    switch (e) {
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      case '/': simple = '/'; break;
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      case 'u': break;
      default: return fail(error("invalid escape"));
    }
    // Simple escapes append their single byte; only the u escape goes on to hex4.
    if (e != 'u') {
      if (out) out->push_back(simple);
      continue;
    }
    auto n = hex4();
    if (!n) return fail(std::move(n.error()));
    char32_t cp = *n;
    // A value in DC00 to DFFF with no leading surrogate before it is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(error("lone leading surrogate in hex escape"));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A leading surrogate must be followed at once by the escape of a trailing one.
      for (const char want : {'\\', 'u'}) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        if (text_[pos_++] != want) return fail(error("unexpected end of hex escape"));
      }
      auto low = hex4();
      if (!low) return fail(std::move(low.error()));
      if (*low < 0xDC00 || *low > 0xDFFF) {
        return fail(error("lone leading surrogate in hex escape"));
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out) utf8::append(*out, cp);
  }
}

Result<std::string> Reader::read_string() {
  // peek skips whitespace first, so a key may be preceded by spaces.
  if (peek() != '"') return fail(peek_error("expected `\"`"));
  ++pos_;
  std::string out;
  auto r = scan_string(&out);
  if (!r) return fail(std::move(r.error()));
  return out;
}

// A number whose leading "-" (if any) is not yet taken.
Result<nlohmann::json> Reader::parse_number() {
  TRY_ASSIGN(const std::string_view literal, scan_number());
  return number_value(literal);
}

// Takes a well-formed number, whose leading "-" (if any) is not yet taken, and gives its text.
Result<std::string_view> Reader::scan_number() {
  // Callers reach this only at a '-' or a digit. Traced cases: "01" fails at the second digit and
  // "0.5" passes; "1.", "1e" and a lone "-" fail at the end of the text.
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
  const char first = text_[pos_++];
  if (first == '0') {
    if (pos_ < text_.size() && is_digit(text_[pos_])) return fail(peek_error("invalid number"));
  } else if (is_digit(first)) {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  } else {
    return fail(error("invalid number"));
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (pos_ >= text_.size()) return fail(peek_error("EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return fail(peek_error("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    if (!is_digit(text_[pos_++])) return fail(error("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

// The value of a number just taken, as written in `literal`.
Result<nlohmann::json> Reader::number_value(std::string_view literal) const {
  // An integer with no '.', 'e' or 'E' becomes uint64 when non-negative, or int64 when its
  // magnitude is at most 2^63. For "-9223372036854775808", n is 2^63 and 0 - n wraps to the same
  // bits, which cast to the int64 minimum. Everything else, including "-0" and integers too big
  // for 64 bits, goes through strtod, and a result that is not finite, as from 1e400, fails.
  const bool negative = literal.front() == '-';
  if (literal.find_first_of(".eE") == std::string_view::npos) {
    const std::string_view magnitude = negative ? literal.substr(1) : literal;
    std::uint64_t n = 0;
    const auto [ptr, ec] =
        std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), n);
    if (ec == std::errc() && ptr == magnitude.data() + magnitude.size()) {
      if (!negative) return nlohmann::json(n);
      // -0 and integers below the signed range are read as floating point.
      if (n != 0 && n <= (std::uint64_t{1} << 63)) {
        return nlohmann::json(static_cast<std::int64_t>(0 - n));
      }
    }
  }
  const std::string copy(literal);
  // strtod needs a NUL-terminated string, which a string_view does not provide.
  const double d = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(d)) return fail(error("number out of range"));
  return nlohmann::json(d);
}

// c is peeked before start is taken, so start already sits past any whitespace. A number written
// without '.', 'e' or 'E' that still came back as floating point, such as "-0" or one beyond 64
// bits, is handed as its original text to number_text instead.
Result<nlohmann::json> Reader::read_value_keeping_integers() {
  const int c = peek();
  const std::size_t start = pos_;
  TRY_ASSIGN(auto value, read_value());
  if ((c == '-' || (c >= '0' && c <= '9')) && value.is_number_float()) {
    const std::string_view text = text_.substr(start, pos_ - start);
    if (text.find_first_of(".eE") == std::string_view::npos) return number_text(text);
  }
  return value;
}

Result<nlohmann::json> Reader::read_value() {
  // One iterative walk (no recursion, so deep input cannot exhaust the stack); each open
  // container is a frame holding the value built so far and the key of its pending member.
  struct Frame {
    nlohmann::json value;
    std::string key;
    bool object;
    bool first = true;
  };
  std::vector<Frame> stack;
  // The steps to the value at hand, kept as the walk goes for the number check (each key copied
  // once, never once per number below it).
  std::vector<PathStep> path;
  // unwind resets depth_ to its value on entry, so a failure deep inside nested containers leaves
  // no levels counted.
  const int base_depth = depth_;
  auto unwind = [&](Error e) {
    depth_ = base_depth;
    return fail(std::move(e));
  };

  for (;;) {
    // A value starts here.
    nlohmann::json value;
    const int c = peek();
    bool opened = false;
    switch (c) {
      case -1: return unwind(peek_error("EOF while parsing a value"));
      // A default-constructed json is already null, so this case needs no assignment.
      case 'n':
        ++pos_;
        if (auto r = parse_ident("ull"); !r) return unwind(std::move(r.error()));
        break;
      case 't':
        ++pos_;
        if (auto r = parse_ident("rue"); !r) return unwind(std::move(r.error()));
        value = true;
        break;
      case 'f':
        ++pos_;
        if (auto r = parse_ident("alse"); !r) return unwind(std::move(r.error()));
        value = false;
        break;
      case '"': {
        ++pos_;
        std::string s;
        if (auto r = scan_string(&s); !r) return unwind(std::move(r.error()));
        value = std::move(s);
        break;
      }
      case '[':
      case '{': {
        // enter runs before the bracket is taken, so the limit error points at the bracket.
        if (auto r = enter(); !r) return unwind(std::move(r.error()));
        ++pos_;
        const bool object = c == '{';
        stack.push_back(
            Frame{object ? nlohmann::json::object() : nlohmann::json::array(), {}, object});
        // path holds one step per open container and is kept only when a check is set.
        if (check_) path.emplace_back();
        opened = true;
        break;
      }
      default:
        if (c == '-' || is_digit(c)) {
          const std::size_t start = pos_;
          auto literal = scan_number();
          if (!literal) return unwind(std::move(literal.error()));
          if (check_) {
            // Array positions are filled just before the check, from the count of elements already
            // attached: in [1,[2,3]] the 3 gets positions 1 and 1. Object keys were stored when
            // they were read.
            for (std::size_t i = 0; i < stack.size(); ++i)
              if (!stack[i].object) path[i].position = stack[i].value.size();
            auto checked = check_(path, *literal, start);
            if (!checked) return unwind(std::move(checked.error()));
            // A value in the check's result replaces the number, an empty result falls through to
            // number_value, and an error aborts.
            if (*checked) {
              value = std::move(**checked);
              break;
            }
          }
          auto n = number_value(*literal);
          if (!n) return unwind(std::move(n.error()));
          value = std::move(*n);
          break;
        }
        return unwind(peek_error("expected value"));
    }

    // Attach finished values to their containers, closing containers that end, until the next
    // element is due or the outermost value is complete.
    for (;;) {
      // A container just opened has nothing to attach yet; its first member, if any, is parsed
      // next.
      if (!opened) {
        // With no open container the value is the whole document; anything after it is left for
        // finish.
        if (stack.empty()) return value;
        Frame& top = stack.back();
        if (top.object) {
          top.value[top.key] = std::move(value);
        } else {
          top.value.push_back(std::move(value));
        }
      }
      opened = false;
      Frame& top = stack.back();
      const int n = peek();
      const char close = top.object ? '}' : ']';
      if (n == -1) {
        return unwind(
            peek_error(top.object ? "EOF while parsing an object" : "EOF while parsing a list"));
      }
      // The closed container becomes the value attached to its parent on the next turn of this
      // loop.
      if (n == close) {
        ++pos_;
        leave();
        value = std::move(top.value);
        stack.pop_back();
        if (check_) path.pop_back();
        continue;
      }
      // No comma comes before the first member; an empty container was already closed above.
      if (top.first) {
        top.first = false;
        if (top.object && n != '"') return unwind(peek_error("key must be a string"));
      } else if (n == ',') {
        ++pos_;
        const int after = peek();
        // Refuses a trailing comma, as in "[1,]".
        if (after == close) return unwind(peek_error("trailing comma"));
        if (after == -1) return unwind(peek_error("EOF while parsing a value"));
        if (top.object && after != '"') return unwind(peek_error("key must be a string"));
      } else {
        return unwind(peek_error(top.object ? "expected `,` or `}`" : "expected `,` or `]`"));
      }
      // For objects the key and colon are read here, and the member's value on the next turn of
      // the outer loop.
      if (top.object) {
        auto key = read_string();
        if (!key) return unwind(std::move(key.error()));
        // A key given twice is refused where the second one ends, when the caller asks so.
        if (duplicate_key_ && top.value.contains(*key))
          return unwind(error(duplicate_key_(*key)));
        top.key = std::move(*key);
        if (check_) path[stack.size() - 1].key = top.key;
        const int colon = peek();
        if (colon == -1) return unwind(peek_error("EOF while parsing an object"));
        if (colon != ':') return unwind(peek_error("expected `:`"));
        ++pos_;
      }
      break;
    }
  }
}

// Has none of read_value's depth limit, number check or duplicate-key check. Numbers still go
// through parse_number, so 1e400 fails here too. just_opened plays the part of Frame::first.
Result<void> Reader::skip_value() {
  // Skipping builds nothing and has no depth limit: a stack of the open containers' kinds.
  std::vector<char> open;
  for (;;) {
    const int c = peek();
    switch (c) {
      case -1: return fail(peek_error("EOF while parsing a value"));
      case 'n':
        ++pos_;
        if (auto r = parse_ident("ull"); !r) return r;
        break;
      case 't':
        ++pos_;
        if (auto r = parse_ident("rue"); !r) return r;
        break;
      case 'f':
        ++pos_;
        if (auto r = parse_ident("alse"); !r) return r;
        break;
      case '"':
        ++pos_;
        if (auto r = scan_string(nullptr); !r) return r;
        break;
      case '[':
      case '{':
        ++pos_;
        // Each open container is stored as the byte that will close it.
        open.push_back(c == '{' ? '}' : ']');
        break;
      default:
        if (c == '-' || is_digit(c)) {
          if (auto n = parse_number(); !n) return fail(std::move(n.error()));
          break;
        }
        return fail(peek_error("expected value"));
    }
    bool just_opened = c == '[' || c == '{';
    for (;;) {
      if (open.empty()) return {};
      const char close = open.back();
      const bool object = close == '}';
      const int n = peek();
      if (n == -1) {
        return fail(
            peek_error(object ? "EOF while parsing an object" : "EOF while parsing a list"));
      }
      if (n == close) {
        ++pos_;
        open.pop_back();
        // After a close, the parent's next element needs a comma.
        just_opened = false;
        continue;
      }
      if (just_opened) {
        if (object && n != '"') return fail(peek_error("key must be a string"));
      } else if (n == ',') {
        ++pos_;
        const int after = peek();
        if (after == close) return fail(peek_error("trailing comma"));
        if (after == -1) return fail(peek_error("EOF while parsing a value"));
        if (object && after != '"') return fail(peek_error("key must be a string"));
      } else {
        return fail(peek_error(object ? "expected `,` or `}`" : "expected `,` or `]`"));
      }
      if (object) {
        ++pos_;
        if (auto r = scan_string(nullptr); !r) return r;
        const int colon = peek();
        if (colon == -1) return fail(peek_error("EOF while parsing an object"));
        if (colon != ':') return fail(peek_error("expected `:`"));
        ++pos_;
      }
      break;
    }
  }
}

// Forwards to value_from_bytes, which reads with a default-constructed NumberCheck and
// DuplicateKey.
Result<nlohmann::json> value_from_str(std::string_view text) { return value_from_bytes(text); }

Result<nlohmann::json> value_from_bytes(std::string_view bytes) {
  return value_from_str(bytes, NumberCheck{});
}

Result<nlohmann::json> value_from_str(std::string_view text, const NumberCheck& check) {
  return value_from_str(text, check, DuplicateKey{});
}

Result<nlohmann::json> value_from_str(std::string_view text, const NumberCheck& check,
                                      const DuplicateKey& duplicate_key) {
  Reader reader(text, check, duplicate_key);
  auto value = reader.read_value();
  if (!value) return value;
  // Only whitespace may follow the value, so "1 2" fails with trailing characters.
  if (auto end = reader.finish(); !end) return fail(std::move(end.error()));
  return value;
}

}  // namespace ov::json

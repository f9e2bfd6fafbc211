// Properties of the line diff on seeded random texts: as few changed lines as a plain greedy
// Myers finds, a sound edit script, a unified diff that turns the old text into the new one, and
// hunks that rebuild the other side.
#include "ov/commands/workcopy/line_diff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "ov/commands/workcopy/diff_text.hpp"
#include "ov/commands/workcopy/merge3.hpp"

namespace ov::workcopy {
namespace {

using Lines = std::vector<std::string_view>;

// The length of a shortest edit script (removed plus inserted lines), by the greedy forward
// search over all diagonals, without any shortcut.
std::size_t reference_edit_length(const Lines& a, const Lines& b) {
  const auto n = static_cast<std::ptrdiff_t>(a.size()), m = static_cast<std::ptrdiff_t>(b.size());
  const std::ptrdiff_t max = n + m;
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max + 3), 0);
  auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
    return v[static_cast<std::size_t>(k + max + 1)];
  };
  for (std::ptrdiff_t d = 0; d <= max; ++d) {
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      at(k) = x;
      if (x >= n && y >= m) return static_cast<std::size_t>(d);
    }
  }
  return static_cast<std::size_t>(max);
}

// Random texts whose lines come from a small pool (blank lines, braces, a few keys) mixed with
// lines of their own, so most lines repeat; the last line sometimes lacks its line feed.
class TextMaker {
 public:
  explicit TextMaker(std::uint32_t seed) : random_(seed) {}

  std::string text(std::size_t lines, unsigned own_percent) {
    static constexpr std::string_view pool[] = {"\n", "}\n", "  }\n", "{\n", "a = 1\n", "b = 2\n"};
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
      if (random_() % 100 < own_percent)
        out += "own " + std::to_string(random_() % 1000) + "\n";
      else
        out += pool[random_() % std::size(pool)];
    }
    if (!out.empty() && random_() % 4 == 0) out.pop_back();
    return out;
  }

  // The text with a few lines removed, replaced or inserted at random places.
  std::string edited(std::string_view text, std::size_t edits) {
    auto lines = split_lines(text);
    std::vector<std::string> out(lines.begin(), lines.end());
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = out.empty() ? 0 : random_() % out.size();
      const std::string line = this->text(1, 50);
      switch (random_() % 3) {
        case 0:
          if (!out.empty()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 1:
          if (!out.empty()) out[at] = line + (line.ends_with('\n') ? "" : "\n");
          break;
        default:
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), line.ends_with('\n') ? line : line + "\n");
      }
    }
    std::string joined;
    for (const auto& line : out) joined += line;
    return joined;
  }

  std::size_t below(std::size_t n) { return random_() % n; }

 private:
  std::mt19937 random_;
};

// Pairs of texts: unrelated ones over the repeating pool, and edits of one text.
std::vector<std::pair<std::string, std::string>> random_pairs(std::uint32_t seed) {
  TextMaker maker(seed);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int round = 0; round < 300; ++round) {
    const unsigned own = round % 3 == 0 ? 0 : round % 3 == 1 ? 20 : 70;
    pairs.emplace_back(maker.text(maker.below(40), own), maker.text(maker.below(40), own));
  }
  for (int round = 0; round < 100; ++round) {
    std::string base = maker.text(50 + maker.below(150), 30);
    std::string edited = maker.edited(base, 1 + maker.below(12));
    pairs.emplace_back(std::move(base), std::move(edited));
  }
  pairs.emplace_back("", "");
  pairs.emplace_back("", "x\n");
  pairs.emplace_back("x", "x\n");
  return pairs;
}

// Applies a unified diff to the old text: checks every context and removed line against it and
// every hunk header's counts, and returns the new text.
std::string apply_unified(std::string_view old_text, std::string_view diff) {
  const auto old_lines = split_lines(old_text);
  const auto lines = split_lines(diff);
  if (lines.empty()) return std::string(old_text);
  EXPECT_TRUE(lines.size() >= 3 && lines[0] == "--- a/f.toml\n" && lines[1] == "+++ b/f.toml\n");
  auto read_range = [](std::string_view text, std::size_t& first, std::size_t& count) {
    const auto comma = text.find(',');
    std::from_chars(text.data(), text.data() + std::min(comma, text.size()), first);
    count = 1;
    if (comma != text.npos) std::from_chars(text.data() + comma + 1, text.data() + text.size(), count);
  };
  std::vector<std::string> out;
  std::size_t pos = 0;  // the next old line not yet used
  char previous = 0;    // the mark of the last diff line
  for (std::size_t i = 2; i < lines.size();) {
    const std::string_view header = lines[i++];
    EXPECT_TRUE(header.starts_with("@@ -") && header.ends_with(" @@\n")) << header;
    const auto plus = header.find(" +");
    std::size_t old_first = 0, old_count = 0, new_first = 0, new_count = 0;
    read_range(header.substr(4, plus - 4), old_first, old_count);
    read_range(header.substr(plus + 2, header.size() - 4 - (plus + 2)), new_first, new_count);
    const std::size_t old_begin = old_count == 0 ? old_first : old_first - 1;
    EXPECT_LE(pos, old_begin) << header;
    for (; pos < old_begin && pos < old_lines.size(); ++pos) out.emplace_back(old_lines[pos]);
    EXPECT_EQ(new_count == 0 ? new_first : new_first - 1, out.size()) << header;
    std::size_t seen_old = 0, seen_new = 0;
    while (i < lines.size() && !lines[i].starts_with("@@ ")) {
      const std::string_view line = lines[i++];
      if (line == "\\ No newline at end of file\n") {
        EXPECT_NE(previous, 0);
        if (previous == ' ' || previous == '+') {
          EXPECT_TRUE(out.back().ends_with('\n'));
          out.back().pop_back();
        }
        continue;
      }
      previous = line[0];
      const std::string_view body = line.substr(1);
      if (previous == ' ' || previous == '-') {
        ++seen_old;
        EXPECT_LT(pos, old_lines.size());
        if (pos < old_lines.size()) {
          const std::string want(old_lines[pos]);
          EXPECT_EQ(body, want.ends_with('\n') ? want : want + "\n");
        }
        ++pos;
      }
      if (previous == ' ' || previous == '+') {
        ++seen_new;
        out.emplace_back(body);
      } else if (previous != '-') {
        ADD_FAILURE() << "unexpected diff line " << line;
      }
    }
    EXPECT_EQ(seen_old, old_count) << header;
    EXPECT_EQ(seen_new, new_count) << header;
  }
  for (; pos < old_lines.size(); ++pos) out.emplace_back(old_lines[pos]);
  std::string joined;
  for (const auto& line : out) joined += line;
  return joined;
}

TEST(LineDiff, AsShortAsPlainMyersAndSoundOnRandomTexts) {
  for (const auto& [old_text, new_text] : random_pairs(20261214)) {
    const auto a = split_lines(old_text);
    const auto b = split_lines(new_text);
    const auto ops = diff_lines(a, b);
    std::size_t edits = 0, i = 0, j = 0;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      const DiffOp& op = ops[k];
      ASSERT_EQ(op.old_begin, i);
      ASSERT_EQ(op.new_begin, j);
      const std::size_t removed = op.old_end - op.old_begin, inserted = op.new_end - op.new_begin;
      switch (op.kind) {
        case DiffKind::equal:
          ASSERT_EQ(removed, inserted);
          ASSERT_GT(removed, 0U);
          for (std::size_t n = 0; n < removed; ++n) ASSERT_EQ(a[i + n], b[j + n]);
          break;
        case DiffKind::remove: ASSERT_TRUE(removed > 0 && inserted == 0); break;
        case DiffKind::insert: ASSERT_TRUE(removed == 0 && inserted > 0); break;
        case DiffKind::replace: ASSERT_TRUE(removed > 0 && inserted > 0); break;
      }
      // Each maximal run of changes is one operation.
      ASSERT_TRUE(k == 0 || op.kind == DiffKind::equal || ops[k - 1].kind == DiffKind::equal);
      if (op.kind != DiffKind::equal) edits += removed + inserted;
      i = op.old_end, j = op.new_end;
    }
    ASSERT_EQ(i, a.size());
    ASSERT_EQ(j, b.size());
    EXPECT_EQ(edits, reference_edit_length(a, b)) << old_text << "---\n" << new_text;
  }
}

TEST(LineDiff, UnifiedDiffTurnsTheOldTextIntoTheNewOne) {
  for (const auto& [old_text, new_text] : random_pairs(7)) {
    const std::string diff = unified_diff("f.toml", old_text, new_text);
    EXPECT_EQ(diff.empty(), old_text == new_text);
    EXPECT_EQ(apply_unified(old_text, diff), new_text) << old_text << "---\n" << new_text;
  }
}

TEST(LineDiff, HunksRebuildTheOtherSideAndIdenticalSidesMergeToThemselves) {
  for (const auto& [base, other] : random_pairs(99)) {
    const auto b = split_lines(base);
    const auto o = split_lines(other);
    const auto hunks = merge3::diff_hunks(b, o);
    std::vector<const merge3::Hunk*> all;
    for (const auto& h : hunks) all.push_back(&h);
    std::string rebuilt;
    for (const auto line : merge3::apply_hunks(b, 0, b.size(), all)) rebuilt += line;
    EXPECT_EQ(rebuilt, other);
    const auto merged = merge3::merge(base, other, other, "working copy", "r2");
    EXPECT_EQ(merged.text, other);
    EXPECT_EQ(merged.conflicts, 0U);
  }
}

TEST(LineDiff, RewritesWithoutSharedLinesAreOneReplacement) {
  std::string a, b;
  for (int i = 0; i < 2000; ++i) {
    a += "old " + std::to_string(i) + "\n";
    b += "new " + std::to_string(i) + "\n";
  }
  const std::string old_text = "head\n" + a + "\n}\ntail\n";
  const std::string new_text = "head\n" + b + "}\n\ntail\n";
  const auto al = split_lines(old_text);
  const auto bl = split_lines(new_text);
  const auto ops = diff_lines(al, bl);
  // The shared blank line and brace can pair only one of them; the rest is one replacement.
  std::size_t edits = 0;
  for (const auto& op : ops)
    if (op.kind != DiffKind::equal) edits += op.old_end - op.old_begin + op.new_end - op.new_begin;
  EXPECT_EQ(edits, 4002U);
  EXPECT_EQ(ops.front(), (DiffOp{DiffKind::equal, 0, 1, 0, 1}));
  EXPECT_EQ(ops.back(), (DiffOp{DiffKind::equal, 2003, 2004, 2003, 2004}));
}

}  // namespace
}  // namespace ov::workcopy

/*
 * Tests the three-way merge with a table of base, ours and theirs texts. Each case checks the
 * merged text and the conflict count, that the count equals the opening marker lines, and that
 * workcopy::holds_conflict_block agrees with the count. A second table feeds holds_conflict_block
 * alone with whole, partial and misordered markers. A last test checks the hunks diff_hunks finds
 * for one pair, and that apply_hunks over all of them rebuilds the other side.
 */
#include "ov/commands/workcopy/merge3.hpp"

#include <gtest/gtest.h>

#include "ov/commands/workcopy/rebase_merge.hpp"

namespace ov::merge3 {
namespace {

// Counts "<<<<<<< " only where it starts a line; a marker after other text, as in "# <<<<<<< ", is
// not counted.
std::size_t marker_count(const std::string& text) {
  std::size_t n = 0;
  // Stepping pos past each match makes find move on rather than find the same match again.
  for (std::size_t pos = 0; (pos = text.find("<<<<<<< ", pos)) != std::string::npos; ++pos)
    if (pos == 0 || text[pos - 1] == '\n') ++n;
  return n;
}

TEST(Merge3, Table) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  struct Case {
    const char* name;
    std::string base, ours, theirs, want;
    std::uint64_t conflicts;
  };
  const Case cases[] = {
      {"theirs only, no final newline", "a\nb\n", "a\nb\n", "a\nB", "a\nB", 0},
      {"distant changes", ten, "1\nX\n3\n4\n5\n6\n7\n8\n9\n10\n", "1\n2\n3\n4\nY\n6\n7\n8\n9\n10\n",
       "1\nX\n3\n4\nY\n6\n7\n8\n9\n10\n", 0},
      {"touching changes conflict", ten, "1\nX\n3\n4\n5\n6\n7\n8\n9\n10\n",
       "1\n2\nY\n4\n5\n6\n7\n8\n9\n10\n",
       "1\n<<<<<<< working copy\nX\n3\n=======\n2\nY\n>>>>>>> r7\n4\n5\n6\n7\n8\n9\n10\n", 1},
      {"different insertions at one place", "a\nb\n", "a\nX\nb\n", "a\nY\nb\n",
       "a\n<<<<<<< working copy\nX\n=======\nY\n>>>>>>> r7\nb\n", 1},
      {"same change once, plus a distant one", ten, "1\nS\n3\n4\n5\n6\n7\n8\nO\n10\n",
       "1\nS\n3\n4\n5\n6\n7\n8\n9\n10\n", "1\nS\n3\n4\n5\n6\n7\n8\nO\n10\n", 0},
      {"ours deleted what theirs changed", "a\nb\nc\n", "a\nc\n", "a\nB\nc\n",
       "a\n<<<<<<< working copy\n=======\nB\n>>>>>>> r7\nc\n", 1},
      {"theirs only adds the final newline", "a\nb\nc", "A\nb\nc", "a\nb\nc\n", "A\nb\nc\n", 0},
      {"no final newline kept", "a\nb\nc", "A\nb\nc", "a\nb\nC", "A\nb\nC", 0},
      {"touching without final newline keeps it", "a\nb", "A\nb", "a\nB",
       "<<<<<<< working copy\nA\nb\n=======\na\nB\n>>>>>>> r7\n", 1},
      {"empty base", "", "x\n", "y\n", "<<<<<<< working copy\nx\n=======\ny\n>>>>>>> r7\n", 1},
      {"equal sides", "a\n", "b\n", "b\n", "b\n", 0},
      {"ours only", "a\n", "b\n", "a\n", "b\n", 0},
      {"x and x-newline differ", "x\n", "x", "y\n",
       "<<<<<<< working copy\nx\n=======\ny\n>>>>>>> r7\n", 1},
  };
  for (const auto& c : cases) {
    // The two labels are the ones every expected conflict block shows after its opening and
    // closing markers.
    const MergeResult r = merge(c.base, c.ours, c.theirs, "working copy", "r7");
    EXPECT_EQ(r.text, c.want) << c.name;
    EXPECT_EQ(r.conflicts, c.conflicts) << c.name;
    // Each conflict writes exactly one opening marker line, so the two counts must match.
    EXPECT_EQ(marker_count(r.text), r.conflicts) << c.name;
    // What a move lists as a conflict is read back from the file as the merge wrote it.
    EXPECT_EQ(workcopy::holds_conflict_block(r.text), r.conflicts > 0) << c.name;
  }
}

// A block stands only with its three marker lines whole and in order; the block of a file
// deleted on one side is one too.
TEST(Merge3, ConflictBlocksAreFoundByTheirWholeMarkerLines) {
  // Only the first three cases form a block; the third shows that a closing marker with no line
  // feed still counts.
  const struct {
    const char* text;
    bool block;
  } cases[] = {
      {"<<<<<<< working copy\n# (deleted)\n=======\nz = 2\n>>>>>>> r2\n", true},
      {"a\n<<<<<<< working copy\n=======\n>>>>>>> r12\nb\n", true},
      {"<<<<<<< working copy\nx\n=======\ny\n>>>>>>> r2", true},
      {"<<<<<<< working copy\nx\n=======\ny\n", false},
      {"=======\n<<<<<<< working copy\n>>>>>>> r2\n", false},
      {"# <<<<<<< working copy\n=======\n>>>>>>> r2\n", false},
      {"<<<<<<< theirs\n=======\n>>>>>>> r2\n", false},
      {"<<<<<<< working copy\n= = =\n>>>>>>> r2\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(workcopy::holds_conflict_block(c.text), c.block) << c.text;
}

TEST(Merge3, HunksAndTheirApplication) {
  const std::vector<std::string_view> base = {"a\n", "b\n", "c\n", "d\n"};
  const std::vector<std::string_view> other = {"a\n", "B\n", "c\n", "x\n", "d\n"};
  // Base a,b,c,d against a,B,c,x,d gives two hunks: one replaces base lines [1,2) with "B", the
  // other inserts "x" at the empty range [3,3).
  const auto hunks = diff_hunks(base, other);
  ASSERT_EQ(hunks.size(), 2u);
  EXPECT_EQ(hunks[0].start, 1u);
  EXPECT_EQ(hunks[0].end, 2u);
  EXPECT_EQ(hunks[0].lines, (std::vector<std::string_view>{"B\n"}));
  EXPECT_EQ(hunks[1].start, 3u);
  EXPECT_EQ(hunks[1].end, 3u);
  const Hunk* group[] = {&hunks[0], &hunks[1]};
  // Applying both hunks over the whole base range 0..4 must give the other side back line for
  // line.
  EXPECT_EQ(apply_hunks(base, 0, 4, group), other);
}

}  // namespace
}  // namespace ov::merge3

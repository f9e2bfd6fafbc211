// Our own Myers diff in linear space: the packaged template library falls back to a partial,
// non-minimal path on large inputs, and the merge, the hunks and the statistics need minimal.
//
// Before the walk, two shortcuts that cannot change the number of changed lines: the common
// head and tail are matched off, and a line that does not occur at all in the other side's
// middle cannot be part of any common subsequence, so it is marked changed and left out of the
// walk. A rewrite from top to bottom then leaves little or nothing to walk.
#include "ov/commands/workcopy/line_diff.hpp"

#include <cstdint>
#include <functional>

namespace ov::workcopy {

namespace {

using Index = std::ptrdiff_t;

// Marks the removed lines of `a` and the inserted lines of `b` (Myers' divide and conquer on
// the middle snake, so memory stays linear in the input).
class Marker {
 public:
  Marker(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
         std::vector<char>& removed, std::vector<char>& inserted)
      : a_(a), b_(b), removed_(removed), inserted_(inserted) {}

  void compare(Index left, Index top, Index right, Index bottom) {
    while (left < right && top < bottom && a_[left] == b_[top]) ++left, ++top;
    while (left < right && top < bottom && a_[right - 1] == b_[bottom - 1]) --right, --bottom;
    if (left == right) {
      for (Index y = top; y < bottom; ++y) inserted_[y] = 1;
      return;
    }
    if (top == bottom) {
      for (Index x = left; x < right; ++x) removed_[x] = 1;
      return;
    }
    const Snake s = midpoint(left, top, right, bottom);
    compare(left, top, s.x1, s.y1);
    compare(s.x1, s.y1, s.x2, s.y2);
    compare(s.x2, s.y2, right, bottom);
  }

 private:
  struct Snake {
    Index x1, y1, x2, y2;
  };

  // A snake of an optimal path through the box, found from both ends at once; vf holds the
  // furthest x per forward diagonal k, vb the furthest (smallest) y per backward diagonal c.
  Snake midpoint(Index left, Index top, Index right, Index bottom) {
    const Index width = right - left, height = bottom - top;
    const Index delta = width - height;
    const Index max = (width + height + 1) / 2;
    const Index offset = max + 1;
    vf_.assign(static_cast<std::size_t>(2 * max + 3), 0);
    vb_.assign(static_cast<std::size_t>(2 * max + 3), 0);
    auto vf = [&](Index k) -> Index& { return vf_[static_cast<std::size_t>(k + offset)]; };
    auto vb = [&](Index c) -> Index& { return vb_[static_cast<std::size_t>(c + offset)]; };
    vf(1) = left;
    vb(1) = bottom;
    const bool odd = (delta & 1) != 0;
    for (Index d = 0; d <= max; ++d) {
      for (Index k = d; k >= -d; k -= 2) {
        Index x, px;
        if (k == -d || (k != d && vf(k - 1) < vf(k + 1))) {
          px = x = vf(k + 1);
        } else {
          px = vf(k - 1);
          x = px + 1;
        }
        Index y = top + (x - left) - k;
        const Index py = (d == 0 || x != px) ? y : y - 1;
        while (x < right && y < bottom && a_[x] == b_[y]) ++x, ++y;
        vf(k) = x;
        const Index c = k - delta;
        if (odd && c >= -(d - 1) && c <= d - 1 && y >= vb(c)) return {px, py, x, y};
      }
      for (Index c = d; c >= -d; c -= 2) {
        Index y, py;
        if (c == -d || (c != d && vb(c - 1) > vb(c + 1))) {
          py = y = vb(c + 1);
        } else {
          py = vb(c - 1);
          y = py - 1;
        }
        const Index k = c + delta;
        Index x = left + (y - top) + k;
        const Index px = (d == 0 || y != py) ? x : x + 1;
        while (x > left && y > top && a_[x - 1] == b_[y - 1]) --x, --y;
        vb(c) = y;
        if (!odd && k >= -d && k <= d && x <= vf(k)) return {x, y, px, py};
      }
    }
    return {left, top, right, bottom};  // not reached: some d <= max always meets
  }

  const std::vector<std::uint32_t>& a_;
  const std::vector<std::uint32_t>& b_;
  std::vector<char>& removed_;
  std::vector<char>& inserted_;
  std::vector<Index> vf_, vb_;
};

// Numbers the distinct lines in order of first appearance: an open-addressing table whose slots
// hold a line's id beside part of its hash, so a probe reads one slot and lines are compared
// byte for byte only when their hashes agree.
class LineIds {
 public:
  explicit LineIds(std::size_t lines) {
    std::size_t size = 16;
    while (size < 2 * lines) size *= 2;
    slots_.assign(size, Slot{0, 0});
    lines_.reserve(lines);
  }

  std::vector<std::uint32_t> intern(std::span<const std::string_view> lines) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.size());
    const std::size_t mask = slots_.size() - 1;
    for (const auto line : lines) {
      const std::size_t hash = std::hash<std::string_view>{}(line);
      const auto check = static_cast<std::uint32_t>(hash >> 32);
      for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.id_plus_one == 0) {
          slot = {check, static_cast<std::uint32_t>(lines_.size() + 1)};
          out.push_back(static_cast<std::uint32_t>(lines_.size()));
          lines_.push_back(line);
          break;
        }
        if (slot.check == check && lines_[slot.id_plus_one - 1] == line) {
          out.push_back(slot.id_plus_one - 1);
          break;
        }
      }
    }
    return out;
  }

  std::size_t count() const { return lines_.size(); }

 private:
  struct Slot {
    std::uint32_t check;        // the high half of the line's hash
    std::uint32_t id_plus_one;  // 0 for a free slot
  };
  std::vector<Slot> slots_;
  std::vector<std::string_view> lines_;
};

// The lines of one side's middle that also occur in the other side's middle: their ids and
// their indexes in the whole list. The others are marked changed.
struct Kept {
  std::vector<std::uint32_t> ids;
  std::vector<std::size_t> at;
};

Kept keep_shared(const std::vector<std::uint32_t>& lines, std::size_t begin, std::size_t end,
                 const std::vector<char>& in_other, std::vector<char>& changed) {
  Kept kept;
  for (std::size_t i = begin; i < end; ++i) {
    if (!in_other[lines[i]]) {
      changed[i] = 1;
      continue;
    }
    kept.ids.push_back(lines[i]);
    kept.at.push_back(i);
  }
  return kept;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::size_t n = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

std::vector<DiffOp> diff_lines(std::span<const std::string_view> old_lines,
                               std::span<const std::string_view> new_lines) {
  // Lines become numbers, so the search compares integers.
  LineIds ids(old_lines.size() + new_lines.size());
  const auto a = ids.intern(old_lines);
  const auto b = ids.intern(new_lines);
  std::vector<char> removed(a.size()), inserted(b.size());

  // The common head and tail, then the lines of the middles that the other middle lacks.
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t a_end = a.size(), b_end = b.size();
  while (a_end > head && b_end > head && a[a_end - 1] == b[b_end - 1]) --a_end, --b_end;
  std::vector<char> in_a(ids.count()), in_b(ids.count());
  for (std::size_t i = head; i < a_end; ++i) in_a[a[i]] = 1;
  for (std::size_t j = head; j < b_end; ++j) in_b[b[j]] = 1;
  const Kept ka = keep_shared(a, head, a_end, in_b, removed);
  const Kept kb = keep_shared(b, head, b_end, in_a, inserted);

  std::vector<char> kept_removed(ka.ids.size()), kept_inserted(kb.ids.size());
  Marker(ka.ids, kb.ids, kept_removed, kept_inserted)
      .compare(0, 0, static_cast<Index>(ka.ids.size()), static_cast<Index>(kb.ids.size()));
  for (std::size_t i = 0; i < kept_removed.size(); ++i)
    if (kept_removed[i]) removed[ka.at[i]] = 1;
  for (std::size_t j = 0; j < kept_inserted.size(); ++j)
    if (kept_inserted[j]) inserted[kb.at[j]] = 1;

  std::vector<DiffOp> ops;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const std::size_t si = i, sj = j;
    if (i < a.size() && j < b.size() && !removed[i] && !inserted[j]) {
      while (i < a.size() && j < b.size() && !removed[i] && !inserted[j]) ++i, ++j;
      ops.push_back({DiffKind::equal, si, i, sj, j});
      continue;
    }
    while (i < a.size() && removed[i]) ++i;
    while (j < b.size() && inserted[j]) ++j;
    if (i == si && j == sj)
      i = a.size(), j = b.size();  // unpaired tails: never from a sound marking
    const DiffKind kind = i == si   ? DiffKind::insert
                          : j == sj ? DiffKind::remove
                                    : DiffKind::replace;
    ops.push_back({kind, si, i, sj, j});
  }
  return ops;
}

}  // namespace ov::workcopy

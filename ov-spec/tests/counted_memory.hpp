#pragma once
// The memory this test program holds, counted by its own operator new while a measure runs, and
// an allowance past which that operator new runs out. Not under the address sanitizer, whose own
// operator new the program then keeps: there nothing is counted.

#include <cstdint>

namespace ov::testing {

// Whether this program counts its memory.
bool memory_counted();

// What a measure found: the most bytes held at once, what was still held at its end, both
// counted from its start, and every byte handed out meanwhile, freed or not (what copies cost).
struct MemoryUse {
  std::int64_t peak = 0;
  std::int64_t held = 0;
  std::int64_t handed_out = 0;
};

// Counts from zero until stop_counting; with an allowance of 0 or more, operator new throws
// std::bad_alloc rather than hold more than that many bytes.
void start_counting(std::int64_t allowance = -1);
MemoryUse stop_counting();

}  // namespace ov::testing

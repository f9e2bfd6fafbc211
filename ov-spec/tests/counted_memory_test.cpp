// The operator new of this test program, which counts what it hands out (counted_memory.hpp).
// It holds no test; its name puts it in the program.

#include "counted_memory.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::int64_t> handed_out{0};
std::atomic<std::int64_t> allowance{-1};

#if !defined(__SANITIZE_ADDRESS__)
void note_allocated(void* p) {
  if (!counting.load(std::memory_order_relaxed)) return;
  const auto size = static_cast<std::int64_t>(::malloc_usable_size(p));
  handed_out += size;
  const std::int64_t now = live += size;
  std::int64_t highest = peak.load();
  while (now > highest && !peak.compare_exchange_weak(highest, now)) {
  }
}

void note_freed(void* p) {
  if (p && counting.load(std::memory_order_relaxed))
    live -= static_cast<std::int64_t>(::malloc_usable_size(p));
}
#endif

}  // namespace

namespace ov::testing {

bool memory_counted() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

void start_counting(std::int64_t limit) {
  live = 0;
  peak = 0;
  handed_out = 0;
  allowance = limit;
  counting = true;
}

MemoryUse stop_counting() {
  counting = false;
  allowance = -1;
  return {peak.load(), live.load(), handed_out.load()};
}

}  // namespace ov::testing

#if !defined(__SANITIZE_ADDRESS__)
// This program's operator new is malloc, so its operator delete frees; GCC, seeing a pointer of
// operator new reach free once both are inlined, would warn of a mismatch that is none.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed) && allowance.load() >= 0 &&
      live.load() + static_cast<std::int64_t>(n) > allowance.load())
    throw std::bad_alloc();
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  note_allocated(p);
  return p;
}
void operator delete(void* p) noexcept {
  note_freed(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  note_freed(p);
  std::free(p);
}
#endif

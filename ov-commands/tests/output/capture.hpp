#pragma once
// A command context whose output streams are kept in memory, for printer tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ov/commands/context.hpp"

namespace ov::testing {

// Keeps every byte written; fails every write once `broken` is set.
class MemoryWriter : public Writer {
 public:
  explicit MemoryWriter(std::string& sink, bool broken = false) : sink_(sink), broken_(broken) {}
  Result<void> write(std::string_view bytes) override {
    ++writes;
    if (broken_) return fail(Error::facility("Broken pipe (os error 32)"));
    sink_ += bytes;
    return {};
  }
  int writes = 0;

 private:
  std::string& sink_;
  bool broken_;
};

// A context with in-memory standard output and standard error.
struct CapturedContext {
  explicit CapturedContext(bool json = false, bool broken_out = false, bool broken_err = false) {
    ctx.out = std::make_unique<MemoryWriter>(out, broken_out);
    ctx.err = std::make_unique<MemoryWriter>(err, broken_err);
    ctx.json = json;
  }
  int out_writes() const { return static_cast<MemoryWriter&>(*ctx.out).writes; }
  int err_writes() const { return static_cast<MemoryWriter&>(*ctx.err).writes; }

  std::string out;
  std::string err;
  CommandContext ctx;
};

// What `print(ctx)` writes to standard output; the printer must succeed.
template <class F>
std::string printed_text(F&& print) {
  CapturedContext c;
  EXPECT_TRUE(print(c.ctx));
  return c.out;
}

}  // namespace ov::testing

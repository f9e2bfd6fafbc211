#pragma once
// A standard stream for benchmarks: counts the bytes a command writes and keeps none.

#include <cstddef>
#include <string_view>

#include "ov/commands/context.hpp"

namespace ov::bench {

class CountingWriter final : public ov::Writer {
 public:
  ov::Result<void> write(std::string_view bytes) override {
    written += bytes.size();
    return {};
  }
  std::size_t written = 0;
};

}  // namespace ov::bench

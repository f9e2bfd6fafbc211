#pragma once
// The process's input and output as the top-level task gathers them once at start, and lends
// to login and context or moves into the dispatcher.

#include <filesystem>
#include <memory>

#include "ov/commands/context.hpp"

namespace ov {

struct Console {
  std::filesystem::path cwd = ".";  // "." when the current directory could not be read
  std::unique_ptr<Reader> in;
  std::unique_ptr<Writer> out;
  std::unique_ptr<Writer> err;
  std::shared_ptr<Interrupt> interrupt;
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
};

}  // namespace ov

#pragma once
// The one wait of the command layer: retry back-offs and operation polls go through it, so
// tests can run them without real time and Ctrl-C can end them.

#include <chrono>
#include <memory>

#include "ov/core/error.hpp"

namespace ov {

class Interrupt;

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Waits for the span; false when Ctrl-C ended the wait early.
  virtual bool sleep_for(std::chrono::milliseconds span) = 0;
  // True once Ctrl-C has come while a command listens for it; a transfer under way is then
  // abandoned.
  virtual bool interrupted() { return false; }
};

// The program's sleeper. It sleeps plainly until a command has started listening for Ctrl-C on
// the interrupt source (so Ctrl-C keeps its default effect); from then on Ctrl-C ends the wait.
std::shared_ptr<Sleeper> make_sleeper(std::shared_ptr<Interrupt> interrupt = nullptr);

// Waits through the sleeper; an early end by Ctrl-C is the plain error "interrupted".
Result<void> pause(Sleeper& sleeper, std::chrono::milliseconds span);

}  // namespace ov

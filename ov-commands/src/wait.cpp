/*
 * Provides a Sleeper that waits on the clock, or on the Interrupt while that interrupt is
 * listening, so the wait can end early. pause turns an early end into an "interrupted" failure.
 */
#include "ov/commands/wait.hpp"

#include <thread>

#include "ov/commands/context.hpp"

namespace ov {

namespace {

class SystemSleeper final : public Sleeper {
 public:
  explicit SystemSleeper(std::shared_ptr<Interrupt> interrupt) : interrupt_(std::move(interrupt)) {}

  bool sleep_for(std::chrono::milliseconds span) override {
    // A zero or negative span returns at once and counts as a full sleep.
    if (span <= std::chrono::milliseconds::zero()) return true;
    // A true result from wait_for means the wait was interrupted, so sleep_for reports false.
    if (interrupt_ && interrupt_->listening()) return !interrupt_->wait_for(span);
    std::this_thread::sleep_for(span);
    return true;
  }

  bool interrupted() override {
    return interrupt_ && interrupt_->listening() && interrupt_->triggered();
  }

 private:
  std::shared_ptr<Interrupt> interrupt_;
};

}  // namespace

std::shared_ptr<Sleeper> make_sleeper(std::shared_ptr<Interrupt> interrupt) {
  return std::make_shared<SystemSleeper>(std::move(interrupt));
}

Result<void> pause(Sleeper& sleeper, std::chrono::milliseconds span) {
  if (!sleeper.sleep_for(span)) return fail_plain("interrupted");
  return {};
}

}  // namespace ov

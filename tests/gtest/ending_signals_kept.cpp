// Linked into every unit-test binary: each test leaves the dispositions of the signals that end
// the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT) as it found them. A writer installs its handler
// of those signals for the rest of the process with its first temporary file, so a test that
// writes a file would otherwise hand it to every later test of the same process, such as one of
// the Ctrl-C listener that begins from the default action. Run one test per process (as ctest
// does) or the whole binary at once, each test finds the process alike.

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cstddef>

namespace {

constexpr std::array ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class EndingSignalsKept : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
      ::sigaction(ending_signals[i], nullptr, &found_[i]);
    }
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
      ::sigaction(ending_signals[i], &found_[i], nullptr);
    }
  }

  std::array<struct sigaction, ending_signals.size()> found_{};
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndingSignalsKept);
  return true;
}();

}  // namespace

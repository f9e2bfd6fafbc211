#pragma once
// The body of a Suite object, its notifications and its explicit cases.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// A notification about finished suite runs.
struct SuiteNotify {
  SuiteNotifyKind kind = SuiteNotifyKind::webhook;
  std::string url;
  std::vector<std::string> on;
  std::optional<std::string> secret_ref;
  std::optional<std::string> repo;
  std::optional<std::string> context;
  bool operator==(const SuiteNotify&) const = default;
};

// An explicit case of a suite.
struct SuiteCaseRow {
  std::string name;
  Table<FreeValue> params;
  bool operator==(const SuiteCaseRow&) const = default;
};

// The body of a Suite object: tests that run together as one suite run.
struct Suite {
  std::vector<std::string> tests;
  std::optional<Selector> test_selector;
  std::optional<std::string> setup;
  std::optional<std::string> teardown;
  std::optional<Selector> selector;
  std::optional<std::string> environment;
  Table<FreeValue> params;
  Table<std::vector<FreeValue>> matrix;
  std::vector<Table<FreeValue>> matrix_exclude;
  std::vector<SuiteCaseRow> cases;
  std::vector<std::string> quarantine;
  std::uint32_t retries = 0;
  std::optional<std::uint32_t> max_parallel;
  bool fail_fast = false;
  std::optional<std::string> schedule;
  std::optional<std::string> timezone;
  std::vector<SuiteNotify> notify;
  bool operator==(const Suite&) const = default;
};

}  // namespace ov::spec

#pragma once
// The bodies of Test, TestModule, Environment and Monitor objects.

#include "ov/spec/records/browser.hpp"
#include "ov/spec/records/common.hpp"
#include "ov/spec/records/template_parts.hpp"

namespace ov::spec {

// The desktop application of a desktop test.
struct TestDesktop {
  ParamText app;
  std::vector<ParamText> args;
  std::vector<ParamText> allow_hosts;
  bool operator==(const TestDesktop&) const = default;
};

// The body of a Test object: one scripted test.
struct Test {
  std::string timeout;
  std::optional<Selector> selector;
  std::vector<std::string> environments;
  std::optional<TestBrowser> browser;
  std::optional<TestDesktop> desktop;
  Evidence evidence = Evidence::failure;
  Table<TestSecret> secrets;
  Table<Param> params;
  std::vector<std::string> imports;
  std::string script;
  Table<TestFile> files;
  bool operator==(const Test&) const = default;
};

// The body of a TestModule object: a script module that tests import.
struct TestModule {
  std::string script;
  bool operator==(const TestModule&) const = default;
};

// The body of an Environment object: values handed to tests and the runners it applies to.
struct Environment {
  std::optional<Selector> selector;
  Table<FreeValue> values;
  bool operator==(const Environment&) const = default;
};

// The body of a Monitor object: a test run on an interval.
struct Monitor {
  std::string test;
  std::string interval;
  Selector selector;
  std::optional<std::string> timeout;
  std::optional<std::string> environment;
  Table<FreeValue> params;
  bool operator==(const Monitor&) const = default;
};

}  // namespace ov::spec

/*
 * Table-driven tests for the checks on a Targets object's [spec]. Each case pairs a TOML body with
 * the findings expect_findings should report, each shown as rule | message | path. Helpers build
 * bodies from an inline source table plus trailing keys, and build expected targets.query strings.
 * The cases cover the source shape, the query fields each object type allows, CIDR and view
 * syntax, the max and removedPercent bounds, and attribute names and value forms that depend on
 * the source.
 */
#include <gtest/gtest.h>

#include "checks.hpp"
#include "ov/core/glob.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

// A target set with `source` as its inline source table and `rest` after it in [spec].
std::string targets(std::string_view source, std::string_view rest = "") {
  // The source table is inline, so `rest` must be whole top-level lines of [spec]; an empty
  // `source` gives a source table with no keys, which the shape rule rejects.
  return "[spec]\nsource = { " + std::string(source) + " }\n" + std::string(rest);
}

// Expected when the source has both a connection and hosts, or neither; the cases show it replaces
// the query and attribute findings rather than adding to them.
const std::string not_both =
    "targets.source | source names a connection (with an Infoblox query or for pushes) or hosts, "
    "not both | spec.source";
const std::string query_fields =
    "targets.source | query fields (networkView, networks, networkAttrs, name, dnsView) need an "
    "object | spec.source";
const std::string hosts = "hosts = { selector = {} }";
const std::string grid = "connection = \"grid\"";

// The path defaults to the source table and is passed for findings tied to one field, such as
// networks or name.
std::string query(std::string message, std::string path = "spec.source") {
  return "targets.query | " + message + " | " + path;
}

TEST(TargetRules, SourceShapesAndConnection) {
  // Query fields beside hosts, or beside a connection with no object, give query_fields. A badly
  // formed connection name is still reported next to not_both, so the name check runs even when
  // the shape check stops the others.
  expect_findings(
      "Targets",
      {
          {targets(hosts), {}},
          {targets(grid), {}},
          {targets(hosts + ", networks = [\"10.0.0.0/8\"]"), {query_fields}},
          {targets(grid + ", dnsView = \"default\""), {query_fields}},
          // The invalid shapes report once and skip the query and attribute-value rules.
          {targets(grid + ", " + hosts, "attrs = { site = \"whatever\" }\n"), {not_both}},
          {targets(""), {not_both}},
          {targets("object = \"ipv4address\", networks = [\"bad\"]"), {not_both}},
          {targets("connection = \"My_Grid\", object = \"record:host\", " + hosts),
           {not_both,
            "spec.invalid_name | invalid connection name \"My_Grid\" | spec.source.connection"}},
      });
}

TEST(TargetRules, InfobloxQueries) {
  const auto host = [](std::string rest) {
    return targets(grid + ", object = \"record:host\"" + rest);
  };
  const auto address = [](std::string rest) {
    return targets(grid + ", object = \"ipv4address\"" + rest);
  };
  // Each malformed network gets its own finding at spec.source.networks, so the second networks
  // case expects one cidr line per entry, in list order.
  const auto cidr = [](std::string network) {
    return query("\"" + network + "\" is not an IPv4 network in CIDR notation",
                 "spec.source.networks");
  };
  const std::string choice = query("ipv4address takes networks or networkAttrs");
  // A plus sign or a leading zero in the prefix passes, and host bits may be set, while a leading
  // zero in an octet, a prefix over 32, missing parts or any space fails. Extensible attributes
  // fail on a & in the name, a control character in the value or a 257-byte value; a 257-byte
  // network view and an empty DNS view fail too.
  expect_findings(
      "Targets",
      {
          {host(", name = \"*.example.org\", dnsView = \"default\""), {}},
          {host(""), {query("record:host takes a name pattern")}},
          {host(", name = \"[a\", networkView = \"v\", networks = [\"10.0.0.0/8\"]"),
           {query("networkView, networks and networkAttrs are for ipv4address"),
            [] {
              // Takes the wording from glob::compile's own error, so the expectation follows the
              // glob library instead of a copied message.
              auto compiled = glob::compile("[a");
              return query("name \"[a\": " + (compiled ? std::string() : compiled.error().message()),
                           "spec.source.name");
            }()}},
          {address(", networks = [\"10.0.0.0/8\", \"192.168.1.7/+24\", \"1.2.3.4/024\", "
                   "\"255.255.255.255/32\", \"0.0.0.0/0\"]"),
           {}},
          {address(", networks = [\"10.0.0.0/33\", \"10.0.0/8\", \"010.0.0.0/8\", \"10.0.0.0\", "
                   "\"10.0.0.0/\", \"10.0.0.0/+\", \"256.0.0.0/8\", \"1.2.3.4.5/8\", "
                   "\" 1.2.3.4/8\", \"1.2.3.4/ 8\", \"1.2.3.4/++8\"]"),
           {cidr("10.0.0.0/33"), cidr("10.0.0/8"), cidr("010.0.0.0/8"), cidr("10.0.0.0"),
            cidr("10.0.0.0/"), cidr("10.0.0.0/+"), cidr("256.0.0.0/8"), cidr("1.2.3.4.5/8"),
            cidr(" 1.2.3.4/8"), cidr("1.2.3.4/ 8"), cidr("1.2.3.4/++8")}},
          {address(", networks = [\"10.0.0.0/8\"], networkAttrs = { Site = \"\" }"), {choice}},
          {address(""), {choice}},
          {address(", name = \"x\", dnsView = \"v\", networkAttrs = { Site = \"eu\", "
                   "\"site&x\" = \"a\", ok = \"\\u0001\", long = \"" +
                   std::string(257, 'v') + "\" }"),
           {query("name and dnsView are for record:host"),
            query("invalid extensible attribute \"long\"", "spec.source.networkAttrs"),
            query("invalid extensible attribute \"ok\"", "spec.source.networkAttrs"),
            query("invalid extensible attribute \"site&x\"", "spec.source.networkAttrs")}},
          {address(", networks = [\"10.0.0.0/8\"], networkView = \"" + std::string(257, 'v') +
                   "\""),
           {query("invalid view \"" + std::string(257, 'v') + "\"")}},
          {host(", name = \"a\", dnsView = \"\""), {query("invalid view \"\"")}},
      });
}

TEST(TargetRules, SizeLimitsAndAttributes) {
  // Both bounds are inclusive: 1 and 20000 pass, 0 and 20001 fail; removedPercent passes at 100
  // and fails at 101.
  const std::string max = "targets.max | max is 1 to 20000 | spec.max";
  const auto attr_name = [](std::string name) {
    return "targets.attr | attribute \"" + name +
           "\" must match [a-z][a-z0-9_]* and not be key, address or name | spec.attrs." + name;
  };
  const auto attr_value = [](std::string name, std::string value, std::string words) {
    return "targets.attr | attribute " + name + ": \"" + value + "\" " + words + " | spec.attrs." +
           name;
  };
  // An ipv4address source, whose attributes take extattrs.<attribute> or
  // network.extattrs.<attribute>; record:host takes only extattrs.<attribute>, and a bare
  // connection takes column names.
  const std::string address = grid + ", object = \"ipv4address\", networks = [\"10.0.0.0/8\"]";
  // With hosts, the names key, address and name fail even with good values, Bad gets both a name
  // and a value finding, and labels. with no key fails. The expected lines run in path order,
  // uppercase first.
  expect_findings(
      "Targets",
      {
          {targets(hosts, "max = 1\nlimits = { removedPercent = 100 }\n"), {}},
          {targets(hosts, "max = 20000\n"), {}},
          {targets(hosts, "max = 0\n"), {max}},
          {targets(hosts, "max = 20001\nlimits = { removedPercent = 101 }\n"),
           {max, "targets.limits | removedPercent is at most 100 | spec.limits"}},
          {targets(hosts, "attrs = { key = \"labels.a\", address = \"labels.a\", name = "
                          "\"labels.a\", site_id = \"labels.env\", env = \"labels.\", Bad = \"x\" }\n"),
           {attr_name("Bad"), attr_value("Bad", "x", "is not labels.<label key>"),
            attr_name("address"), attr_value("env", "labels.", "is not labels.<label key>"),
            attr_name("key"), attr_name("name")}},
          {targets(grid, "attrs = { site = \"Site\", zone = \"zone_1\" }\n"),
           {attr_value("site", "Site", "is not a column name ([a-z][a-z0-9_]*)")}},
          {targets(address, "attrs = { a = \"extattrs.Site\", b = \"network.extattrs.Site\", c = "
                            "\"extattrs.\", d = \"network.Site\" }\n"),
           {attr_value("c", "extattrs.",
                       "is not extattrs.<attribute> or network.extattrs.<attribute>"),
            attr_value("d", "network.Site",
                       "is not extattrs.<attribute> or network.extattrs.<attribute>")}},
          {targets(grid + ", object = \"record:host\", name = \"*\"",
                   "attrs = { a = \"extattrs.Site\", b = \"network.extattrs.Site\", c = "
                   "\"extattrs.a=b\" }\n"),
           {attr_value("b", "network.extattrs.Site", "is not extattrs.<attribute>"),
            attr_value("c", "extattrs.a=b", "is not extattrs.<attribute>")}},
      });
}

}  // namespace
}  // namespace ov::spec::testing

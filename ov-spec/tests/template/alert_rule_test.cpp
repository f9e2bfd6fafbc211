/*
 * Checks how a template alert becomes a PromQL rule. The alert's expr, or its absent selector, is
 * joined to the use markers on match labels. Those labels are host, then the template's useTag,
 * then the first tagged forEach tag. Each $param.<name> becomes a max over the orvelle_use_<field>
 * marker, and the rule is joined with the orvelle_use_applied marker by "* on" those labels. The
 * helpers build the smallest TemplateSpec and Alert the renderer needs. Further tests pin
 * parameter extraction, label quoting, marker field names and that rendered rules parse as PromQL.
 */
#include "ov/spec/alert_rules.hpp"

#include <gtest/gtest.h>

#include "ov/spec/templates.hpp"

namespace ov::rules {
namespace {

// Every instance iterates the same "disks" parameter and differs only in its forEach tag, which is
// what the tests vary.
spec::TemplateSpec template_with(std::optional<std::string> use_tag,
                                 std::vector<std::pair<std::string, std::optional<std::string>>> for_each_tags) {
  spec::TemplateSpec t;
  t.use_tag = std::move(use_tag);
  for (auto& [key, tag] : for_each_tags) {
    spec::TemplateInstance instance;
    instance.for_each = spec::ForEach{"disks", std::move(tag)};
    t.instances.emplace(key, std::move(instance));
  }
  return t;
}

// for_duration is fixed at 10m; window defaults to 5m and becomes the range of every max_over_time
// in the rendered rule, as the [5m] and [1h] selectors in the expectations show.
spec::Alert alert_of(std::optional<std::string> expr, std::optional<std::string> absent = {},
                     std::string window = "5m") {
  spec::Alert a;
  a.expr = std::move(expr);
  a.absent = std::move(absent);
  a.window = std::move(window);
  a.for_duration = "10m";
  return a;
}

TEST(AlertRule, RendersTheExpressionAgainstTheUseMarker) {
  // Match labels come out as host, then the useTag (team), then the forEach tag (disk).
  const auto t = template_with("team", {{"inputs.disk.main", "disk"}});
  // The expr is wrapped in parentheses, $param.threshold is replaced by the threshold marker's max
  // over the window grouped by the match labels, and the result is multiplied by the applied
  // marker on the same labels.
  EXPECT_EQ(render_alert_expr("t", "v", t, alert_of("disk_used_percent > $param.threshold")),
            "(disk_used_percent > on (host, team, disk) group_left () max by (host, team, disk) "
            "(max_over_time(orvelle_use_threshold{template=\"t\",template_version=\"v\"}[5m])))\n"
            "* on (host, team, disk) group_left ()\n"
            "max by (host, team, disk) (max_over_time(orvelle_use_applied{template=\"t\",template_version=\"v\"}[5m]))");
  // With no expr the absent selector is used: the applied marker, "unless" the selector had
  // samples within the window on those labels.
  EXPECT_EQ(render_alert_expr("t", "v", t, alert_of(std::nullopt, "up{job=\"x\"}")),
            "max by (host, team, disk) (max_over_time(orvelle_use_applied{template=\"t\",template_version=\"v\"}[5m]))\n"
            "unless on (host, team, disk) max_over_time(up{job=\"x\"}[5m])");
}

TEST(AlertRule, MatchLabelsWindowsParametersAndQuoting) {
  const std::string applied_host =
      "max by (host) (max_over_time(orvelle_use_applied{template=\"t\",template_version=\"v\"}[1h]))";
  // No useTag and no instances, so the match labels shrink to host alone.
  const auto bare = template_with(std::nullopt, {});
  // $window becomes the alert window, and $param.ab is read whole, not as $param.a followed by b.
  // cpuLimit maps to the cpu_limit field, a bare "$param." yields an empty field name, and the
  // leading newline and indentation of a multiline expr are dropped.
  const struct {
    std::string expr;
    std::string want_first_line;
  } cases[] = {
      {"rate(x[$window]) > rate(y[$window])", "(rate(x[1h]) > rate(y[1h]))"},
      {"a > $param.a and b > $param.ab",
       "(a > on (host) group_left () max by (host) (max_over_time(orvelle_use_a{template=\"t\",template_version=\"v\"}[1h]))"
       " and b > on (host) group_left () max by (host) (max_over_time(orvelle_use_ab{template=\"t\",template_version=\"v\"}[1h])))"},
      {"a > $param.cpuLimit", "(a > on (host) group_left () max by (host) (max_over_time(orvelle_use_cpu_limit{template=\"t\",template_version=\"v\"}[1h])))"},
      {"a > $param.", "(a > on (host) group_left () max by (host) (max_over_time(orvelle_use_{template=\"t\",template_version=\"v\"}[1h])))"},
      {"\n  up\n  == 0\n", "(up"},
  };
  // Only the text up to the first newline is compared; find returns npos on a single line, and
  // substr then keeps the whole rule.
  for (const auto& c : cases) {
    const std::string rule = render_alert_expr("t", "v", bare, alert_of(c.expr, {}, "1h"));
    EXPECT_EQ(rule.substr(0, rule.find('\n')), c.want_first_line) << c.expr;
    EXPECT_TRUE(rule.ends_with("\n* on (host) group_left ()\n" + applied_host)) << rule;
  }
  // Outer whitespace is trimmed, but the inner newline and indentation stay inside the
  // parentheses.
  EXPECT_EQ(render_alert_expr("t", "v", bare, alert_of("\n  up\n  == 0\n", {}, "1h")),
            "(up\n  == 0)\n* on (host) group_left ()\n" + applied_host);

  // Only the first tagged forEach in key order joins the match labels.
  const auto two = template_with(std::nullopt, {{"inputs.b", "second"}, {"inputs.a", "first"}});
  // inputs.a sorts before inputs.b, so its tag "first" joins the labels and "second" is left out.
  EXPECT_TRUE(render_alert_expr("t", "v", two, alert_of("up")).starts_with("(up)\n* on (host, first) group_left ()"));

  // A template name holding a quote and a backslash is escaped in the label value, each of them
  // gaining a backslash.
  EXPECT_TRUE(render_alert_expr("a\"b\\c", "v", bare, alert_of("up"))
                  .ends_with("orvelle_use_applied{template=\"a\\\"b\\\\c\",template_version=\"v\"}[5m]))"));
}

TEST(AlertRule, ParamRefsAndNames) {
  // A name runs over letters, digits and underscores, so $param.b-c stops at b and a bare
  // "$param." gives an empty name; names come back in order of appearance.
  EXPECT_EQ(param_refs("$param.a + $param.a_1 * $param. $param.b-c"),
            (std::vector<std::string>{"a", "a_1", "", "b"}));
  EXPECT_TRUE(param_refs("no params").empty());
  // The value is wrapped in double quotes, with each quote and backslash escaped.
  EXPECT_EQ(quote_label_value(R"(a"b\c)"), R"("a\"b\\c")");
  // Each upper-case letter becomes an underscore plus its lower-case form, except at the start:
  // URL gives u_r_l, Applied gives applied.
  for (const auto& [name, field] : std::vector<std::pair<std::string, std::string>>{
           {"cpuLimit", "cpu_limit"}, {"URL", "u_r_l"}, {"Applied", "applied"}, {"x_y9", "x_y9"}})
    EXPECT_EQ(templates::marker_field_name(name), field);
}

TEST(AlertRule, RenderedRulesAreCheckedAsPromql) {
  const auto t = template_with("team", {{"inputs.disk.main", "disk"}});
  // nullopt means the rendered rule parses.
  EXPECT_EQ(check_promql(render_alert_expr("t", "v", t, alert_of("disk_used_percent > $param.threshold"))),
            std::nullopt);
  // An unclosed parenthesis in expr survives rendering and is refused.
  EXPECT_NE(check_promql(render_alert_expr("t", "v", t, alert_of("rate(x[5m]"))), std::nullopt);
  // The window is pasted into every range selector, so an invalid window such as 5x makes the
  // whole rule fail to parse.
  EXPECT_NE(check_promql(render_alert_expr("t", "v", t, alert_of("up", {}, "5x"))), std::nullopt);
}

}  // namespace
}  // namespace ov::rules

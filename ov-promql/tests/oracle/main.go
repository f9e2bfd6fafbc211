// Prints, for each input line (a JSON string), whether Prometheus's PromQL parser accepts it.
// With the argument "gather" it prints the inputs instead: the expressions of the parser's own
// tests and of the rule fixtures in the module cache, each also rendered as a template alert.
package main

import (
	"bufio"
	"encoding/json"
	"fmt"
	"go/ast"
	goparser "go/parser"
	"go/token"
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"sort"
	"strconv"
	"strings"

	"github.com/prometheus/prometheus/promql/parser"
	"gopkg.in/yaml.v3"
)

func main() {
	if len(os.Args) > 1 && os.Args[1] == "gather" {
		gather()
		return
	}
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<24)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	enc := json.NewEncoder(out)
	enc.SetEscapeHTML(false)
	for in.Scan() {
		var expr string
		if err := json.Unmarshal(in.Bytes(), &expr); err != nil {
			fmt.Fprintln(os.Stderr, "bad input line:", err)
			os.Exit(1)
		}
		row := map[string]any{"expr": expr, "ok": true}
		if _, err := parser.ParseExpr(expr); err != nil {
			row["ok"] = false
			row["error"] = err.Error()
		}
		enc.Encode(row)
	}
}

// extra holds constructs and refusals the gathered inputs miss or hold only once.
var extra = []string{
	// Numbers and durations.
	"0x1F", "0x", "0x1e+5", "0xFFFFFFFFFFFFFFFFFF", "1_000", "1_000.5_5", "08", "0_8", "1e309", "1e-400",
	"-1e309", "1e5_0", "1.5.3", "1e", ".5e-3", "5.", "Infinity", "inf", "NaN", "nAn", "-Inf",
	"1m", "1h30m", "1s5m", "1y2w3d4h5m6s7ms", "5ms", "1.5m", "0s", "5ys", "5mm", "1ss", "1m5ms",
	"foo offset 0", "foo offset 0 offset 5m", "foo offset 5m offset 3m", "foo offset -5m",
	"foo offset 1h30m", "foo offset 0s", "foo[0]", "foo[5]", "foo[5.5s]", "foo[ 5m ]", "foo[]",
	"foo[x]", "foo[-5m]", "foo[5m x1m]", "foo[5m:1m:1m]", "foo[5m:]", "foo[5m:0s]", "foo[5m",
	// Strings and escapes.
	`"a\nb"`, `"\'"`, `'\"'`, `"\377"`, `"\400"`, `"\x4"`, `"\xzz"`, `"\u00e9"`, `"\ud800"`,
	`"\U0010FFFF"`, `"\U00110000"`, `"\q"`, "`raw\\n`", "`multi\nline`", "\"open", "'single'",
	`'a"b'`, "\"a\nb\"",
	// Selectors.
	`{"foo"}`, `{"foo", a="b"}`, `{"foo.bar"="x", __name__="y"}`, `foo{"bar"}`, `foo{__name__="bar"}`,
	`{a!="x"}`, `{a=~".*"}`, `{a=~".+"}`, `{a!~""}`, `{a=~"a|"}`, `{a=~"("}`, `{a=~"a{1001}"}`,
	`{a=~"\\C"}`, `{a=~"(?i)x"}`, `{a=~"(?P<n>x)"}`, `{a=~"[[:alpha:]]+"}`, `{a=~"\\pL+"}`,
	`{a=~"x++"}`, `{a=~"(?=x)"}`, `{a=~"\\bx"}`, `{a=~"\\1"}`, `{}`, `foo{}`, `{,}`, `foo{a="b",}`,
	`foo{a=="b"}`, `foo{a:b="c"}`, `foo{a="b"}{c="d"}`, `foo bar`, `fóo`, `{"fóo"="x"}`, `:foo`,
	`foo:bar:baz`, `sum{a="b"}`, `sum`, `by`, `offset`, `start`, `end`, `bool`, `on{a="b"}`, `atan2`,
	`nan{a="b"}`, `limitk`, `foo # comment`, "foo{a=\"b\" # c\n}", "# only a comment",
	"", "   ", "foo{a=\"b\"", "foo{a}", "foo{a=b}", "foo{a=~1}",
	// Aggregations.
	`sum by (a) (foo)`, `sum (foo) by (a)`, `sum without (a) (foo)`, `sum by () (foo)`,
	`sum by (a,) (foo)`, `sum by (by, on, bool, sum, offset, start, atan2) (foo)`, `sum by (without) (foo)`,
	`sum by ("a.b") (foo)`, `sum by ("") (foo)`, `sum by (a:b) (foo)`, `sum by (inf) (foo)`,
	`sum by (a) foo`, `sum()`, `sum(foo, bar)`, `topk(5, foo)`, `topk(foo)`, `topk("a", foo)`,
	`count_values("x", foo)`, `count_values(1, foo)`, `count_values(("x"), foo)`, `quantile(0.5, foo)`,
	`limitk(1, foo)`, `limit_ratio(0.5, foo)`, `sum(foo[5m])`, `sum("a")`, `sum(1)`, `group(foo)`,
	`stddev without () (foo)`, `sum by (a) (foo) by (b)`, `sum(foo) offset 5m`, `sum(foo)[5m:1m]`,
	// Functions.
	`time()`, `time(1)`, `pi()`, `rate(foo[5m])`, `rate(foo)`, `rate(foo[5m],)`, `rate()`,
	`nosuch(foo)`, `start()`, `round(foo)`, `round(foo, 1)`, `round(foo, 1, 2)`, `hour()`,
	`label_join(foo, "a", ",", "b", "c", "d")`, `label_join(foo, "a", ",")`, `label_join(foo, "a", ",", 1)`,
	`label_replace(foo, "a", "$1", "b", "(.*)")`, `label_replace(foo, "a", "$1", "b")`,
	`histogram_quantile(0.9, rate(foo_bucket[5m]))`, `vector(1)`, `vector("a")`, `scalar(foo)`,
	`sort_by_label(foo, "a")`, `info(foo)`, `mad_over_time(foo[5m])`, `double_exponential_smoothing(foo[5m], 0.5, 0.5)`,
	`absent_over_time(foo[5m:1m])`, `quantile_over_time(0.5, foo[5m])`, `predict_linear(foo[1h], 3600)`,
	`clamp(foo, 0, 1)`, `days_in_month()`, `rate:x(foo)`, `Rate(foo[5m])`,
	// Binary operators and matching.
	`1 + 2`, `1 > 2`, `1 > bool 2`, `foo > bool 1`, `foo + bool bar`, `1 == 1`, `foo == 1`,
	`foo and bar`, `foo and 1`, `1 or foo`, `foo unless bar`, `foo and on(a) bar`,
	`foo and on(a) group_left bar`, `foo and ignoring(a) bar`, `foo * on(a) group_left bar`,
	`foo * on(a) group_left(b) bar`, `foo * on(a) group_left(a) bar`, `foo * ignoring(a) group_left(a) bar`,
	`foo * on(a) group_right(b, c) bar`, `foo * on(a) group_left() bar`, `foo * on(a) group_left(b,b) bar`,
	`foo * on(a) group_left (sum(bar))`, `foo * on() bar`, `1 + on(a) foo`, `1 + on() foo`,
	`1 + ignoring() group_left foo`, `foo + on(a) 1`, `foo * group_left bar`, `foo * on bar`,
	`foo == bool on(a) bar`, `foo atan2 bar`, `1 atan2 2`, `2 ^ 3 ^ 2`, `-2 ^ 2`, `-foo * bar`,
	`foo + -bar`, `1 - - 2`, `+foo`, `-"a"`, `"a" + 1`, `foo + "a"`, `-foo[5m]`, `foo[5m] + 1`,
	`foo = bar`, `foo != bar`, `foo !~ bar`, `foo =~ bar`, `foo + `, `foo +* bar`, `(foo + bar) * baz`,
	`foo or bar and baz unless qux`, `foo > 1 < 2`,
	// Ranges, subqueries, offset and @.
	`foo[5m]`, `(foo)[5m]`, `foo offset 5m [5m]`, `foo @ 5 [5m]`, `foo[5m] offset 1m`, `foo[5m] @ 5`,
	`foo[5m] @ 5 offset 1m`, `foo offset 1m @ 5`, `foo @ 5 @ 6`, `foo @ start()`, `foo @ end()`,
	`foo @ start() @ end()`, `foo @ start(1)`, `foo @ -5`, `foo @ +5`, `foo @ 5m`, `foo @ NaN`,
	`foo @ Inf`, `foo @ 1e19`, `foo @ -1e19`, `foo @ 1e18`, `foo @ 0s`, `foo @ bar`, `(foo) offset 5m`,
	`rate(foo[5m]) offset 5m`, `rate(foo[5m])[10m:1m]`, `foo[5m][5m]`, `foo[5m][5m:1m]`,
	`foo[5m:1m][5m:1m]`, `1[5m:1m]`, `(1)[5m:]`, `"a"[5m]`, `foo[5m:1m] offset 5m`, `foo[5m:1m] @ 5`,
	`min_over_time(rate(foo[5m])[30m:1m])`, `rate(foo @ start()[1m])`, `foo @ end()[5m:1m]`, `foo[5m] @ start() @ end()`, `foo offset`, `foo @`, `foo[5m:1m`, `foo]`, `foo[[5m]]`,
	// Parentheses.
	`((foo))`, `(foo`, `foo)`, `()`, `(foo bar)`, `(((((((((((((((((((((((((foo)))))))))))))))))))))))))`,
	`sum(rate(foo[5m])) by (job) > 0.5 and on(job) up == 1`,
}

func moduleDir(path string) string {
	out, err := exec.Command("go", "list", "-m", "-f", "{{.Dir}}", path).Output()
	if err != nil {
		fmt.Fprintln(os.Stderr, "go list:", err)
		os.Exit(1)
	}
	return strings.TrimSpace(string(out))
}

// The "input" strings of the parser's tests.
func testInputs(dir string) []string {
	file, err := goparser.ParseFile(token.NewFileSet(), filepath.Join(dir, "promql/parser/parse_test.go"), nil, 0)
	if err != nil {
		fmt.Fprintln(os.Stderr, "parse_test.go:", err)
		os.Exit(1)
	}
	var inputs []string
	ast.Inspect(file, func(n ast.Node) bool {
		kv, ok := n.(*ast.KeyValueExpr)
		if !ok {
			return true
		}
		if key, ok := kv.Key.(*ast.Ident); ok && key.Name == "input" {
			if lit, ok := kv.Value.(*ast.BasicLit); ok && lit.Kind == token.STRING {
				if s, err := strconv.Unquote(lit.Value); err == nil {
					inputs = append(inputs, s)
				}
			}
		}
		return true
	})
	return inputs
}

func collectExprs(node any, out *[]string) {
	switch v := node.(type) {
	case map[string]any:
		keys := make([]string, 0, len(v))
		for k := range v {
			keys = append(keys, k)
		}
		sort.Strings(keys)
		for _, k := range keys {
			if s, ok := v[k].(string); ok && k == "expr" {
				*out = append(*out, s)
			} else {
				collectExprs(v[k], out)
			}
		}
	case []any:
		for _, e := range v {
			collectExprs(e, out)
		}
	}
}

// The contents of the files that match the pattern, in name order.
func readFiles(pattern string) []string {
	files, _ := filepath.Glob(pattern)
	sort.Strings(files)
	var contents []string
	for _, f := range files {
		if data, err := os.ReadFile(f); err == nil {
			contents = append(contents, string(data))
		}
	}
	return contents
}

// The "expr" members of the rule fixtures.
func ruleExprs(dir string) []string {
	var exprs []string
	for _, data := range readFiles(filepath.Join(dir, "rules/fixtures/*.yaml")) {
		dec := yaml.NewDecoder(strings.NewReader(data))
		for {
			var doc any
			if dec.Decode(&doc) != nil {
				break
			}
			collectExprs(doc, &exprs)
		}
	}
	return exprs
}

var evalLine = regexp.MustCompile(`^eval(?:_fail|_warn|_info|_ordered)? +(?:instant +at +\S+|range +from +\S+ +to +\S+ +step +\S+) +(.+)$`)

// The expressions evaluated by the engine's scripted tests.
func evalExprs(dir string) []string {
	var exprs []string
	for _, data := range readFiles(filepath.Join(dir, "promql/promqltest/testdata/*.test")) {
		for _, line := range strings.Split(data, "\n") {
			if m := evalLine.FindStringSubmatch(strings.TrimSpace(line)); m != nil {
				exprs = append(exprs, m[1])
			}
		}
	}
	return exprs
}

// An alert expression joined with the series of the use marker, as the client renders it for a
// template with useTag team, a forEach tagged disk and window 5m.
func rendered(expr string) string {
	const j = "host, team, disk"
	const m = `{template="t",template_version="v"}`
	applied := "max by (" + j + ") (max_over_time(orvelle_use_applied" + m + "[5m]))"
	e := strings.TrimSpace(strings.ReplaceAll(expr, "$window", "5m"))
	return "(" + e + ")\n* on (" + j + ") group_left ()\n" + applied
}

func gather() {
	dir := moduleDir("github.com/prometheus/prometheus")
	seen := map[string]bool{}
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	enc := json.NewEncoder(out)
	enc.SetEscapeHTML(false)
	emit := func(s string) {
		if seen[s] {
			return
		}
		seen[s] = true
		enc.Encode(s)
	}
	rules := ruleExprs(dir)
	for _, list := range [][]string{testInputs(dir), rules, evalExprs(dir), extra} {
		for _, s := range list {
			emit(s)
		}
	}
	for _, s := range rules {
		emit(rendered(s))
	}
}

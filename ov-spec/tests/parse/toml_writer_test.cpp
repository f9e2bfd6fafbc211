#include "ov/spec/toml_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "ov/core/canonical_json.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::toml {
namespace {

using json = nlohmann::json;

std::string written(const json& table) {
  auto text = write(table);
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

// The text read back as the reader gives it; a JSON string of the error when it does not read.
json read_back(const std::string& text) {
  auto read = toml::read(text, ReadOptions{});
  if (!read) return json("does not read: " + read.error().message);
  return *read;
}

TEST(TomlWriter, ValuesThatOtherWritersChange) {
  struct Case {
    json table;
    std::string want;
  } cases[] = {
      // A line feed right after ''' is dropped by a reader: the text keeps its own.
      {{{"separator", "\n"}}, "separator = '''\n\n'''\n"},
      {{{"code", "\nputs 1\n"}}, "code = '''\n\nputs 1\n'''\n"},
      {{{"v", "a'''b\n"}}, "v = \"a'''b\\n\"\n"},
      {{{"v", "ends in '\n'"}}, "v = \"ends in '\\n'\"\n"},
      {{{"v", "cr\r\nlf"}}, "v = \"cr\\r\\nlf\"\n"},
      {{{"v", std::string("nul\0bell\x07" "del\x7F", 13)}}, "v = \"nul\\u0000bell\\u0007del\\u007F\"\n"},
      {{{"v", "\"quoted\" \\ back"}}, "v = \"\\\"quoted\\\" \\\\ back\"\n"},
      {{{"it's", 1}}, "\"it's\" = 1\n"},
      {{{"a\tb", 1}, {"a\nb", 2}}, "\"a\\tb\" = 1\n\"a\\nb\" = 2\n"},
      {{{"", 1}, {"a.b", 2}, {"é", 3}, {"ok-key_1", 4}}, "\"\" = 1\n\"a.b\" = 2\nok-key_1 = 4\n\"é\" = 3\n"},
      {{{"g", {0.05, -0.5, 1e-300}}}, "g = [0.05, -0.5, 1e-300]\n"},
      {{{"f", {1.0, 1e300, -0.0, 1e16, 0.1, 5e-324, 123456.789}}},
       "f = [1.0, 1e300, -0.0, 1e16, 0.1, 5e-324, 123456.789]\n"},
      {{{"i", {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0}}},
       "i = [-9223372036854775808, 9223372036854775807, 0]\n"},
  };
  for (const Case& c : cases) {
    const std::string text = written(c.table);
    EXPECT_EQ(text, c.want) << c.table.dump();
    EXPECT_TRUE(check_reads_back(text, c.table)) << text;
  }
}

TEST(TomlWriter, LayoutOfTablesAndArraysOfTables) {
  const json table = {
      {"apiVersion", "v1"},
      {"spec",
       {{"instances",
         {{"inputs.cpu", {{"options", {{"percpu", true}}}}},
          {"x", {{"forward_to", {{{"ref", "a"}}, {{"ref", "b"}, {"deep", {{"k", 1}}}}}}}}}},
        {"precedence", 400},
        {"selector", json::object()},
        {"mixed", {1, {{"k", "v\n"}}}}}},
      {"empty", json::array()},
  };
  // Tables and arrays of tables whose headers would be longer than their lines stand inline.
  EXPECT_EQ(written(table), R"(apiVersion = "v1"
empty = []

[spec]
mixed = [1, { k = '''
v
''' }]
precedence = 400
selector = {}

[spec.instances]
"inputs.cpu" = { options = { percpu = true } }

[spec.instances.x]
forward_to = [{ ref = "a" }, { deep = { k = 1 }, ref = "b" }]
)");
  EXPECT_TRUE(check_reads_back(written(table), table));

  // Where the lines are longer than the headers, the headers stand; a table holding only headed
  // tables has none of its own.
  const std::string url = "https://collector.example.com/v1/ingest";
  json options = {{"url", url}, {"timeout", "5s"}};
  options["headers"] = {{"Authorization", "secret"}, {"X-Tenant", "a"}, {"X-Zone", "b"}};
  json forward_to = json::array();
  forward_to.push_back({{"ref", "a"}, {"url", url}});
  forward_to.push_back({{"ref", "b"}, {"url", url}, {"deep", {{"k", 1}}}});
  json headed;
  headed["spec"]["instances"]["outputs.http"]["options"] = options;
  headed["spec"]["instances"]["x"]["forward_to"] = forward_to;
  EXPECT_EQ(written(headed), R"([spec.instances."outputs.http".options]
timeout = "5s"
url = "https://collector.example.com/v1/ingest"

[spec.instances."outputs.http".options.headers]
Authorization = "secret"
X-Tenant = "a"
X-Zone = "b"

[[spec.instances.x.forward_to]]
ref = "a"
url = "https://collector.example.com/v1/ingest"

[[spec.instances.x.forward_to]]
deep = { k = 1 }
ref = "b"
url = "https://collector.example.com/v1/ingest"
)");
  EXPECT_TRUE(check_reads_back(written(headed), headed));
}

// A header repeats its whole key path: a long key, or a deep one, above many small tables would
// be written once per table. The text stays within a small multiple of the JSON text of its
// table, whatever the shape of the keys, and reads back.
TEST(TomlWriter, TheTextStaysASmallMultipleOfItsTableWhateverTheKeys) {
  const std::string long_key(50'000, 'k');
  const auto small_tables = [](std::size_t n, const json& each) {
    json out = json::object();
    for (std::size_t i = 0; i < n; ++i) out["a" + std::to_string(i)] = each;
    return out;
  };
  const auto deep = [](const json& inner, int levels) {
    json out = inner;
    for (int i = 0; i < levels; ++i) out = json{{"d" + std::to_string(i), out}};
    return out;
  };
  struct Case {
    std::string name;
    json table;
  } cases[] = {
      {"a long key over small tables",
       {{"probekey", {{long_key, small_tables(5000, {{"x", 1}})}}}}},
      {"a long key over tables of five",
       {{"probekey",
         {{long_key, small_tables(2000, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}})}}}}},
      {"a long key over empty tables", {{long_key, small_tables(5000, json::object())}}},
      {"a long key over arrays of tables",
       {{long_key, small_tables(2000, json::array({json{{"x", 1}}, json{{"y", 2}}}))}}},
      {"a long key over a long array of tables",
       {{long_key, {{"list", json(std::vector<json>(5000, json{{"x", 1}}))}}}}},
      {"deep keys over small tables", deep(small_tables(5000, {{"x", 1}}), 60)},
      {"deep long keys",
       [&] {
         json out = small_tables(200, {{"x", 1}, {"y", 2}});
         for (int i = 0; i < 60; ++i) out = json{{std::string(1000, 'a' + i % 26), out}, {"v", i}};
         return out;
       }()},
  };
  for (const Case& c : cases) {
    const std::string text = written(c.table);
    const std::size_t json_text = c.table.dump().size();
    EXPECT_LE(text.size(), 2 * json_text)
        << c.name << ": " << text.size() << " bytes for " << json_text << " bytes of JSON";
    EXPECT_TRUE(check_reads_back(text, c.table)) << c.name;
  }
}

TEST(TomlWriter, ValuesWithoutATomlFormFail) {
  const json big = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    json table;
    std::string want;
    std::string at;  // the place unwritable_value gives
  } cases[] = {
      {{{"a", {{"b", nullptr}}}}, "null has no TOML form", "a.b"},
      {{{"a", {1, nullptr}}}, "null has no TOML form", "a[1]"},
      {{{"a", big}}, "u64 value was too large", "a"},
      {{{"a", std::numeric_limits<double>::quiet_NaN()}}, "nan and inf have no TOML form", "a"},
      {{{"a", {-std::numeric_limits<double>::infinity()}}}, "nan and inf have no TOML form", "a[0]"},
      {{{"ok", 1}, {"x.y", {{"list", {{{"n", 1}}, {{"n", big}}}}}}}, "u64 value was too large",
       "\"x.y\".list[1].n"},
      {{{"a", {{"s", "x\x85"}}}}, "the text is not valid UTF-8", "a.s"},
      {{{"a", {{"\xA0", 1}}}}, "the key is not valid UTF-8", "a.\"\xEF\xBF\xBD\""},
      {json::array({1}), "a TOML document is a table", ""},
  };
  for (const Case& c : cases) {
    auto text = write(c.table);
    ASSERT_FALSE(text) << c.table.dump();
    EXPECT_EQ(text.error(), c.want);
    if (!c.at.empty()) {
      EXPECT_EQ(unwritable_value(c.table), c.at + ": " + c.want);
    }
  }
  EXPECT_EQ(unwritable_value(json{{"a", {1, -2, 0.5, "x"}}}), "");
}

// A value nested past what the reader takes is refused before it is written, at its key path; one
// level less is written and reads back, for nested tables, nested arrays, arrays of tables and
// tables inside arrays alike.
TEST(TomlWriter, NestingPastTheReadersLimitIsRefusedAtItsKey) {
  struct Shape {
    std::string name;
    std::function<json(const json&)> wrap;  // one level more around a value
    int deepest;                            // the most levels the reader takes around a scalar
    std::string path;                       // how the refused value's key path starts
  } shapes[] = {
      {"tables",
       [](const json& v) {
         return json{{"k", v}};
       },
       64, "k.k.k"},
      {"arrays", [](const json& v) { return json::array({v}); }, 63, "k[0][0]"},
      {"arrays of tables",
       [](const json& v) {
         return json{{"k", json::array({v})}};
       },
       32, "k[0].k[0]"},
  };
  for (const Shape& shape : shapes) {
    for (const int levels : {shape.deepest, shape.deepest + 1}) {
      json value = 1;
      for (int i = 0; i < levels; ++i) value = shape.wrap(value);
      const json table = value.is_object() ? value : json{{"k", value}};
      auto text = write(table);
      if (levels == shape.deepest) {
        ASSERT_TRUE(text) << shape.name << ": " << text.error();
        EXPECT_TRUE(check_reads_back(*text, table)) << shape.name;
        EXPECT_EQ(unwritable_value(table), "") << shape.name;
        continue;
      }
      ASSERT_FALSE(text) << shape.name;
      EXPECT_EQ(text.error(), "nesting deeper than 64") << shape.name;
      const std::string at = unwritable_value(table);
      EXPECT_TRUE(at.ends_with(": nesting deeper than 64")) << shape.name << ": " << at;
      EXPECT_TRUE(at.starts_with(shape.path)) << shape.name << ": " << at;
    }
  }
}

// Under a depth limit, as the reader's Limits count depth (a member or an element one level below
// what holds it), the first value past it is named by its key path, cut as a literal in a message.
TEST(TomlWriter, ValuesPastADepthLimitAreNamedByTheirKeyCut) {
  const auto nested = [](int levels, const std::string& key) {
    json value = 1;
    for (int i = 0; i < levels; ++i) value = json{{key, value}};
    return value;
  };
  EXPECT_EQ(unwritable_value(nested(32, "k"), 32), "");
  const std::string k32 = [] {
    std::string path = "k";
    for (int i = 1; i < 33; ++i) path += ".k";
    return path;
  }();
  EXPECT_EQ(unwritable_value(nested(33, "k"), 32), k32 + ": nesting deeper than 32");
  // An empty array at the limit holds nothing past it; an element of it would be past it.
  json array = nested(32, "k");
  json* at = &array;
  for (int i = 0; i < 32; ++i) at = &(*at)["k"];
  *at = json::array();
  EXPECT_EQ(unwritable_value(array, 32), "");
  at->push_back(1);
  EXPECT_TRUE(unwritable_value(array, 32).ends_with("[0]: nesting deeper than 32"));
  // A long path is shown as its first 100 characters and "…".
  EXPECT_EQ(unwritable_value(nested(40, std::string(20, 'k')), 32),
            (std::string(20, 'k') + ".").append(std::string(20, 'k') + ".").append(std::string(20, 'k') + ".")
                    .append(std::string(20, 'k') + ".").append(std::string(16, 'k')) +
                "\u2026: nesting deeper than 32");
}

TEST(TomlWriter, CheckNamesTheFirstEntryThatReadsBackDifferently) {
  const json table = {{"a", {{"b", {1, {{"it's", "\n"}}}}}}, {"z", 1}};
  EXPECT_TRUE(check_reads_back(written(table), table));
  struct Case {
    std::string text, want;
  } cases[] = {
      {"z = 1\n[a]\nb = [1, { \"it's\" = '''\n''' }]\n", "a.b[1].\"it's\": reads back as a different value"},
      {"z = 1.0\n[a]\nb = [1, { \"it's\" = \"\\n\" }]\n", "z: reads back as a different value"},
      {"[a]\nb = [1, { \"it's\" = \"\\n\" }]\n", "z: reads back as a different value"},
      {"z = 1\ny = 2\n[a]\nb = [1, { \"it's\" = \"\\n\" }]\n", "y: reads back as a different value"},
      {"z = 1\n[a]\nb = [1]\n", "a.b: reads back as a different value"},
      {"z = 1\nit's = 1\n", "the written text does not read back: "},
  };
  for (const Case& c : cases) {
    auto checked = check_reads_back(c.text, table);
    ASSERT_FALSE(checked) << c.text;
    EXPECT_TRUE(checked.error().starts_with(c.want)) << checked.error();
  }
  // Integers compare by value, whichever JSON kind holds them.
  EXPECT_TRUE(check_reads_back("n = 5\nm = -5\n", json{{"n", std::int64_t{5}}, {"m", -5}}));
}

// Random tables of the values that are hard to write: every control character, quotes, runs of
// ''' and """, backslashes, line feeds at the ends, keys that are not bare (empty, dotted,
// non-ASCII), nested tables, arrays of tables, floats of every size and integers at the limits.
class RandomTables {
 public:
  explicit RandomTables(std::uint64_t seed) : rng_(seed) {}

  json table(int depth) {
    json out = json::object();
    const int entries = pick(0, depth == 0 ? 8 : 4);
    for (int i = 0; i < entries; ++i) out[text(true)] = value(depth + 1);
    return out;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  std::string text(bool key) {
    static constexpr std::string_view pieces[] = {
        "a", "Z", "0", "-", "_", "word", " ", ".", "=", "#", "[", "]", "{", "}", ",", "'", "''",
        "'''", "\"", "\"\"\"", "\\", "\\n", "\\u0041", "\n", "\r", "\r\n", "\t", "\x01", "\x08",
        "\x0C", "\x1F", "\x7F", "\xC2\x80", "\xC2\x9F", "\xC2\xA0", "\xC3\xA9", "\xE6\x97\xA5",
        "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\xE2\x80\xA8", "1979-05-27", "true", "inf", "nan"};
    std::string out;
    const int count = pick(0, key ? 3 : 6);
    for (int i = 0; i < count; ++i) out += pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)];
    if (pick(0, 20) == 0) out.push_back('\0');
    return out;
  }

  double finite_float() {
    switch (pick(0, 5)) {
      case 0: {
        static constexpr double specials[] = {0.0,   -0.0,   0.05,  -0.5,   1e-300, 1e300,
                                              1e16,  1e-4,   1e-5,  0.1,    1.0,    -1.0,
                                              5e-324, std::numeric_limits<double>::min(),
                                              std::numeric_limits<double>::max(),
                                              -std::numeric_limits<double>::max(),
                                              9007199254740993.0, 123456789012345680.0};
        return specials[pick(0, static_cast<int>(std::size(specials)) - 1)];
      }
      case 1:  // subnormals
        return std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>(
            1, (std::uint64_t{1} << 52) - 1)(rng_)) * (pick(0, 1) ? -1 : 1);
      default: {
        double d;
        do {
          d = std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>()(rng_));
        } while (!std::isfinite(d));
        return d;
      }
    }
  }

  json integer() {
    static constexpr std::int64_t signed_specials[] = {
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), -1, 0, 1};
    switch (pick(0, 3)) {
      case 0: return signed_specials[pick(0, static_cast<int>(std::size(signed_specials)) - 1)];
      case 1:
        return std::uniform_int_distribution<std::uint64_t>(
            0, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))(rng_);
      default: return std::uniform_int_distribution<std::int64_t>()(rng_);
    }
  }

  json value(int depth) {
    const int kinds = depth >= 4 ? 4 : 8;  // no deeper tables or arrays
    switch (pick(0, kinds)) {
      case 0: return text(false);
      case 1: return text(false);
      case 2: return finite_float();
      case 3: return integer();
      case 4: return pick(0, 1) == 1;
      case 5: return table(depth);
      case 6: {  // an array of tables
        json out = json::array();
        for (int i = pick(1, 3); i > 0; --i) out.push_back(table(depth));
        return out;
      }
      default: {  // an array of anything
        json out = json::array();
        for (int i = pick(0, 4); i > 0; --i) out.push_back(value(depth + 1));
        return out;
      }
    }
  }

  std::mt19937_64 rng_;
};

TEST(TomlWriter, RandomTablesReadBackExactly) {
  for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
    RandomTables random(seed);
    const json table = random.table(0);
    auto text = write(table);
    ASSERT_TRUE(text) << "seed " << seed << ": " << text.error();
    const json read = read_back(*text);
    // Integers come back unsigned from 0 on; the check compares them by value.
    ASSERT_TRUE(check_reads_back(*text, table))
        << "seed " << seed << "\n" << *text << "\n" << read.dump();
    // The sign of a zero and the last digit of a float survive: the dumps agree.
    ASSERT_EQ(table.dump(), read.dump()) << "seed " << seed << "\n" << *text;
  }
}

}  // namespace
}  // namespace ov::toml

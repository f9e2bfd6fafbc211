// The spec-file loader over many generated files of mixed kinds (2 to 20 KB), over the
// heaviest 1 MiB files and over one Workload of growing size, beside the TOML library alone on
// the same texts.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <toml++/toml.h>
#include <vector>

#include "ov/spec/loader.hpp"

namespace {

std::string header(std::string_view kind, std::string_view name) {
  return "apiVersion = \"v1\"\nkind = \"" + std::string(kind) + "\"\n\n[metadata]\nname = \"" +
         std::string(name) + "\"\nowner = \"platform\"\ndescription = \"generated\"\n" +
         "labels = { tier = \"web\", env = \"prod\" }\n\n";
}

std::string layer(std::mt19937& random, std::size_t target, int n) {
  std::string out = header("Layer", "layer-" + std::to_string(n));
  out += "[spec]\nprecedence = " + std::to_string(random() % 1000) +
         "\nagentKind = \"telegraf\"\nroutes = [\"default\"]\n"
         "selector = { matchLabels = { env = \"prod\" } }\ntags = { team = \"ops\" }\n";
  for (int i = 0; out.size() < target; ++i) {
    const std::string key = "\"inputs.cpu.core-" + std::to_string(i) + "\"";
    out += "\n# the cpu input number " + std::to_string(i) + "\n[spec.instances." + key +
           "]\nnotes = \"collects cpu figures\"\nmerge = { tags = \"append\" }\n";
    out += "[spec.instances." + key + ".options]\npercpu = true\ntotalcpu = false\n" +
           "interval = \"10s\"\nfieldpass = [\"usage_user\", \"usage_system\", \"usage_idle\"]\n" +
           "precision = " + std::to_string(random() % 100) + "\nratio = 0.25\n" +
           "tags = { core = \"" + std::to_string(i) + "\", rack = \"r1\" }\n";
  }
  return out;
}

std::string test(std::mt19937& random, std::size_t target, int n) {
  std::string out = header("Test", "test-" + std::to_string(n));
  out += "[spec]\ntimeout = \"2m\"\nenvironments = [\"prod-*\", \"staging\"]\nevidence = \"trace\"\n"
         "script = '''\nimport { test } from \"orvelle\";\n";
  while (out.size() + 400 < target)
    out += "test.step(\"open " + std::to_string(random() % 10000) +
           "\", async (page) => { await page.goto(\"https://shop.example.com/\"); });\n";
  out += "'''\n[spec.params.host]\ntype = \"string\"\ndefault = \"shop\"\n"
         "[spec.browser]\nstartUrl = { param = \"host\", format = \"https://{}.example.com\" }\n"
         "allowHosts = [\"*.example.com\"]\nlocale = \"en-US\"\n"
         "[[spec.browser.cookies]]\nname = \"session\"\nvalue = \"abc\"\n";
  return out;
}

// A browser test with the session settings the rule checker judges: cookies, HTTP
// authentication, geolocation and permissions.
std::string browser_test(std::mt19937& random, std::size_t target, int n) {
  std::string out = header("Test", "browser-" + std::to_string(n));
  out += "[spec]\ntimeout = \"1m\"\nscript = \"export default async function () {}\"\n"
         "secrets = { basic = { secretRef = \"shop_basic\" } }\n"
         "params = { region = { type = \"string\" } }\n[spec.browser]\n"
         "startUrl = \"https://shop.example.com/\"\nallowHosts = [\"*.example.com\", "
         "\"cdn.example.net\"]\nlocale = \"de-DE\"\ntimezone = \"Europe/Berlin\"\n"
         "permissions = [\"geolocation\", \"notifications\"]\n"
         "geolocation = { latitude = 48.1, longitude = 11.6, accuracy = 25.0 }\n"
         "httpAuth = { user = \"shopper\", password = \"basic\", hosts = [\"*.example.com\"] }\n";
  for (int i = 0; i < 50 && out.size() < target; ++i)
    out += "[[spec.browser.cookies]]\nname = \"__Secure-c" + std::to_string(i) + "\"\nvalue = \"" +
           std::to_string(random()) + "\"\ndomain = \"app.example.com\"\nsameSite = \"Lax\"\n";
  while (out.size() < target) out += "# cookies preset for the checkout journey\n";
  return out;
}

// A Workload with `ports` ports (one route each) and as many environment variables.
std::string workload(std::size_t ports, int n) {
  std::string out = header("Workload", "edge-" + std::to_string(n));
  out += "[spec]\nconnector = \"prod-eu.c1/agents\"\nagentKind = \"vector\"\nversion = "
         "\"0.39.0\"\nreplicas = 3\ntolerations = [{ operator = \"Exists\" }]\n"
         "resources = { requests = { cpu = \"250m\", memory = \"256Mi\" } }\n"
         "volumes = [{ name = \"buffer\", mountPath = \"/var/lib/buffer\", emptyDir = {} }]\n"
         "ports = [\n";
  for (std::size_t i = 0; i < ports; ++i)
    out += "  { name = \"p" + std::to_string(i) + "\", port = " + std::to_string(10000 + i) +
           (i % 10 == 0 ? ", routes = [{ host = \"in.example.com\" }]" : "") + " },\n";
  out += "]\nenv = [\n";
  for (std::size_t i = 0; i < ports; ++i)
    out += "  { name = \"VAR_" + std::to_string(i) + "\", value = \"v\" },\n";
  out += "]\n";
  return out;
}

std::string environment(std::mt19937& random, std::size_t target, int n) {
  std::string out = header("Environment", "env-" + std::to_string(n));
  out += "[spec]\nselector = { matchLabels = { zone = \"eu\" } }\n[spec.values]\n";
  for (int i = 0; out.size() < target; ++i)
    out += "value_" + std::to_string(i) + " = " +
           (i % 3 == 0 ? std::to_string(random() % 100000)
                       : "\"text value number " + std::to_string(i) + "\"") +
           "\n";
  return out;
}

// A suite with a schedule in one of several time zones, notifications and explicit cases.
std::string suite(std::mt19937& random, std::size_t target, int n) {
  static constexpr const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York",
                                          "Asia/Tokyo", "Australia/Sydney"};
  std::string out = header("Suite", "suite-" + std::to_string(n));
  out += "[spec]\ntests = [\"checkout\", \"login-*\", \"search.basic\"]\nretries = 1\n"
         "schedule = \"" + std::to_string(random() % 60) + " 3 * * 1-5\"\ntimezone = \"" +
         zones[random() % 5] + "\"\nmatrix = { browser = [\"chromium\", \"firefox\"], "
         "locale = [\"en\", \"de\"] }\n"
         "[[spec.notify]]\nkind = \"github\"\nurl = \"https://api.github.com/\"\n"
         "repo = \"acme/web\"\non = [\"failed\", \"error\"]\ncontext = \"nightly\"\n";
  for (int i = 0; i < 64 && out.size() < target; ++i)
    out += "[[spec.cases]]\nname = \"case " + std::to_string(i) +
           "\"\nparams = { region = \"eu\", size = " + std::to_string(random() % 10) + " }\n";
  while (out.size() < target) out += "# the cases above run every weekday night\n";
  return out;
}

// A generated file and the path it is loaded at.
struct Generated {
  std::string path;
  std::string text;
};

const std::vector<Generated>& mixed_files() {
  static const std::vector<Generated> files = [] {
    std::mt19937 random(42);
    std::vector<Generated> out;
    out.reserve(10'000);
    for (int n = 0; n < 10'000; ++n) {
      const std::size_t target = 2'000 + random() % 18'000;
      switch (n % 7) {
        case 0:
        case 1: out.push_back({"layers/generated.toml", layer(random, target, n)}); break;
        case 2: out.push_back({"tests/generated.toml", test(random, target, n)}); break;
        case 3: out.push_back({"suites/generated.toml", suite(random, target, n)}); break;
        case 4: out.push_back({"tests/generated.toml", browser_test(random, target, n)}); break;
        case 5:
          out.push_back({"workloads/generated.toml", workload(target / 120, n)});
          break;
        default:
          out.push_back({"environments/generated.toml", environment(random, target, n)});
          break;
      }
    }
    return out;
  }();
  return files;
}

void report(benchmark::State& state, std::size_t files, std::size_t bytes) {
  // Seconds per file, shown in the unit that fits (us, ms).
  state.counters["per_file"] = benchmark::Counter(
      static_cast<double>(files),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_LoadMixedFiles(benchmark::State& state) {
  const auto& files = mixed_files();
  std::size_t bytes = 0;
  for (const auto& f : files) bytes += f.text.size();
  for (auto _ : state) {
    for (const auto& [path, text] : files) {
      auto loaded = ov::spec::load_file(path, text);
      if (!loaded) state.SkipWithError(loaded.error().front().message.c_str());
      benchmark::DoNotOptimize(loaded);
    }
  }
  report(state, files.size(), bytes);
}
BENCHMARK(BM_LoadMixedFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TomlLibraryAloneMixedFiles(benchmark::State& state) {
  const auto& files = mixed_files();
  std::size_t bytes = 0;
  for (const auto& f : files) bytes += f.text.size();
  for (auto _ : state) {
    for (const auto& f : files) {
      auto table = toml::parse(f.text);
      benchmark::DoNotOptimize(table);
    }
  }
  report(state, files.size(), bytes);
}
BENCHMARK(BM_TomlLibraryAloneMixedFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The heaviest files under 1 MiB: the most keys the limit allows with long values, one array
// of small numbers, and strings full of escapes.
std::string heavy(int which) {
  std::string out = header("Environment", "heavy") + "[spec]\n[spec.values]\n";
  const std::size_t limit = 1'048'576;
  if (which == 0) {
    for (int i = 0; i < 9'980; ++i) {
      std::string line = "k" + std::to_string(i) + " = \"";
      line += std::string(90, 'x') + "\"\n";
      if (out.size() + line.size() > limit) break;
      out += line;
    }
  } else if (which == 1) {
    out += "numbers = [";
    while (out.size() + 7 + 3 < limit) out += "12345, ";
    out += "1]\n";
  } else {
    for (int i = 0; out.size() + 300'000 < limit; ++i) {
      out += "s" + std::to_string(i) + " = \"";
      for (int j = 0; j < 40'000; ++j) out += "\\u00e9\\t";
      out += "\"\n";
    }
  }
  return out;
}

void BM_LoadHeavyFile(benchmark::State& state) {
  const std::string text = heavy(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto loaded = ov::spec::load_file("environments/heavy.toml", text);
    if (!loaded) state.SkipWithError(loaded.error().front().message.c_str());
    benchmark::DoNotOptimize(loaded);
  }
  state.SetLabel(state.range(0) == 0 ? "10k keys" : state.range(0) == 1 ? "one long array"
                                                                         : "escaped strings");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadHeavyFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One Workload with N ports and N environment variables: the rule checker's name sets keep the
// load linear in N.
void BM_LoadWorkloadPorts(benchmark::State& state) {
  const auto ports = static_cast<std::size_t>(state.range(0));
  const std::string text = workload(ports, 0);
  for (auto _ : state) {
    auto loaded = ov::spec::load_file("workloads/edge.toml", text);
    if (!loaded) state.SkipWithError(loaded.error().front().message.c_str());
    benchmark::DoNotOptimize(loaded);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadWorkloadPorts)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

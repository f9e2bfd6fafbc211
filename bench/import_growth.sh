#!/usr/bin/env bash
# Growth of `orvellectl import logstash`, `import telegraf` and `import vector` with the size of
# one file: generated inputs of one repeated plugin (a Logstash filter of mutate blocks, a Telegraf
# file of [[inputs.exec]] tables, the same tables holding date-times, which the import places in
# the text for its warnings), and Vector YAML, Vector JSON and Telegraf files whose many passwords
# stand below one long key (a credential warning each), Telegraf files whose texts hold passwords in
# connection strings, URLs and DSNs, and one whose single text is a long connection string,
# from 100 KB to 3.2 MB, doubling; each import timed as a whole process with hyperfine, all in one
# sitting. Prints each median (and the CPU time, steadier on a busy machine) with its growth over
# the input half its size.
#
#   bench/import_growth.sh [build-dir]     (default: build/)
#
# Timings are not tests: CI does not run this. RUNS (default 5) timed runs of each import after
# WARMUP (default 1) untimed ones; SIZES_KB (default "100 200 400 800 1600 3200") the input
# sizes; ORVELLECTL times another build of the program (e.g. an older one) with this harness.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${ORVELLECTL:-${1:-$root/build}/orvellectl/orvellectl}
runs=${RUNS:-5}
warmup=${WARMUP:-1}
read -r -a sizes <<<"${SIZES_KB:-100 200 400 800 1600 3200}"

[ -x "$program" ] || { echo "import_growth.sh: $program is missing; build the target orvellectl" >&2; exit 2; }
for tool in hyperfine awk; do
  command -v "$tool" >/dev/null || { echo "import_growth.sh: $tool is missing (scripts/setup.sh)" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$HOME" "$scratch/work/.orvelle" "$scratch/in"
printf '{"revision": 1}\n' >"$scratch/work/.orvelle/base.json"

# A Logstash pipeline of about `kb` kilobytes: one input, one output, and mutate filters.
logstash_input() {
  awk -v limit=$(($1 * 1000)) 'BEGIN {
    text = "input { stdin { } }\nfilter {\n"; n = 0; bytes = 0
    while (bytes < limit) {
      printf "%s", text; bytes += length(text); n++
      text = sprintf("  mutate {\n    add_field => { \"app_%d\" => \"service %d\" }\n" \
                     "    rename => { \"old_field_%d\" => \"new_field_%d\" }\n" \
                     "    lowercase => [ \"level\", \"component\" ]\n" \
                     "    strip => [ \"message\" ]\n  }\n", n, n, n, n)
    }
    printf "}\noutput { stdout { codec => rubydebug } }\n"
    print n - 1 > "/dev/stderr"
  }'
}

# A Telegraf configuration of about `kb` kilobytes: an [agent] table and exec inputs; with a
# second argument "dates", each input holds two date-times in place of its plain settings; with
# "texts", passwords in texts: a connection string, URLs, a DSN and a multi-host URI, each read for
# its password and warned about.
telegraf_input() {
  awk -v limit=$(($1 * 1000)) -v form="${2:-}" 'BEGIN {
    text = "[agent]\n  interval = \"10s\"\n\n"; n = 0; bytes = 0
    while (bytes < limit) {
      printf "%s", text; bytes += length(text); n++
      text = sprintf("[[inputs.exec]]\n  commands = [\"/usr/local/bin/stats --port %d\"]\n", 9000 + n)
      if (form == "dates")
        text = text sprintf("  since = 1979-05-27T07:32:00Z\n  until = 2026-12-14T%02d:00:00Z\n\n", n % 24)
      else if (form == "texts")
        text = text sprintf("  address = \"host=db%d user=u password=p%d sslmode=disable\"\n" \
                            "  servers = [\"http://admin:p%d@influx%d:8086\", \"u:p%d@tcp(db%d:3306)/\", " \
                            "\"mongodb://u:p%d@h1:1,h2:2/db\", \"https://influx%d:8086/?db=x\"]\n\n",
                            n, n, n, n, n, n, n, n)
      else
        text = text sprintf("  timeout = \"5s\"\n  data_format = \"influx\"\n" \
                            "  name_suffix = \"_app%d\"\n  interval = \"30s\"\n\n", n)
    }
    print n - 1 > "/dev/stderr"
  }'
}

telegraf_dates_input() { telegraf_input "$1" dates; }
telegraf_texts_input() { telegraf_input "$1" texts; }

# A configuration of about `kb` kilobytes whose one long key (20,000 characters) stands above
# small tables that each hold a password: every value gets a credential warning naming its key
# path. As Vector YAML, Vector JSON, or Telegraf TOML.
credentials_input() {
  awk -v limit=$(($1 * 1000)) -v form="$2" 'BEGIN {
    key = "k"; while (length(key) < 20000) key = key key; key = substr(key, 1, 20000)
    if (form == "yaml") { text = "sources:\n  in1:\n    type: stdin\n    ? " key "\n    :\n" }
    else if (form == "json") { text = "{\"sources\": {\"in1\": {\"type\": \"stdin\", \"" key "\": {\n" }
    else { text = "[[outputs.http]]\n  url = \"http://a\"\n[outputs.http." key "]\n" }
    n = 0; bytes = 0
    while (bytes < limit) {
      printf "%s", text; bytes += length(text); n++
      if (form == "yaml") text = sprintf("      a%d: {password: p%d}\n", n, n)
      else if (form == "json") text = sprintf("%s\"a%d\": {\"password\": \"p%d\"}\n", n > 1 ? "," : "", n, n)
      else text = sprintf("  a%d = {password = \"p%d\"}\n", n, n)
    }
    if (form == "json") printf "}}}}\n"
    print n - 1 > "/dev/stderr"
  }'
}

# A Telegraf configuration of about `kb` kilobytes whose one text is a connection string of
# settings, every one a password given as a reference: the whole text is read, and nothing warned.
credential_long_text_input() {
  awk -v limit=$(($1 * 1000)) 'BEGIN {
    printf "[[inputs.exec]]\n  address = \"host=db"; bytes = 40
    while (bytes < limit) { printf " password=${PW} @x/"; bytes += 19 }
    printf "\"\n"
    print 1 > "/dev/stderr"
  }'
}

credentials_yaml_input() { credentials_input "$1" yaml; }
credentials_json_input() { credentials_input "$1" json; }
credentials_toml_input() { credentials_input "$1" toml; }

# Times `orvellectl import <kind> <file>` on every size, the file made by `<generator>_input`;
# prints one line per size.
series() {
  local kind=$1 generator=$2 what=$3 previous="" previous_cpu="" kb file plugins median cpu
  echo "import $kind ($what): median wall-clock time of $runs runs, mean CPU time (user + system)"
  printf '  %8s %9s %11s %11s  %s\n' input plugins wall cpu "growth per doubling (wall, cpu)"
  for kb in "${sizes[@]}"; do
    file=$scratch/in/$generator-$kb${extension:-}
    plugins=$("${generator}_input" "$kb" 2>&1 >"$file")
    (cd "$scratch/work" &&
      hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
        --export-json "$scratch/times.json" "$program import $kind $file" >/dev/null 2>"$scratch/err") ||
      { cat "$scratch/err" >&2; exit 1; }
    # The export's first "median", "user" and "system" members: wall-clock median, mean CPU times.
    read -r median cpu < <(awk -F': ' '/"(median|user|system)":/ && !seen[$1]++ { gsub(/[ ,"]/, "", $1);
        gsub(/,/, "", $2); v[$1] = $2 }
      END { printf "%.1f %.1f\n", v["median"] * 1000, (v["user"] + v["system"]) * 1000 }' "$scratch/times.json")
    printf '  %5d KB %9d %8s ms %8s ms' "$kb" "$plugins" "$median" "$cpu"
    [ -n "$previous" ] && awk -v a="$median" -v b="$previous" -v c="$cpu" -v d="$previous_cpu" \
      'BEGIN { printf "  %5.2f x %5.2f x", a / b, c / d }'
    printf '\n'
    previous=$median previous_cpu=$cpu
  done
}

echo "orvellectl $("$program" --version)"
echo "goals: 1.6 MB under 500 ms; each doubling of the input at most 2 x the time"
series logstash logstash "one filter section of mutate blocks"
series telegraf telegraf "[[inputs.exec]] tables"
series telegraf telegraf_dates "[[inputs.exec]] tables with date-times"
extension=.yaml series vector credentials_yaml "YAML, passwords below one 20,000-character key"
extension=.json series vector credentials_json "JSON, passwords below one 20,000-character key"
series telegraf credentials_toml "passwords below one 20,000-character key"
series telegraf telegraf_texts "[[inputs.exec]] tables with passwords in connection strings, URLs and DSNs"
series telegraf credential_long_text "one connection string of references"

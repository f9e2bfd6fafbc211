#!/usr/bin/env bash
# What `orvellectl import vector` writes and holds against the size of its input, for inputs whose
# keys make the written layer large: a long key above many small tables, the same above tables of
# five entries (each a table of its own in the canonical form), short keys nested fifty deep above
# small tables, and a long list of small numbers. Each generated input, from 100 KB doubling to
# 800 KB, is imported once; prints the input's bytes, the layer's bytes and the peak resident
# memory of the process (GNU time), each with its ratio to the input.
#
#   bench/import_layer_size.sh [build-dir]     (default: build/)
#
# Measurements are not tests: CI does not run this. SIZES_KB (default "100 200 400 800") the input
# sizes; ORVELLECTL measures another build of the program (e.g. an older one) with this harness.
# Goal: the layer within 2 x its input and the peak memory a small multiple of it, whatever the
# shape of the keys.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${ORVELLECTL:-${1:-$root/build}/orvellectl/orvellectl}
read -r -a sizes <<<"${SIZES_KB:-100 200 400 800}"
gnu_time=/usr/bin/time

[ -x "$program" ] || { echo "import_layer_size.sh: $program is missing; build the target orvellectl" >&2; exit 2; }
[ -x "$gnu_time" ] || { echo "import_layer_size.sh: $gnu_time (GNU time) is missing" >&2; exit 2; }
command -v awk >/dev/null || { echo "import_layer_size.sh: awk is missing" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$HOME" "$scratch/in"

# A Vector source of about `kb` kilobytes whose option `probekey` holds what the shape makes.
vector_input() {
  awk -v limit=$(($1 * 1000)) -v shape="$2" 'BEGIN {
    printf "sources:\n  in1:\n    type: stdin\n    probekey: "
    bytes = 60
    if (shape == "list") {
      printf "["
      for (n = 0; bytes < limit; n++) { printf "%s1", n ? ", " : ""; bytes += 3 }
      printf "]\n"
      exit
    }
    before = ""; after = ""
    if (shape == "deep") {
      for (d = 0; d < 50; d++) { before = before sprintf("{d%d: ", d); after = after "}" }
    } else {
      key = ""; for (i = 0; i < 50000; i++) key = key "k"
      before = "{? " key " : "; after = "}"
    }
    each = shape == "five" ? "{a: 1, b: 2, c: 3, d: 4, e: 5}" : "{x: 1}"
    printf "%s{", before; bytes += length(before) + length(after)
    for (n = 0; bytes < limit; n++) {
      entry = sprintf("%sa%d: %s", n ? ", " : "", n, each)
      printf "%s", entry; bytes += length(entry)
    }
    printf "}%s\n", after
  }'
}

series() {
  local shape=$1 what=$2 kb file work input written peak
  echo "import vector ($what)"
  printf '  %10s %12s %7s %12s %7s  %s\n' input layer ratio "peak memory" ratio "exit"
  for kb in "${sizes[@]}"; do
    file=$scratch/in/$shape-$kb.yaml
    vector_input "$kb" "$shape" >"$file"
    work=$scratch/work-$shape-$kb
    mkdir -p "$work/.orvelle"
    printf '{"revision": 1}\n' >"$work/.orvelle/base.json"
    local status=0
    (cd "$work" && "$gnu_time" -f '%M' -o "$scratch/peak" "$program" import vector "$file" \
      >/dev/null 2>"$scratch/err") || status=$?
    input=$(stat -c %s "$file")
    written=$(find "$work/layers" -type f -printf '%s\n' 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')
    peak=$(($(tail -n 1 "$scratch/peak") * 1024))
    awk -v i="$input" -v w="$written" -v p="$peak" -v s="$status" 'BEGIN {
      printf "  %8.0f KB %9.0f KB %6.2f x %9.1f MB %6.1f x  %d\n", i / 1000, w / 1000, w / i,
        p / 1e6, p / i, s }'
    rm -rf "$work"
  done
}

echo "orvellectl $("$program" --version)"
series small "a 50,000-character key above tables of one entry"
series five "a 50,000-character key above tables of five entries"
series deep "keys nested fifty deep above tables of one entry"
series list "a list of small numbers"

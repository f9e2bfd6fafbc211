#!/usr/bin/env bash
# The line diff of `diff --stat` and `diff` beside GNU `diff -u` on the same two files, whole
# processes timed with hyperfine, each group in one sitting; prints every command's median and
# its ratio to GNU diff.
#
#   bench/diff.sh [build-dir]     (default: build/)
#
# Each case is a working copy holding one file that does not load as a spec file (so the loader's
# size bound does not apply and the file is diffed as read): its base snapshot is the old text,
# the working file the new one. Cases: full rewrites of 40,000 and 150,000 lines, 100,000 lines
# with 100 scattered changes, and a rewrite of 40,000 lines where many lines repeat (blank lines
# and braces). Timings are not tests: CI does not run this. ROUNDS (default 3) rounds of
# RUNS_PER_ROUND (default 5) runs of every command, WARMUP (default 1) warm-up runs; CASES (a
# space-separated subset of: rewrite-40k rewrite-150k changes-100k repeated-40k) picks cases;
# ORVELLECTL times another build of the program (e.g. an older one) with this harness.
set -euo pipefail
source "$(dirname "$0")/side_by_side.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program=${ORVELLECTL:-$build/orvellectl/orvellectl}
rounds=${ROUNDS:-3}
runs_per_round=${RUNS_PER_ROUND:-5}
warmup=${WARMUP:-1}
cases=${CASES:-rewrite-40k rewrite-150k changes-100k repeated-40k}

if [ ! -x "$program" ]; then
  echo "diff.sh: $program is missing; build the target orvellectl" >&2
  exit 2
fi
for tool in hyperfine diff awk; do
  command -v "$tool" >/dev/null || { echo "diff.sh: $tool is missing (scripts/setup.sh)" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$HOME"

# The texts of each case, old then new, written to $scratch/<case>/old and new.
generate() {
  local name=$1 dir=$scratch/$1
  mkdir -p "$dir"
  case $name in
    rewrite-40k | rewrite-150k)
      local thousands=${name#rewrite-}
      thousands=${thousands%k}
      for side in x y; do
        awk -v n="$thousands" -v side="$side" \
          'BEGIN { for (i = 0; i < n * 1000; i++) printf "%s%06d\n", side, i }' \
          >"$dir/$([ "$side" = x ] && echo old || echo new)"
      done
      ;;
    changes-100k)
      awk 'BEGIN { srand(7); for (i = 0; i < 100000; i++) printf "key_%d = %d\n", i, int(rand() * 1000) }' >"$dir/old"
      # 100 lines changed, one in each thousand at a random place within it.
      awk 'BEGIN { srand(11); for (k = 0; k < 100; k++) at[k * 1000 + int(rand() * 1000)] = 1 }
           { if ((NR - 1) in at) print "changed_" $0; else print }' "$dir/old" >"$dir/new"
      ;;
    repeated-40k)
      # Four lines in ten are blank lines and braces; the others are each side's own.
      for side in old new; do
        awk -v side="$side" -v seed="$([ "$side" = old ] && echo 1 || echo 2)" 'BEGIN {
          srand(seed); split("|}|  }|{", pool, "|")
          for (i = 0; i < 40000; i++)
            if (rand() < 0.4) print pool[1 + int(rand() * 4)]; else printf "%s_%d = %d\n", side, i, int(rand() * 1000)
        }' >"$dir/$side"
      done
      ;;
    *) echo "diff.sh: unknown case $name" >&2; exit 2 ;;
  esac
  # The working copy: the record of its base revision, the base snapshot and the working file.
  mkdir -p "$dir/wc/.orvelle/base"
  printf '{\n  "revision": 1\n}\n' >"$dir/wc/.orvelle/base.json"
  cp "$dir/old" "$dir/wc/.orvelle/base/big.toml"
  cp "$dir/new" "$dir/wc/big.toml"
}

# Times the commands given side by side in the working copy of a case, in rounds, as
# bench/startup.sh does; prints each command's median and its ratio to the first command.
group() {
  local title=$1 dir=$2 goal=$3
  shift 3
  local hyperfine_options=(-i --warmup "$warmup")
  (cd "$dir/wc" && side_by_side "$title" "$goal" "$@")
}

echo "orvellectl $("$program" --version)"
echo "medians of $rounds rounds of $runs_per_round runs of each command, side by side"
for name in $cases; do
  generate "$name"
  dir=$scratch/$name
  case $name in
    rewrite-*) goal=3 ;;
    changes-*) goal=2 ;;
    *) goal=- ;;
  esac
  ours=$(cd "$dir/wc" && "$program" diff | wc -l)
  gnu=$(diff -u --label a/big.toml --label b/big.toml "$dir/old" "$dir/new" | wc -l || true)
  group "$name: $(wc -l <"$dir/old") lines, $(wc -c <"$dir/old") bytes (diff lines: ours $ours, GNU $gnu)" \
    "$dir" "$goal" \
    "diff -u $dir/old $dir/new" "$program diff --stat" "$program diff"
done

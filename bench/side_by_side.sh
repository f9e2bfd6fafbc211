# Sourced by the whole-program benches. side_by_side TITLE GOAL COMMAND...: times the commands
# side by side with hyperfine in $rounds rounds of $runs_per_round runs (extra hyperfine options
# in the array $hyperfine_options), in the current directory, and prints each command's median
# with its ratio to the first command's; GOAL ("-" for none) is printed beside each ratio.
# Needs $scratch, a scratch folder of the caller's.
side_by_side() {
  local title=$1 goal=$2
  shift 2
  : >"$scratch/times"
  for _ in $(seq "$rounds"); do
    hyperfine -N --style none "${hyperfine_options[@]}" --runs "$runs_per_round" \
      --export-json "$scratch/round.json" "$@" >/dev/null 2>"$scratch/hyperfine.err" ||
      { cat "$scratch/hyperfine.err" >&2; exit 1; }
    # One "command index, seconds" line per run; the export lists each command's times.
    awk '/"command":/ { ++n } /"times": \[/ { inside = 1; next }
         inside && /\]/ { inside = 0 } inside { gsub(/[ ,]/, ""); print n, $0 }' \
      "$scratch/round.json" >>"$scratch/times"
  done
  echo "$title"
  sort -k1,1n -k2,2g "$scratch/times" | awk -v goal="$goal" '
    { t[$1, c[$1]++] = $2; if ($1 > n) n = $1 }
    END {
      for (i = 1; i <= n; ++i) {
        m = c[i] % 2 ? t[i, (c[i] - 1) / 2] : (t[i, c[i] / 2 - 1] + t[i, c[i] / 2]) / 2
        median[i] = m * 1000
      }
      for (i = 1; i <= n; ++i) {
        printf "  %10.2f ms", median[i]
        if (i > 1) printf "  %7.2f x the first", median[i] / median[1]
        if (i > 1 && goal != "-") printf " (goal: at most %s)", goal
        printf "\n"
      }
    }' >"$scratch/medians"
  local i=0
  for command in "$@"; do
    i=$((i + 1))
    printf '%s  %s\n' "$(sed -n "${i}p" "$scratch/medians")" "${command//"$scratch/"/}"
  done
}

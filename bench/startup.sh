#!/usr/bin/env bash
# Start-up of orvellectl beside its floors, whole processes timed with hyperfine, each pair in
# one sitting; prints every pair's ratio of medians and the peak memory of `--version`.
#
#   bench/startup.sh [build-dir]     (default: build/, configured with -DOV_BENCH=ON)
#
# Needs the targets orvellectl and startup_server built. Timings are not tests: CI does not run
# this. ROUNDS (default 10) rounds of RUNS_PER_ROUND (default 20) runs of every command of a
# pair; ORVELLECTL times another build of the program (e.g. an older one) with this harness.
set -euo pipefail
source "$(dirname "$0")/side_by_side.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program=${ORVELLECTL:-$build/orvellectl/orvellectl}  # another program to time, e.g. an older build
server=$build/bench/startup_server
rounds=${ROUNDS:-10}
runs_per_round=${RUNS_PER_ROUND:-20}

for needed in "$program" "$server"; do
  if [ ! -x "$needed" ]; then
    echo "startup.sh: $needed is missing; configure $build with -DOV_BENCH=ON and build" \
         "the targets orvellectl and startup_server" >&2
    exit 2
  fi
done
for tool in hyperfine git curl c++ /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing (scripts/setup.sh)" >&2; exit 2; }
done

scratch=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# A scratch home: no saved context, the server and the token from the environment.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$HOME"
export ORVELLECTL_TOKEN=ovt_startup_bench
unset ORVELLECTL_CONFIG ORVELLECTL_CA_CERT

"$server" >"$scratch/url" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/url" ] && break
  sleep 0.05
done
url=$(head -n 1 "$scratch/url")
[ -n "$url" ] || { echo "startup.sh: the loopback server did not start" >&2; exit 1; }
export ORVELLECTL_SERVER=$url

# The floors: a two-line C++ program, alone, with the shared libraries the program loads, and
# with Debian's libcurl only.
printf '#include <cstdio>\nint main() { std::puts("floor"); }\n' >"$scratch/floor.cpp"
mapfile -t libraries < <(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
c++ -O2 "$scratch/floor.cpp" -o "$scratch/floor-alone"
c++ -O2 "$scratch/floor.cpp" -o "$scratch/floor-same-libs" -Wl,--no-as-needed "${libraries[@]}"
c++ -O2 "$scratch/floor.cpp" -o "$scratch/floor-libcurl" -Wl,--no-as-needed -lcurl

# Times the commands given side by side, in rounds: each round runs hyperfine on all of them,
# so a change of the machine's load between rounds falls on every command alike. Prints each
# command's median over all rounds and its ratio to the first command.
pair() {
  local hyperfine_options=(--warmup 3)
  side_by_side "$@"
}

echo "orvellectl $("$program" --version), loopback server $url"
echo "medians of $rounds rounds of $runs_per_round runs of each command, side by side"
pair "version" 2 "git --version" "$program --version"
pair "help" 2 "git --version" "$program --help"
pair "command registry" 3 "git --version" "$program commands --json"
pair "200 agents over loopback HTTP" 1.2 \
  "curl -sS -o /dev/null -H 'authorization: Bearer $ORVELLECTL_TOKEN' $url/api/v1/agents?limit=1000" \
  "$program agents"
pair "floors (no goal)" - "$scratch/floor-alone" "$scratch/floor-same-libs" "$scratch/floor-libcurl"

echo "shared libraries loaded: $(ldd "$program" | grep -c '=>')" \
     "(the floor with libcurl only: $(ldd "$scratch/floor-libcurl" | grep -c '=>'))"
peak=$(/usr/bin/time -f %M "$program" --version 2>&1 >/dev/null | tail -n 1)
echo "peak memory of --version: $((peak / 1024)).$(((peak % 1024) * 10 / 1024)) MiB (goal: at most 8 MiB)"

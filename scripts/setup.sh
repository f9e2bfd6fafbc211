#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they are already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev nlohmann-json3-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev
  libtomlplusplus-dev libyaml-cpp-dev libarchive-dev libdtl-dev
  libhowardhinnant-date-dev libre2-dev libcpp-httplib-dev tzdata
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The native libraries (Wasmtime, QuickJS) are built by cargo from native/. The machines come
# with a rustup toolchain in ~/.cargo/bin, which a non-login shell may not have on PATH.
export PATH="$PATH:${CARGO_HOME:-$HOME/.cargo}/bin"
if ! command -v cargo >/dev/null 2>&1; then
  echo "setup: cargo (Rust 1.95 or later) is needed to build native/; install it with rustup" >&2
  exit 1
fi
# Fetch the pinned crates now, so the build itself needs no network.
cargo fetch --locked --quiet --manifest-path "$(dirname "$0")/../native/Cargo.toml"

# Real JavaScript for the script-scan and script-check tests (skipped when absent): two npm
# packages unpacked into a cache outside the clone.
npm_cache="${OV_NPM_CACHE:-$HOME/.cache/orvellectl-npm}"
for pkg in test262-parser-tests@0.0.5 lodash-es@4.18.1; do
  dir="$npm_cache/${pkg%@*}"
  [ -d "$dir" ] && continue
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: npm not found; the tests over $pkg will be skipped" >&2
    continue
  fi
  mkdir -p "$npm_cache/tmp"
  tarball=$(cd "$npm_cache/tmp" && npm pack --silent "$pkg")
  mkdir -p "$dir.part"
  tar -xzf "$npm_cache/tmp/$tarball" -C "$dir.part" --strip-components=1
  rm -f "$npm_cache/tmp/$tarball"
  mv "$dir.part" "$dir"
done

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they are already there.
# scripts/setup.sh fuzz also installs clang-19 and its libFuzzer, for scripts/fuzz.sh.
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
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-19 libclang-rt-19-dev)
fi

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

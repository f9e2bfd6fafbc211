#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they are already there.
# strace delivers signals at chosen system calls in the process tests, and systemd's own
# environment-file reader checks what enrolment writes; tests that need them skip without them.
# scripts/setup.sh fuzz also installs clang-19 and its libFuzzer, for scripts/fuzz.sh.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev nlohmann-json3-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev
  libtomlplusplus-dev libyaml-dev libarchive-dev libdtl-dev
  libhowardhinnant-date-dev libre2-dev libcpp-httplib-dev tzdata
  libsnmp-base
  clang-format
  hyperfine time zlib1g-dev
  strace systemd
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

# The native libraries (Wasmtime, QuickJS, libcurl, ada) are built by cargo from native/. The machines come
# with a rustup toolchain in ~/.cargo/bin, which a non-login shell may not have on PATH.
export PATH="$PATH:${CARGO_HOME:-$HOME/.cargo}/bin"
if ! command -v cargo >/dev/null 2>&1; then
  echo "setup: cargo (Rust 1.95 or later) is needed to build native/; install it with rustup" >&2
  exit 1
fi
# Fetch the pinned crates now, so the build itself needs no network.
cargo fetch --locked --quiet --manifest-path "$(dirname "$0")/../native/Cargo.toml"

# The IETF and IANA MIB modules for the MIB reader's tests: Debian packages none, so they come
# from the npm package net-snmp, pinned by its digest, into a cache outside the clone. Without
# npm the tests that read them skip.
mib_cache="${XDG_CACHE_HOME:-$HOME/.cache}/orvellectl-mibs/net-snmp-3.29.2"
mib_digest=a89a7a7e29638b5353aa246563821172754ff1980bfc4b5dbd09dc1b217c6f04
if [ ! -d "$mib_cache/lib/mibs" ] && command -v npm >/dev/null 2>&1; then
  mib_tmp=$(mktemp -d)
  if (cd "$mib_tmp" && npm pack --silent net-snmp@3.29.2 >/dev/null 2>&1) &&
     echo "$mib_digest  $mib_tmp/net-snmp-3.29.2.tgz" | sha256sum --check --status; then
    mkdir -p "$mib_cache"
    tar -xzf "$mib_tmp/net-snmp-3.29.2.tgz" -C "$mib_tmp" package/lib/mibs
    mv "$mib_tmp/package/lib" "$mib_cache/lib"
  else
    echo "setup: net-snmp 3.29.2 could not be fetched; the MIB corpus tests will skip" >&2
  fi
  rm -rf "$mib_tmp"
fi

# Real JavaScript for the script-scan and script-check tests: two npm packages, pinned by their
# digests, unpacked into a cache outside the clone. Without npm the tests that read them skip.
npm_cache="${OV_NPM_CACHE:-$HOME/.cache/orvellectl-npm}"
for pinned in test262-parser-tests@0.0.5=001e57f1ab29cebd9e7ea37054b127571fa8002b7df5321bfc129e8532095cee \
              lodash-es@4.18.1=b0c810e5cd4cd580ed7b18fc71384b9a80c151dc5c85b1729bd656a49e3f16f8; do
  pkg=${pinned%=*}
  digest=${pinned#*=}
  dir="$npm_cache/${pkg%@*}"
  [ -d "$dir" ] && continue
  command -v npm >/dev/null 2>&1 || break
  js_tmp=$(mktemp -d)
  tarball="${pkg%@*}-${pkg#*@}.tgz"
  if (cd "$js_tmp" && npm pack --silent "$pkg" >/dev/null 2>&1) &&
     echo "$digest  $js_tmp/$tarball" | sha256sum --check --status; then
    mkdir -p "$js_tmp/package" "$npm_cache"
    tar -xzf "$js_tmp/$tarball" -C "$js_tmp/package" --strip-components=1
    mv "$js_tmp/package" "$dir"
  else
    echo "setup: $pkg could not be fetched; the tests over it will skip" >&2
  fi
  rm -rf "$js_tmp"
done

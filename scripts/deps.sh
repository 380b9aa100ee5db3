#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is
# missing (needs root, as on the project's build machines).
set -euo pipefail

packages=(
  cmake make g++ clang lld llvm          # native and Windows toolchains
  clang-tidy clang-format                # the lint tests
  libclang-rt-14-dev                     # libFuzzer and the sanitizers for clang
  libgtest-dev googletest libbenchmark-dev libmpfr-dev libgmp-dev
  zlib1g-dev libcli11-dev python3 pkg-config dpkg-dev  # the tool, its tests, packaging
  help2man bash-completion lintian        # manual page, completion, package checks
  zsh fish groff-base                     # the zsh and fish completions, man page checks
  gappa sollya python3-sympy              # the arc tangent's error bounds, proved
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine64 python3-pefile                   # Windows builds, their loader, image checks
  python3-cffi python3-numpy python3-venv # the Python tests: cffi, the wheel in a venv
  g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user  # Linux cross builds, their tests
  g++-i686-linux-gnu g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu
  libc++-14-dev-wasm32 nodejs             # the WebAssembly build (<bit>), its tests
  chromium                                # the example web page, tested headless
)
# npm packs and installs the JavaScript package in its test; some builds of
# nodejs bring it along, Debian's comes as a package of its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Sourced by the package checks: a scratch directory removed on exit,
# problem() to record a failure and go on, and install_into_prefix BUILD to
# run cmake --install into $prefix.
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
status=0
problem() { echo "FAIL: $*"; status=1; }

install_into_prefix() {
  cmake --install "$1" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
}

#!/usr/bin/env bash
# check_wheel.sh PYTHON WHEEL LIBRARY
# Installs the wheel offline (pip --no-index) into two new virtual
# environments of Debian's PYTHON: one that sees the system's numpy, where
# wheel_test.py compares the package with LIBRARY (the C library as built)
# bit for bit, and one without any other package, where the package must
# work without numpy.
set -u
python=$1 wheel=$2 library=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

install() {  # install VENV [VENV OPTIONS...]
  local venv=$1
  shift
  "$python" -m venv "$@" "$venv" >"$work/venv.log" 2>&1 &&
    PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 "$venv/bin/python" -m pip install --no-deps \
      --no-compile "$wheel" >>"$work/venv.log" 2>&1 ||
    { cat "$work/venv.log"; echo "FAIL: installing $wheel into $venv"; exit 1; }
}

install "$work/with-numpy" --system-site-packages
"$work/with-numpy/bin/python" -B "$here/wheel_test.py" "$library" || status=1

install "$work/alone"
out=$(cd "$work" && "$work/alone/bin/python" -B -c '
import importlib.util, velmar
assert importlib.util.find_spec("numpy") is None, "numpy is importable"
print(velmar.mcafunc2(1000.0), velmar.mcafunc3(3), velmar.mcafunc1(255, 0))' 2>&1)
[ "$out" = "254995 1.0299999713897705 (0.6, 0.6, 0.4)" ] ||
  { echo "FAIL: without numpy the package gives '$out'"; status=1; }

[ $status -eq 0 ] && echo "wheel: ok"
exit $status

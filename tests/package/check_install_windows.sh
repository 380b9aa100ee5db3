#!/usr/bin/env bash
# check_install_windows.sh BUILD_DIR IMPORT_LIBRARY VERSION TOOLCHAIN EMULATOR...
# Installs a Windows build into a temporary prefix, checks the installed
# files, runs the installed tool and builds the consumer project through
# the CMake package with the mingw-w64 TOOLCHAIN file; both programs run
# through EMULATOR (wine-run.sh and its prefix). IMPORT_LIBRARY is the
# import library's file name, which differs between the toolchains.
set -u
build=$1 import_library=$2 version=$3 toolchain=$4
shift 4
emulator=("$@")
source "$(dirname "$0")/common.sh"
install_into_prefix "$build"

expected="bin/velmar.dll
bin/velmar.exe
include/velmar.h
lib/$import_library
lib/cmake/velmar/velmarConfig.cmake
lib/cmake/velmar/velmarConfigVersion.cmake
lib/cmake/velmar/velmarTargets-release.cmake
lib/cmake/velmar/velmarTargets.cmake
lib/pkgconfig/velmar.pc"
actual=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
[ "$actual" = "$expected" ] ||
  problem "installed files differ:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"
cmp -s "$prefix/bin/velmar.dll" "$build/src/previewer/velmar.dll" ||
  problem "the installed velmar.dll is not the one this build made"

# The installed tool loads the velmar.dll beside it.
out=$("${emulator[@]}" "$prefix/bin/velmar.exe" mcafunc3 3 2>&1 | tr -d '\r')
[ "$out" = 1.03 ] || problem "installed velmar.exe mcafunc3 3 printed '$out'"

# Through the CMake package: headers and the import library from the
# prefix, velmar.dll found through WINEPATH at run time.
if cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
     -Dvelmar_DIR="$prefix/lib/cmake/velmar" -DCMAKE_BUILD_TYPE=Release \
     >"$work/cmake.log" 2>&1 &&
   cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  out=$(WINEPATH="Z:${prefix//\//\\}\\bin" "${emulator[@]}" "$work/cmake/consumer.exe" 2>&1 |
        tr -d '\r')
  [ "$out" = "consumer: ok" ] || problem "CMake-built consumer printed '$out'"
else
  cat "$work/cmake.log"; problem "consumer project through find_package(velmar)"
fi

[ $status -eq 0 ] && echo "install: ok"
exit $status

#!/usr/bin/env bash
# check_install_windows.sh BUILD_DIR IMPORT_LIBRARY VERSION TOOLCHAIN EMULATOR...
# Installs a Windows build into a temporary prefix, checks the installed
# files, runs the installed tool and builds the consumer project through
# the CMake package with the mingw-w64 TOOLCHAIN file; links an MSVC-ABI
# consumer with lld-link against the installed MSVC-format velmar.lib; the
# programs run through EMULATOR (wine-run.sh and its prefix). Installs the
# debug component and checks that it belongs to the installed DLL.
# IMPORT_LIBRARY is the import library the linker made, which differs
# between the toolchains (velmar.lib is also made from velmar.def where
# it is not that one).
set -u
build=$1 import_library=$2 version=$3 toolchain=$4
shift 4
emulator=("$@")
source "$(dirname "$0")/common.sh"
install_into_prefix "$build"
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:[A-Z]*=//p' "$build/CMakeCache.txt")

expected="bin/velmar.dll
bin/velmar.exe
include/velmar.h
lib/$import_library
lib/velmar.def
lib/velmar.lib
lib/cmake/velmar/velmarConfig.cmake
lib/cmake/velmar/velmarConfigVersion.cmake
lib/cmake/velmar/velmarTargets-release.cmake
lib/cmake/velmar/velmarTargets.cmake
lib/pkgconfig/velmar.pc
share/doc/velmar/LICENSE
$(cd "$source_dir/docs" && ls *.md | sed 's|^|share/doc/velmar/|')"
actual=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
expected=$(LC_ALL=C sort -u <<<"$expected")
[ "$actual" = "$expected" ] ||
  problem "installed files differ:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"
cmp -s "$prefix/bin/velmar.dll" "$build/src/velmar.dll" ||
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

# An MSVC-ABI program, linked by lld-link with the installed velmar.lib and
# nothing else, run with the installed velmar.dll beside it.
mkdir "$work/msvc"
cp "$prefix/bin/velmar.dll" "$work/msvc/"
if clang --target=x86_64-pc-windows-msvc -ffreestanding -O2 -Werror -I"$prefix/include" \
     -c "$here/consumer/consumer_msvc.c" -o "$work/msvc/consumer.obj" &&
   lld-link /nologo /entry:velmar_consumer /subsystem:console /nodefaultlib \
     /out:"$work/msvc/consumer.exe" "$work/msvc/consumer.obj" "$prefix/lib/velmar.lib"; then
  "${emulator[@]}" "$work/msvc/consumer.exe"
  result=$?
  [ $result -eq 0 ] || problem "lld-link-built consumer exited with $result (failed checks as bits)"
else
  problem "MSVC-ABI consumer with lld-link and velmar.lib"
fi

# The debug files, installed on request only, belong to the installed DLL.
cmake --install "$build" --prefix "$work/debug" --component debug >"$work/debug.log" ||
  { cat "$work/debug.log"; problem "cmake --install --component debug"; }
debug_files=$(cd "$work/debug" && find . -type f -printf '%P\n')
case $debug_files in
  bin/velmar.pdb | bin/velmar.dll.debug)
    /usr/bin/python3 "$here/check_debug_file.py" "$prefix/bin/velmar.dll" "$work/debug/$debug_files" ||
      problem "the debug file does not belong to velmar.dll" ;;
  *) problem "the debug component installs '$debug_files'" ;;
esac

[ $status -eq 0 ] && echo "install: ok"
exit $status

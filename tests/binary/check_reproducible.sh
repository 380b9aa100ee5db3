#!/usr/bin/env bash
# check_reproducible.sh BUILD_DIR
# Copies the sources of BUILD_DIR to a folder of another name and depth and
# builds the copy, with the same toolchain, build type and install prefix,
# in a build folder of another name and depth again; installs both builds
# (all components, the Windows debug files too) and requires every
# installed file, and the Windows release archive where the build makes
# one, to have the same bytes.
set -u
build=$1
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
source_dir=$(cached CMAKE_HOME_DIRECTORY)
arguments=(-DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)"
           -DCMAKE_INSTALL_PREFIX="$(cached CMAKE_INSTALL_PREFIX)"
           -DVELMAR_BUILD_TESTS=OFF -DVELMAR_BUILD_BENCH=OFF)
# The same warning options: the Windows debug files record the compile flags.
werror=$(cached VELMAR_WERROR)
[ -n "$werror" ] && arguments+=(-DVELMAR_WERROR="$werror")
# The copy leaves out build trees and the repository.
copy=$work/a/copy-of-the-sources
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./.git \
    --exclude="./$(realpath -s --relative-to="$source_dir" "$build")" -cf - . |
  tar -C "$copy" -xf - || { echo "FAIL: copying $source_dir to $copy"; exit 1; }
toolchain=$(cached CMAKE_TOOLCHAIN_FILE)
[ -n "$toolchain" ] && arguments+=(-DCMAKE_TOOLCHAIN_FILE="${toolchain/#"$source_dir/"/"$copy/"}")
# A build that took its tool from another build of the same sources with the
# host toolchain (VELMAR_HOST_PROGRAMS: windows-clang, whose velmar.exe is
# windows-mingw's) takes it from there again: that build's own check builds
# the tool in another folder, and what is left to check here is this
# toolchain's library.
host_programs=$(cached VELMAR_HOST_PROGRAMS)
[ -n "$host_programs" ] && arguments+=(-DVELMAR_HOST_PROGRAMS="$host_programs")
# A build that makes the Windows release archive makes it again too.
release_zip=$(cached VELMAR_RELEASE_ZIP)
[ "$release_zip" = ON ] && arguments+=(-DVELMAR_RELEASE_ZIP=ON)

again=$work/another/build-folder
if ! cmake -S "$copy" -B "$again" "${arguments[@]}" >"$work/build.log" 2>&1 ||
   ! cmake --build "$again" -j 2 >>"$work/build.log" 2>&1; then
  cat "$work/build.log"; echo "FAIL: building a copy of $source_dir in $again"; exit 1
fi

# The same prefix for both, so that the pkg-config files may be compared.
install_all() {
  local components=("")
  grep -q 'CMAKE_INSTALL_COMPONENT STREQUAL "debug"' "$1/cmake_install.cmake" &&
    components+=(debug)
  for component in "${components[@]}"; do
    DESTDIR=$2 cmake --install "$1" ${component:+--component "$component"} \
      >>"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: installing $1"; exit 1; }
  done
}
install_all "$build" "$work/first"
install_all "$again" "$work/second"

files=$(cd "$work/first" && find . -type f | LC_ALL=C sort)
[ "$files" = "$(cd "$work/second" && find . -type f | LC_ALL=C sort)" ] ||
  { echo "FAIL: the two builds install different files"; status=1; }
while read -r file; do
  cmp -s "$work/first/$file" "$work/second/$file" ||
    { echo "FAIL: ${file#./} differs between $build and $again"; status=1; }
done <<<"$files"
if [ "$release_zip" = ON ]; then
  zips=$(cd "$build" && ls velmar-*-windows-x86_64.zip)
  cmp "$build/$zips" "$again/$zips" || { echo "FAIL: $zips differs between the builds"; status=1; }
fi

[ $status -eq 0 ] && echo "reproducible: $(wc -l <<<"$files") installed files have the same bytes"
exit $status

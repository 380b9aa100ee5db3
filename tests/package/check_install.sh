#!/usr/bin/env bash
# check_install.sh BUILD_DIR VERSION
# Installs the build into a temporary prefix, checks the installed files,
# builds the consumer project through the CMake package and through
# pkg-config, shared and static, runs them and the installed tool; then
# moves the tree and builds with pkg-config again.
set -u
build=$1 version=$2
source "$(dirname "$0")/common.sh"
install_into_prefix "$build"
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:[A-Z]*=//p' "$build/CMakeCache.txt")

# Exactly these files, links with these targets; no test-only libraries.
expected="bin/velmar
include/velmar.h
lib/cmake/velmar/velmarConfig.cmake
lib/cmake/velmar/velmarConfigVersion.cmake
lib/cmake/velmar/velmarTargets-release.cmake
lib/cmake/velmar/velmarTargets.cmake
lib/libvelmar.a
lib/libvelmar.so -> libvelmar.so.1
lib/libvelmar.so.1 -> libvelmar.so.$version
lib/libvelmar.so.$version
lib/pkgconfig/velmar.pc
share/bash-completion/completions/velmar
share/doc/velmar/LICENSE
$(cd "$source_dir/docs" && ls *.md | sed 's|^|share/doc/velmar/|')
share/fish/vendor_completions.d/velmar.fish
share/man/man1/velmar.1.gz
share/man/man3/mcafunc1.3.gz -> velmar.3.gz
share/man/man3/mcafunc2.3.gz -> velmar.3.gz
share/man/man3/mcafunc3.3.gz -> velmar.3.gz
share/man/man3/mcafunc4.3.gz -> velmar.3.gz
share/man/man3/mcafunc5.3.gz -> velmar.3.gz
share/man/man3/mcafunc6.3.gz -> velmar.3.gz
share/man/man3/velmar.3.gz
share/zsh/vendor-completions/_velmar"
actual=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P%l\n' |
         sed -E 's/^([^ ]*\.so(\.[0-9]+)?)(libvelmar.*)$/\1 -> \3/; s/^([^ ]*\.3\.gz)(velmar.3.gz)$/\1 -> \2/' |
         LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
[ "$actual" = "$expected" ] ||
  problem "installed files differ:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"
readelf -d "$prefix/lib/libvelmar.so.$version" | grep -q '(SONAME).*\[libvelmar.so.1\]' ||
  problem "SONAME of the installed library is not libvelmar.so.1"

# The installed tool finds the installed library by itself.
out=$(env -u LD_LIBRARY_PATH "$prefix/bin/velmar" mcafunc3 3 2>&1)
[ "$out" = 1.03 ] || problem "installed velmar mcafunc3 3 printed '$out'"
ldd "$prefix/bin/velmar" | grep -q "=> $prefix/bin/../lib/libvelmar.so.1 " ||
  problem "installed velmar does not load the installed library: $(ldd "$prefix/bin/velmar")"

# man 3 finds every export's page in the installed tree.
for index in 1 2 3 4 5 6; do
  man -M "$prefix/share/man" 3 mcafunc$index 2>&1 | grep -q "^VELMAR(3) " ||
    problem "man 3 mcafunc$index does not show velmar(3)"
done

# Through the CMake package; a newer major version must be refused.
if cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
     -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 &&
   cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  out=$("$work/cmake/consumer" 2>&1) || problem "CMake-built consumer: $out"
  grep -q "velmar_DIR:PATH=$prefix/lib/cmake/velmar" "$work/cmake/CMakeCache.txt" ||
    problem "find_package did not find the installed package"
else
  cat "$work/cmake.log"; problem "consumer project through find_package(velmar)"
fi
# velmar::velmar_static: a program that needs no libvelmar.so at all.
if cmake -S "$here/consumer" -B "$work/cmake-static" -DCMAKE_PREFIX_PATH="$prefix" \
     -DVELMAR_TARGET=velmar::velmar_static >"$work/cmake.log" 2>&1 &&
   cmake --build "$work/cmake-static" >>"$work/cmake.log" 2>&1; then
  out=$("$work/cmake-static/consumer" 2>&1) || problem "consumer through velmar_static: $out"
  readelf -d "$work/cmake-static/consumer" | grep -q 'NEEDED.*libvelmar' &&
    problem "consumer through velmar::velmar_static needs libvelmar.so"
else
  cat "$work/cmake.log"; problem "consumer project through velmar::velmar_static"
fi
if cmake -S "$here/consumer" -B "$work/cmake2" -DCMAKE_PREFIX_PATH="$prefix" \
     -DVELMAR_WANTED=2.0 >/dev/null 2>&1; then
  problem "find_package(velmar 2.0) accepted version $version"
fi

# Through pkg-config.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion velmar)" = "$version" ] ||
  problem "pkg-config --modversion velmar is not $version"
grep -qxF 'prefix=${pcfiledir}/../..' "$prefix/lib/pkgconfig/velmar.pc" ||
  problem "velmar.pc does not find its prefix from its own place: $(grep ^prefix= "$prefix/lib/pkgconfig/velmar.pc")"
if cc -o "$work/pc-consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs velmar); then
  out=$(LD_LIBRARY_PATH=$(pkg-config --variable=libdir velmar) "$work/pc-consumer" 2>&1) ||
    problem "pkg-config-built consumer: $out"
else
  problem "building the consumer with pkg-config's flags"
fi
# A fully static program from pkg-config's static flags.
if cc -static -o "$work/static-consumer" "$here/consumer/consumer.c" \
      $(pkg-config --static --cflags --libs velmar); then
  file "$work/static-consumer" | grep -q 'statically linked' ||
    problem "cc -static with pkg-config --static made: $(file "$work/static-consumer")"
  out=$("$work/static-consumer" 2>&1) || problem "statically linked consumer: $out"
else
  problem "building a static consumer with pkg-config --static's flags"
fi

# The whole tree moved elsewhere: pkg-config's directories follow it, and
# a program built with its flags runs against the moved library.
moved=$work/moved/elsewhere
mkdir -p "$work/moved" && mv "$prefix" "$moved"
export PKG_CONFIG_PATH=$moved/lib/pkgconfig
for variable in prefix=. libdir=lib includedir=include; do
  path=$(pkg-config --variable="${variable%%=*}" velmar)
  [ "$(realpath -m "$path")" = "$(realpath -m "$moved/${variable#*=}")" ] ||
    problem "moved tree: pkg-config ${variable%%=*} is '$path'"
done
flags=$(pkg-config --cflags --libs velmar)
[[ "$flags" != *"$prefix"* ]] || problem "moved tree: pkg-config still names $prefix: $flags"
if cc -o "$work/moved-consumer" "$here/consumer/consumer.c" $flags; then
  out=$(LD_LIBRARY_PATH=$moved/lib "$work/moved-consumer" 2>&1) || problem "moved-tree consumer: $out"
else
  problem "building the consumer with the moved tree's pkg-config flags"
fi

[ $status -eq 0 ] && echo "install: ok"
exit $status

#!/usr/bin/env bash
# check_deb.sh BUILD_DIR VERSION
# Builds the Debian package with cpack and checks its name, control fields
# and contents; unpacks it and runs the tool from it.
set -u
build=$1 version=$2
source "$(dirname "$0")/common.sh"

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$work/velmar_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work"; echo "FAIL: no $deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmar ] || problem "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || problem "Version is '$(field Version)'"
[ -n "$(field Maintainer)" ] || problem "no Maintainer"
[ -n "$(field Description)" ] || problem "no Description"
# Package names of Depends, without versions.
depends=$(field Depends | tr ',' '\n' | awk '{ print $1 }')
for dependency in libc6 libstdc++6 zlib1g; do
  grep -qxF "$dependency" <<<"$depends" || problem "Depends '$(field Depends)' lacks $dependency"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -qx "libvelmar 1 velmar (>= $version)" ||
  problem "shlibs does not name libvelmar 1"

expected="./usr/bin/velmar
./usr/include/velmar.h
./usr/lib/cmake/velmar/velmarConfig.cmake
./usr/lib/cmake/velmar/velmarConfigVersion.cmake
./usr/lib/cmake/velmar/velmarTargets-release.cmake
./usr/lib/cmake/velmar/velmarTargets.cmake
./usr/lib/libvelmar.so -> libvelmar.so.1
./usr/lib/libvelmar.so.1 -> libvelmar.so.$version
./usr/lib/libvelmar.so.$version
./usr/lib/pkgconfig/velmar.pc"
actual=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort)
[ "$actual" = "$expected" ] ||
  problem "package contents differ:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"

dpkg-deb -x "$deb" "$work/root"
out=$(env -u LD_LIBRARY_PATH "$work/root/usr/bin/velmar" mcafunc5 1229254610 2>&1)
[ "$out" = 6521398 ] || problem "unpacked velmar mcafunc5 1229254610 printed '$out'"

[ $status -eq 0 ] && echo "deb: ok ($(basename "$deb"), $(dpkg-deb -c "$deb" | grep -vc '^d') files)"
exit $status

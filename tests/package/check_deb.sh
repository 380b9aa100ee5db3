#!/usr/bin/env bash
# check_deb.sh SOURCE_DIR VERSION
# Configures and builds SOURCE_DIR with the debian preset in a scratch
# directory and makes the Debian packages libvelmar1, libvelmar-dev and
# velmar with cpack twice, without SOURCE_DATE_EPOCH: first under umask 002
# with an older libvelmar1 seemingly installed on the machine, then again
# later under umask 022 without it; the two sets must have the same bytes,
# dated by the changelog. Checks their control fields, control files and
# contents, installs all three with dpkg into a scratch root, checks the
# copyright files, changelogs, stripped binaries and pkg-config file there,
# builds the consumer project against the installed files and runs it and
# the tool; then runs lintian --pedantic once over the three packages,
# which must report no tag at all.
set -u
source_dir=$1 version=$2
source "$(dirname "$0")/common.sh"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
unset SOURCE_DATE_EPOCH
umask 002

build=$work/build
if ! (cd "$source_dir" && cmake --preset debian -B "$build" >"$work/build.log" 2>&1 &&
      cmake --build "$build" -j 2 >>"$work/build.log" 2>&1); then
  cat "$work/build.log"; echo "FAIL: building the debian preset"; exit 1
fi

# libvelmar1 0.9.0 as dpkg-shlibdeps would see it installed: a package
# database of the machine's packages and it, whose shlibs entry asks for
# 0.9.0, and its library in a directory on the library path.
installed=$work/installed
mkdir -p "$installed/admin/info" "$installed/admin/updates" "$installed/lib"
ln -s /var/lib/dpkg/info/* "$installed/admin/info/"
rm -f "$installed/admin/info/libvelmar1".*
awk -v RS= -v ORS='\n\n' '!/^Package: libvelmar1\n/' /var/lib/dpkg/status >"$installed/admin/status"
printf '%s\n' "Package: libvelmar1" "Status: install ok installed" "Priority: optional" \
  "Section: libs" "Maintainer: $(dpkg-parsechangelog -l "$source_dir/cmake/debian/changelog" -S Maintainer)" \
  "Architecture: amd64" "Version: 0.9.0" "Description: an older libvelmar1" >>"$installed/admin/status"
cp "$build/src/libvelmar.so.$version" "$installed/lib/libvelmar.so.1"
printf '%s\n' "$installed/lib" "$installed/lib/libvelmar.so.1" >"$installed/admin/info/libvelmar1.list"
echo "libvelmar 1 libvelmar1 (>= 0.9.0)" >"$installed/admin/info/libvelmar1.shlibs"
DPKG_ADMINDIR=$installed/admin dpkg-query -S "$installed/lib/libvelmar.so.1" >/dev/null 2>&1 ||
  problem "the seemingly installed libvelmar1 does not own its library"

if ! (cd "$build" && DPKG_ADMINDIR=$installed/admin LD_LIBRARY_PATH=$installed/lib \
        cpack -G DEB -B "$work/packages" >>"$work/build.log" 2>&1 &&
      sleep 2 && umask 022 && cpack -G DEB -B "$work/again" >>"$work/build.log" 2>&1); then
  cat "$work/build.log"; echo "FAIL: making the Debian packages"; exit 1
fi
deb() { echo "$work/packages/${1}_${version}_amd64.deb"; }
for package in libvelmar1 libvelmar-dev velmar; do
  [ -f "$(deb $package)" ] || { ls "$work/packages"; echo "FAIL: no $(deb $package)"; exit 1; }
  cmp "$(deb $package)" "$work/again/$(basename "$(deb $package)")" ||
    problem "$package: made again later under another umask, without the older libvelmar1, it differs"
done

# Every date in the packages is the changelog's: ar members, tar entries
# (dpkg-deb shows them in local time) and gzip headers.
changelog_time=$(dpkg-parsechangelog -l "$source_dir/cmake/debian/changelog" -S Timestamp)
date=$(TZ=UTC0 date -d "@$changelog_time" '+%Y-%m-%d %H:%M')
for package in libvelmar1 libvelmar-dev velmar; do
  ar tv "$(deb $package)" | grep -vF "$(TZ=UTC0 date -d "@$changelog_time" '+%b %e %H:%M %Y')" &&
    problem "$package: ar members not dated $date"
  for part in --ctrl-tarfile --fsys-tarfile; do
    TZ=UTC0 dpkg-deb $part "$(deb $package)" | TZ=UTC0 tar -tv | grep -vF " $date " &&
      problem "$package: tar entries ($part) not dated $date"
  done
  for member in control.tar.gz data.tar.gz; do
    stamp=$(ar p "$(deb $package)" $member | head -c 8 | od -An -tu4 -j4 | tr -d ' ')
    [ "$stamp" = "$changelog_time" ] || [ "$stamp" = 0 ] ||
      problem "$package: $member's gzip header dated $stamp"
  done
done
# Modes: 0755 for directories, 0644 for control files other than scripts.
for package in libvelmar1 libvelmar-dev velmar; do
  dpkg-deb -c "$(deb $package)" | grep '^d' | grep -v '^drwxr-xr-x ' &&
    problem "$package: directories without mode 0755"
  dpkg-deb --ctrl-tarfile "$(deb $package)" | tar -tv | grep -v '^-rw-r--r-- \|^drwxr-xr-x ' &&
    problem "$package: control files without mode 0644"
done

# Control fields; Depends as package names without versions, except for
# the library, which must be this version exactly (-dev) or at least it.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
depends() { field "$1" Depends | tr ',' '\n' | sed -E 's/^ +//; s/ \(([^)]*)\)/ \1/'; }
for package in libvelmar1 libvelmar-dev velmar; do
  [ "$(field $package Package)" = $package ] || problem "$package: Package is '$(field $package Package)'"
  [ "$(field $package Version)" = "$version" ] || problem "$package: Version is '$(field $package Version)'"
  [ -n "$(field $package Maintainer)" ] || problem "$package: no Maintainer"
  [ "$(field $package Description | wc -l)" -ge 3 ] || problem "$package: no long Description"
done
for expected in "libvelmar1 libs same" "libvelmar-dev libdevel same" "velmar utils foreign"; do
  set -- $expected
  [ "$(field "$1" Section)" = "$2" ] || problem "$1: Section is '$(field "$1" Section)', not $2"
  [ "$(field "$1" Multi-Arch)" = "$3" ] || problem "$1: Multi-Arch is '$(field "$1" Multi-Arch)', not $3"
done
[ -z "$(field libvelmar1 Depends)" ] || problem "libvelmar1 depends on '$(field libvelmar1 Depends)'"
[ "$(depends libvelmar-dev)" = "libvelmar1 = $version" ] ||
  problem "libvelmar-dev depends on '$(field libvelmar-dev Depends)'"
[ "$(depends velmar | grep '^libvelmar1 ')" = "libvelmar1 >= $version" ] ||
  problem "velmar's Depends '$(field velmar Depends)' has not libvelmar1 >= $version alone"
for dependency in libc6 libstdc++6 zlib1g; do
  depends velmar | awk '{ print $1 }' | grep -qxF $dependency ||
    problem "velmar's Depends '$(field velmar Depends)' lacks $dependency"
done
control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -xO "./$2" 2>/dev/null; }
[ "$(control libvelmar1 shlibs)" = "libvelmar 1 libvelmar1 (>= $version)" ] ||
  problem "libvelmar1's shlibs is '$(control libvelmar1 shlibs)'"
[ "$(control libvelmar1 symbols)" = "libvelmar.so.1 libvelmar1 #MINVER#
* Build-Depends-Package: libvelmar-dev$(printf '\n mcafunc%d@Base 1.0.0' 1 2 3 4 5 6)" ] ||
  problem "libvelmar1's symbols is '$(control libvelmar1 symbols)'"
[ "$(control libvelmar1 triggers)" = "activate-noawait ldconfig" ] ||
  problem "libvelmar1's triggers is '$(control libvelmar1 triggers)'"
for script in preinst postinst prerm postrm; do
  control libvelmar1 $script >/dev/null && problem "libvelmar1 has a $script script"
done

# Exactly these files and links in each package.
contents() {
  dpkg-deb -c "$(deb "$1")" | grep -v '^d' |
    awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +\.\//, ""); print }' | LC_ALL=C sort
}
documents() { printf '%s\n' "usr/share/doc/$1/changelog.gz" "usr/share/doc/$1/copyright"; }
expected_libvelmar1="$(documents libvelmar1)
$libdir/libvelmar.so.$version
$libdir/libvelmar.so.1 -> libvelmar.so.$version
usr/share/lintian/overrides/libvelmar1"
expected_libvelmar_dev="$(documents libvelmar-dev)
$(cd "$source_dir/docs" && ls *.md | sed 's|^|usr/share/doc/libvelmar-dev/|')
usr/include/velmar.h
$libdir/cmake/velmar/velmarConfig.cmake
$libdir/cmake/velmar/velmarConfigVersion.cmake
$libdir/cmake/velmar/velmarTargets-release.cmake
$libdir/cmake/velmar/velmarTargets.cmake
$libdir/libvelmar.a
$libdir/libvelmar.so -> libvelmar.so.1
$libdir/pkgconfig/velmar.pc
$(for index in 1 2 3 4 5 6; do echo "usr/share/man/man3/mcafunc$index.3.gz -> velmar.3.gz"; done)
usr/share/man/man3/velmar.3.gz"
expected_velmar="$(documents velmar)
usr/bin/velmar
usr/share/bash-completion/completions/velmar
usr/share/fish/vendor_completions.d/velmar.fish
usr/share/man/man1/velmar.1.gz
usr/share/zsh/vendor-completions/_velmar"
for package in libvelmar1 libvelmar-dev velmar; do
  variable=expected_${package//-/_}
  expected=$(LC_ALL=C sort <<<"${!variable}")
  actual=$(contents $package)
  [ "$actual" = "$expected" ] ||
    problem "$package contents differ:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"
done

# Installed with dpkg into a root of its own (with an empty package
# database; the dependencies outside velmar are the system's).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends -i "$(deb libvelmar1)" "$(deb libvelmar-dev)" \
     "$(deb velmar)" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; problem "dpkg -i into the scratch root"; }
installed=$(dpkg --root="$root" -l 2>/dev/null | awk '/^ii/ { print $2 }' | tr '\n' ' ')
# (dpkg names Multi-Arch: same packages with their architecture.)
[ "$installed" = "libvelmar-dev:amd64 libvelmar1:amd64 velmar " ] ||
  problem "dpkg lists '$installed' as installed"

for package in libvelmar1 libvelmar-dev velmar; do
  copyright=$root/usr/share/doc/$package/copyright
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
    grep -qx 'License: Expat' "$copyright" && grep -qx 'Copyright: 2026 the velmar developers' "$copyright" ||
    problem "$package: copyright is not the machine-readable form of LICENSE"
  # The licence text, less its first indent and with " ." for empty lines.
  terms=$(sed -n '/^License: Expat/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
  [ "$terms" = "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ] ||
    problem "$package: the licence text in copyright is not LICENSE's"
  changelog=$(zcat "$root/usr/share/doc/$package/changelog.gz")
  [ "$changelog" = "$(cat "$source_dir/cmake/debian/changelog")" ] ||
    problem "$package: changelog.gz is not cmake/debian/changelog"
done
for binary in "$libdir/libvelmar.so.$version" usr/bin/velmar; do
  readelf -S -W "$root/$binary" | grep -qE '\.(symtab|debug_)' && problem "$binary is not stripped"
done
readelf -d "$root/usr/bin/velmar" | grep -qE '\((RPATH|RUNPATH)\)' &&
  problem "usr/bin/velmar has a library search path"
out=$(LD_LIBRARY_PATH=$root/$libdir "$root/usr/bin/velmar" mcafunc5 1229254610 2>&1)
[ "$out" = 6521398 ] || problem "installed velmar mcafunc5 1229254610 printed '$out'"
zcat "$root/usr/share/man/man1/velmar.1.gz" | grep -q '^\.TH VELMAR "1" .* "velmar '"$version"'"' ||
  problem "velmar.1.gz is not the manual page of velmar $version"

# pkg-config: an absolute prefix, and for /usr nothing but -lvelmar (the
# directories are the system's).
export PKG_CONFIG_PATH=$root/$libdir/pkgconfig
for variable in prefix=/usr libdir=/$libdir includedir=/usr/include; do
  [ "$(pkg-config --variable="${variable%%=*}" velmar)" = "${variable#*=}" ] ||
    problem "pkg-config ${variable%%=*} is '$(pkg-config --variable="${variable%%=*}" velmar)'"
done
flags=$(pkg-config --cflags --libs velmar)
[ "$(echo $flags)" = "-lvelmar" ] || problem "pkg-config --cflags --libs velmar prints '$flags'"
# The CMake package finds everything relative to itself.
if cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" \
     -DCMAKE_BUILD_TYPE=Release >"$work/consumer.log" 2>&1 &&
   cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1; then
  out=$(LD_LIBRARY_PATH=$root/$libdir "$work/consumer/consumer" 2>&1) ||
    problem "consumer built against the installed packages: $out"
else
  cat "$work/consumer.log"; problem "consumer project against the installed libvelmar-dev"
fi

# lintian --pedantic, once: no tag at all, down to information and
# pedantic ones (overrides are in the packages).
lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
  "$(deb libvelmar1)" "$(deb libvelmar-dev)" "$(deb velmar)" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; problem "lintian"; }
grep -E '^[EWIPX]: ' "$work/lintian.log" && problem "lintian --pedantic reports tags"

[ $status -eq 0 ] && echo "deb: ok (3 packages, lintian --pedantic clean)"
exit $status

#!/usr/bin/env bash
# check_zip.sh ZIP VERSION DLL EMULATOR...
# Unpacks the Windows release archive and checks its members and their
# modes; its velmar.dll must be the tested DLL of this build. Runs the
# archive's velmar.exe verify under EMULATOR (wine-run.sh and its prefix),
# which loads the velmar.dll beside it, and builds a mingw-w64 program with
# the archive's header and libvelmar.dll.a that runs against that DLL.
set -u
zip=$1 version=$2 dll=$3
shift 3
emulator=("$@")
source "$(dirname "$0")/common.sh"
top=velmar-$version-windows-x86_64
[ "$(basename "$zip")" = "$top.zip" ] || problem "the archive is named $(basename "$zip")"

expected="-rw-r--r-- $top/README.txt
-rw-r--r-- $top/LICENSE
-rwxr-xr-x $top/bin/velmar.dll
-rw-r--r-- $top/bin/velmar.pdb
-rwxr-xr-x $top/bin/velmar.exe
-rw-r--r-- $top/include/velmar.h
-rw-r--r-- $top/lib/libvelmar.dll.a
-rw-r--r-- $top/lib/velmar.def
-rw-r--r-- $top/lib/velmar.lib"
actual=$(/usr/bin/python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    mode = i.external_attr >> 16
    print("-" + "".join(c if mode & (1 << (8 - k)) else "-" for k, c in enumerate("rwxrwxrwx")), i.filename)' "$zip")
[ "$actual" = "$expected" ] ||
  problem "archive members differ:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"

unpacked=$work/unpacked
mkdir "$unpacked" && (cd "$unpacked" && unzip -q "$zip") || { echo "FAIL: unzip $zip"; exit 1; }
root=$unpacked/$top
cmp -s "$root/bin/velmar.dll" "$dll" || problem "the archive's velmar.dll is not this build's"
grep -q "velmar $version for 64-bit Windows" "$root/README.txt" || problem "README.txt names another version"

out=$("${emulator[@]}" "$root/bin/velmar.exe" verify 2>&1 | tr -d '\r')
result=${PIPESTATUS[0]}
echo "$out"
[ "$result" -eq 0 ] || problem "the archive's velmar.exe verify exited with $result"
[ "$(grep -c '^mcafunc[1-6]: match$' <<<"$out")" = 6 ] ||
  problem "velmar.exe verify did not report a match for each of the six exports"

if x86_64-w64-mingw32-gcc -O2 -o "$root/bin/consumer.exe" "$here/consumer/consumer.c" \
     -I"$root/include" -L"$root/lib" -lvelmar; then
  x86_64-w64-mingw32-objdump -p "$root/bin/consumer.exe" | grep -q 'DLL Name: velmar.dll' ||
    problem "the mingw consumer does not import velmar.dll"
  out=$("${emulator[@]}" "$root/bin/consumer.exe" 2>&1 | tr -d '\r')
  [ "$out" = "consumer: ok" ] || problem "the mingw consumer printed '$out'"
else
  problem "linking a mingw program with the archive's libvelmar.dll.a"
fi

[ $status -eq 0 ] && echo "zip: ok"
exit $status

#!/usr/bin/env bash
# check_elf.sh LIBRARY SONAME [ALLOWED_NEEDED...]
# Checks the dynamic section and symbol table of the shared library: its
# SONAME, no start-up or teardown entries, no libraries needed beyond the
# allowed ones, no symbol versioning, and exactly the six exports defined.
set -u
library=$1 soname=$2
shift 2
allowed=" $* "
status=0
problem() { echo "FAIL: $*"; status=1; }

dynamic=$(readelf -d -W "$library") || exit 1
grep -q "(SONAME).*\[$soname\]" <<<"$dynamic" || problem "SONAME is not $soname"
for tag in INIT FINI INIT_ARRAY FINI_ARRAY PREINIT_ARRAY VERDEF; do
  grep -q "($tag)" <<<"$dynamic" && problem "has a DT_$tag entry"
done
while read -r needed; do
  [[ "$allowed" == *" $needed "* ]] || problem "needs $needed"
done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")

defined=$(nm -D --defined-only "$library" | awk '{print $2, $3}' | sort)
expected=$(printf 'T %s\n' mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6)
[ "$defined" == "$expected" ] || problem "defined dynamic symbols are:"$'\n'"$defined"
grep -q '@' <<<"$(nm -D --defined-only "$library")" && problem "exports carry version tags"
if [ "$allowed" == "  " ]; then
  grep -q '(NEEDED)' <<<"$dynamic" && problem "needs other libraries"
  undefined=$(nm -D --undefined-only "$library")
  [ -z "$undefined" ] || problem "refers to symbols outside itself:"$'\n'"$undefined"
  grep -qE '\((VERSYM|VERNEED)\)' <<<"$dynamic" && problem "references versioned symbols"
fi

[ $status -eq 0 ] && echo "ok: $library"
exit $status

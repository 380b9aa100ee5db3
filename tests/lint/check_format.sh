#!/usr/bin/env bash
# check_format.sh SOURCE_DIR CLANG_FORMAT
# Every C and C++ file that git tracks in SOURCE_DIR is formatted as
# .clang-format says (the two generated tables aside); lists the ones that
# are not.
set -u
cd "$1" || exit 1
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' ':!:src/atan2/table/atan2_table.h' \
                                  ':!:tools/verify_digests.h')
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no C or C++ file found in $1"; exit 1; }
unformatted=0
for file in "${files[@]}"; do
  "$2" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 ||
    { echo "not formatted: $file"; unformatted=1; }
done
[ $unformatted = 0 ] && echo "${#files[@]} files formatted"
exit $unformatted

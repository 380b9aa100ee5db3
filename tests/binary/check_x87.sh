#!/usr/bin/env bash
# check_x87.sh OBJDUMP LIBRARY
# The 32-bit x86 library does its double arithmetic in SSE2. The i386
# calling convention still returns doubles and floats in the x87 register
# st(0), and GCC converts 64-bit integers to double through it, so the x87
# unit may load and store values, and nothing else: no arithmetic, no
# comparisons, no changes to its control word. (The conversions load
# integers exactly; the library's are of values below 2^32, the halves of
# its fixed-point words, which the store to a double keeps exact too.)
set -u
objdump=$1 library=$2
allowed=" fld flds fldl fst fsts fstl fstp fstps fstpl fild filds fildl fildll fxch "
# The mnemonic of every instruction: the field after the address.
mnemonics=$("$objdump" -d --no-show-raw-insn "$library" |
            awk -F'\t' '/^ *[0-9a-f]+:\t/ {split($2, words, " "); print words[1]}') || exit 1
[ -n "$mnemonics" ] || { echo "FAIL: no instructions in $library"; exit 1; }
status=0
while read -r count mnemonic; do
  if [[ "$allowed" != *" $mnemonic "* ]]; then
    echo "FAIL: $count x87 instructions $mnemonic"
    status=1
  else
    echo "$mnemonic: $count (a load or store)"
  fi
done < <(grep -E '^f' <<<"$mnemonics" | sort | uniq -c)
[ $status -eq 0 ] && echo "ok: no x87 arithmetic in $library"
exit $status

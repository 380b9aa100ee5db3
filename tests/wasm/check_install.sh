#!/usr/bin/env bash
# check_install.sh BUILD_DIR NODE
# Installs the WebAssembly build into a scratch prefix: exactly the package
# folder share/nodejs/velmar, whose velmar-verify finds every export
# matching, and whose wrapper loads its module from another folder.
set -u
build=$1 node=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
installed=$(cd "$work/prefix" && find . -type f | sort)
expected=$(printf './share/nodejs/velmar/%s\n' LICENSE README.md package.json velmar-node.mjs \
             velmar-verify.d.ts velmar-verify.mjs velmar.d.ts velmar.mjs velmar.wasm \
             verify-digests.mjs | sort)
[ "$installed" == "$expected" ] || fail "installed files are:"$'\n'"$installed"

package=$work/prefix/share/nodejs/velmar
output=$("$node" "$package/velmar-verify.mjs") || fail "velmar-verify failed"
[ "$(grep -c ': match$' <<<"$output")" -eq 6 ] || fail "velmar-verify printed: $output"

mkdir "$work/elsewhere"
cat >"$work/elsewhere/use.mjs" <<SCRIPT
import { load } from "$package/velmar-node.mjs";
const velmar = await load();
console.log(JSON.stringify([velmar.mcafunc1(0, 255), velmar.mcafunc5(60)]));
SCRIPT
output=$(cd "$work/elsewhere" && "$node" use.mjs) || fail "the installed wrapper did not load"
[ "$output" == "[[0.3,0.7,0.5],0.31830987334251404]" ] || fail "the installed wrapper gave $output"

[ $status -eq 0 ] && echo "ok: $(wc -l <<<"$installed") files in share/nodejs/velmar"
exit $status

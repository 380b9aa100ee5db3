#!/usr/bin/env bash
# check_npm_package.sh PACKAGE_DIR VERSION NODE NPM
# Packs the package folder with npm pack and installs the tarball into a
# scratch project, offline (a local tarball without dependencies needs no
# registry); the project then imports the package by name, and its
# velmar-verify command finds every export matching.
set -u
package=$1 version=$2 node=$3 npm=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
# npm's cache and settings stay in the scratch folder.
export npm_config_cache=$work/cache npm_config_userconfig=$work/npmrc
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false

"$npm" pack "$package" --pack-destination "$work" >"$work/pack.log" 2>&1 ||
  { cat "$work/pack.log"; echo "FAIL: npm pack"; exit 1; }
tarball=$work/velmar-$version.tgz
[ -f "$tarball" ] || { cat "$work/pack.log"; echo "FAIL: no $tarball"; exit 1; }
contents=$(tar -tzf "$tarball" | sort)
expected=$(printf 'package/%s\n' LICENSE package.json velmar-verify.mjs velmar.mjs velmar.wasm \
             verify-digests.mjs | sort)
[ "$contents" == "$expected" ] || fail "the tarball holds:"$'\n'"$contents"

project=$work/project
mkdir "$project"
printf '{"name": "scratch", "version": "1.0.0", "private": true, "type": "module"}\n' \
  >"$project/package.json"
(cd "$project" && "$npm" install --offline "$tarball") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: npm install of the tarball"; exit 1; }

cat >"$project/use.mjs" <<'SCRIPT'
import { load } from "velmar";
import { verify } from "velmar/verify";
const velmar = await load();
console.log(JSON.stringify([velmar.mcafunc6(-255, -255), velmar.mcafunc2(0.75)]));
process.exitCode = verify(velmar, () => {});
SCRIPT
output=$(cd "$project" && "$node" use.mjs) || fail "the installed package failed"
[ "$output" == "[[0.5707106781186547,0.35857864376269044,0.6414213562373096],191]" ] ||
  fail "the installed package gave $output"
output=$(cd "$project" && ./node_modules/.bin/velmar-verify) || fail "velmar-verify failed"
[ "$(grep -c ': match$' <<<"$output")" -eq 6 ] || fail "velmar-verify printed: $output"

[ $status -eq 0 ] && echo "ok: velmar-$version.tgz installed and verified"
exit $status

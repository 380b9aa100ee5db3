#!/usr/bin/env bash
# check_npm_package.sh PACKAGE_DIR VERSION NODE NPM
# Packs the package folder with npm pack, twice, from files of different
# times, and requires the same bytes; npm publish --dry-run must warn of
# nothing. The tarball is installed into a scratch project, offline (a
# local tarball without dependencies needs no registry); the project then
# imports the package by name under Node's conditions and the browser's,
# loads the module as a file it resolves, and its velmar-verify command
# finds every export matching.
set -u
package=$1 version=$2 node=$3 npm=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
# npm's cache and settings stay in the scratch folder. The registry is a
# port where nothing listens, with a token so that publishing would be
# allowed: publish --dry-run's look-up of published versions fails at once.
export npm_config_cache=$work/cache npm_config_userconfig=$work/npmrc
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false
export npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0
printf '//127.0.0.1:9/:_authToken=unused\n' >"$work/npmrc"

mkdir "$work/first" "$work/second"
"$npm" pack "$package" --pack-destination "$work/first" >"$work/pack.log" 2>&1 ||
  { cat "$work/pack.log"; echo "FAIL: npm pack"; exit 1; }
tarball=$work/first/velmar-$version.tgz
[ -f "$tarball" ] || { cat "$work/pack.log"; echo "FAIL: no $tarball"; exit 1; }
cp -R "$package" "$work/copy"
find "$work/copy" -exec touch -d '2001-02-03 04:05:06' {} +
"$npm" pack "$work/copy" --pack-destination "$work/second" >>"$work/pack.log" 2>&1 &&
  cmp "$tarball" "$work/second/velmar-$version.tgz" ||
  fail "npm pack of the same files at other times gave other bytes"

contents=$(tar -tzf "$tarball" | sort)
expected=$(printf 'package/%s\n' LICENSE README.md package.json velmar-node.mjs velmar-verify.d.ts \
             velmar-verify.mjs velmar.d.ts velmar.mjs velmar.wasm verify-digests.mjs | sort)
[ "$contents" == "$expected" ] || fail "the tarball holds:"$'\n'"$contents"

(cd "$work/copy" && "$npm" publish --dry-run) >"$work/publish.log" 2>&1 ||
  fail "npm publish --dry-run failed"
! grep -Ei 'warn|err' "$work/publish.log" || fail "npm publish --dry-run warned"

project=$work/project
mkdir "$project"
printf '{"name": "scratch", "version": "1.0.0", "private": true, "type": "module"}\n' \
  >"$project/package.json"
(cd "$project" && "$npm" install --offline "$tarball") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: npm install of the tarball"; exit 1; }

cat >"$project/use.mjs" <<'SCRIPT'
import { load } from "velmar";
import { verify } from "velmar/verify";
import manifest from "velmar/package.json" with { type: "json" };
const velmar = await load(import.meta.resolve("velmar/velmar.wasm"));
console.log(JSON.stringify([manifest.version, velmar.mcafunc6(-255, -255), velmar.mcafunc2(0.75)]));
process.exitCode = verify(velmar, () => {});
SCRIPT
output=$(cd "$project" && "$node" use.mjs) || fail "the installed package failed"
[ "$output" == "[\"$version\",[0.5707106781186547,0.35857864376269044,0.6414213562373096],191]" ] ||
  fail "the installed package gave $output"
output=$(cd "$project" && ./node_modules/.bin/velmar-verify) || fail "velmar-verify failed"
[ "$(grep -c ': match$' <<<"$output")" -eq 6 ] || fail "velmar-verify printed: $output"

# Which file "velmar" is under Node's conditions and under the browser's
# (the first of the package's conditions that a resolver knows); and every
# module that the browser's file loads, followed through relative imports,
# imports nothing else (no node: modules).
cat >"$project/entry.mjs" <<'SCRIPT'
import { readFileSync } from "node:fs";
const entry = new URL(import.meta.resolve("velmar"));
const seen = new Set();
const outside = [];
(function follow(url) {
  if (seen.has(url.href)) return;
  seen.add(url.href);
  const text = readFileSync(url, "utf8");
  const named = /^\s*(?:import|export)\b[^;]*?\bfrom\s*["']([^"']+)["']/gm;
  const dynamic = /\bimport\s*\(\s*["']([^"']+)["']/g;
  for (const [, specifier] of [...text.matchAll(named), ...text.matchAll(dynamic)]) {
    if (specifier.startsWith("./") || specifier.startsWith("../")) {
      follow(new URL(specifier, url));
    } else {
      outside.push(specifier);
    }
  }
})(entry);
console.log(entry.pathname.split("/").pop(), JSON.stringify(outside));
SCRIPT
output=$(cd "$project" && "$node" entry.mjs)
[ "$output" == 'velmar-node.mjs ["node:fs/promises"]' ] || fail "under Node, velmar is $output"
output=$(cd "$project" && "$node" --conditions=browser entry.mjs)
[ "$output" == 'velmar.mjs []' ] || fail "under the browser's conditions, velmar is $output"

[ $status -eq 0 ] && echo "ok: velmar-$version.tgz packed twice the same, installed and verified"
exit $status
